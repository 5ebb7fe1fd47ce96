// SPDX-License-Identifier: GPL-3.0-or-later
// Where the score file lives on Windows: the user's temporary directory, as
// GetTempPathW reports it (TMP, else TEMP, else the user's profile, else the
// Windows directory, made absolute). It is the user's own, and survives a
// reboot.
#include "highscore/bestliste.h"

#include <windows.h>

#include <array>

namespace {

// GetTempPathW reports at most MAX_PATH characters, and fails when TMP names
// a longer path; such a path is found the way GetTempPathW finds it, at any
// length.
std::wstring environmentVariable(const wchar_t *name)
{
    std::wstring value(64, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
        if (length == 0)
            return {};
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

std::wstring fullPath(const std::wstring &path)
{
    std::wstring full(path.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

std::wstring windowsDirectory()
{
    std::wstring directory(MAX_PATH, L'\0');
    for (;;) {
        const UINT length = GetWindowsDirectoryW(directory.data(), UINT(directory.size()));
        if (length == 0)
            return {};
        if (length < directory.size()) {
            directory.resize(length);
            return directory;
        }
        directory.resize(length);
    }
}

std::wstring longTemporaryDirectory()
{
    for (const wchar_t *name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
        if (std::wstring value = environmentVariable(name); !value.empty())
            return fullPath(value);
    }
    return windowsDirectory();
}

} // namespace

NativePath GetTempDir()
{
    // A directory too long for GetTempPathW to report is taken at its full
    // length, never cut to the first MAX_PATH characters and never swapped
    // for the next variable.
    if (NativePath directory = longTemporaryDirectory(); directory.size() >= MAX_PATH)
        return asDirectory(directory);
    // One character more than GetTempPathW ever reports, with its end.
    std::array<wchar_t, MAX_PATH + 2> buffer{};
    const DWORD length = GetTempPathW(DWORD(buffer.size()), buffer.data());
    if (length > 0 && length < buffer.size())
        return asDirectory(NativePath(buffer.data(), length));
    return asDirectory(longTemporaryDirectory());
}

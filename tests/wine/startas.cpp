// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program as an administrator (the caller's own token; Wine's is an
// elevated one) or as a standard user, the way Windows runs a program that an
// administrator starts without elevation: the administrators' group of the
// token kept only for denying access, no privileges beyond the basic ones.
// Waits for the program and prints "exit code <n>": Wine hands a program's
// exit code to Linux cut to its lowest 8 bits, and setup programs answer
// with Windows' error numbers, such as 740.
//   startas.exe administrator|standard PROGRAM [ARGUMENTS...]
// An argument with blanks is quoted; one that starts with "_?=" (the folder of
// an NSIS uninstaller run in place) is passed as it is, as NSIS wants it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring quoted(const std::wstring &argument)
{
    if (argument.rfind(L"_?=", 0) == 0
        || (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos))
        return argument;
    // Backslashes before a quote, or before the closing one, are doubled.
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// A copy of the caller's token with the administrators' group for denying only.
HANDLE standardUserToken()
{
    HANDLE own = nullptr;
    HANDLE restricted = nullptr;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own))
        return nullptr;
    SID_AND_ATTRIBUTES denyOnly{administrators, 0};
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)
        || !CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 1, &denyOnly, 0, nullptr, 0, nullptr, &restricted))
        restricted = nullptr;
    CloseHandle(own);
    return restricted;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    const std::wstring as = argc > 2 ? argv[1] : L"";
    if (as != L"administrator" && as != L"standard") {
        std::fprintf(stderr, "usage: startas administrator|standard PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::wstring line;
    for (int i = 2; i < argc; ++i)
        line += (i > 2 ? L" " : L"") + quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    if (as == L"standard") {
        HANDLE token = standardUserToken();
        if (!token) {
            std::fprintf(stderr, "startas: no standard user's token (error %lu)\n", GetLastError());
            return 3;
        }
        started = CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &startup, &process);
        CloseHandle(token);
    } else {
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process);
    }
    if (!started) {
        std::fprintf(stderr, "startas: cannot start %ls (error %lu)\n", argv[2], GetLastError());
        return 3;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("exit code %lu\n", code);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Paths on Windows: UTF-16 from the environment to the system call, so that a
// profile path with letters outside the ANSI code page keeps working.
#include "scorefile/nativepath.h"

#include <algorithm>

NativePath nativePath(const QString &text)
{
    NativePath path = text.toStdWString();
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

QString displayPath(const NativePath &path)
{
    return QString::fromStdWString(path);
}

NativePath appended(const NativePath &path, QLatin1StringView suffix)
{
    NativePath result = path;
    result.reserve(path.size() + std::size_t(suffix.size()));
    for (const char c : suffix)
        result.push_back(wchar_t(static_cast<unsigned char>(c)));
    return result;
}

NativePath asDirectory(const NativePath &directory)
{
    if (directory.empty() || directory.back() == L'\\' || directory.back() == L'/')
        return directory;
    return directory + L'\\';
}

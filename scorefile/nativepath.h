// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A path as the file system takes it. POSIX systems take bytes, which need not
// be valid text (a home directory may be named in another encoding), so a path
// goes from the environment to the system call unchanged. Windows takes UTF-16,
// so a path never passes through a code page that lacks one of its letters.
// The type is the platform's; the functions beside it are all that the rest
// of the program does with a path.

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <string>
using NativePath = std::wstring;
#else
using NativePath = QByteArray;
#endif

// `text` as the file system takes it.
NativePath nativePath(const QString &text);
// `path` as text, for messages.
QString displayPath(const NativePath &path);
// `path` with `suffix` (plain ASCII: a file name, or an ending such as ".lock").
NativePath appended(const NativePath &path, QLatin1StringView suffix);
// `directory` ending with a separator, so that a file name can follow it;
// empty stays empty (the working directory).
NativePath asDirectory(const NativePath &directory);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/nativepath.h"

#include <QFile>

NativePath nativePath(const QString &text)
{
    return QFile::encodeName(text);
}

QString displayPath(const NativePath &path)
{
    return QFile::decodeName(path);
}

NativePath appended(const NativePath &path, QLatin1StringView suffix)
{
    // The ASCII suffix is appended as its raw bytes, since its bytes are the same in any encoding.
    return path + QByteArray(suffix.data(), suffix.size());
}

// Adds a slash only when one is missing: "scores" becomes "scores/", while "scores/" and the empty
// working directory stay unchanged.
NativePath asDirectory(const NativePath &directory)
{
    return directory.isEmpty() || directory.endsWith('/') ? directory : directory + '/';
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What the file machinery does the same on every platform.
#include "scorefile/ownfile.h"

#include <QRandomGenerator>

QByteArray randomTag()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

NativePath temporaryBeside(const NativePath &path, QByteArrayView tag)
{
    return appended(path, QLatin1StringView(".tmp-" + tag.toByteArray()));
}

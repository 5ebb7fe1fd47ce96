// SPDX-License-Identifier: GPL-3.0-or-later
#include "durablecopy.h"

#include "scorefile/ownfile.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace bench {

void durableCopy(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the score file");
    const QByteArray bytes = in.readAll();
    in.close();
    const QByteArray target = QFile::encodeName(path);
    const QByteArray copyPath = target + ".copy";
    // The handles close their descriptors also when a write or a flush throws.
    FileHandle copy(::open(copyPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (copy.native() < 0)
        throw std::runtime_error("cannot make the copy");
    writeAll(copy.native(), bytes, copyPath);
    if (::fsync(copy.native()) != 0 || ::close(copy.release()) != 0
        || ::rename(copyPath.constData(), target.constData()) != 0)
        throw std::runtime_error("cannot finish the copy");
    // The rename is durable only once the directory is flushed too.
    FileHandle dir(::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.native() < 0 || ::fsync(dir.native()) != 0 || ::close(dir.release()) != 0)
        throw std::runtime_error("cannot flush the directory");
}

} // namespace bench

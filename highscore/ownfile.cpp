// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/ownfile.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char *what, const QByteArray &path)
{
    // Reads errno, so it must be called straight after the failing system call.
    throw FileRefused(std::string(what) + " " + path.toStdString() + ": " + std::strerror(errno));
}

// Writes all of `bytes`, going on after a write that was cut short.
void WriteAll(int fd, QByteArrayView bytes, const QByteArray &path)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    // A write may take fewer bytes than offered, so the rest is written from where it stopped; an
    // interrupted write is retried.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", path);
        }
        data += written;
        left -= written;
    }
}

// A file that is removed when the handle goes, unless it was kept.
class TemporaryName {
public:
    explicit TemporaryName(QByteArray path) : path_(std::move(path)) {}
    TemporaryName(const TemporaryName &) = delete;
    TemporaryName &operator=(const TemporaryName &) = delete;
    ~TemporaryName()
    {
        // Unlinking by name, so once the file is renamed away this removes nothing.
        if (!kept_)
            ::unlink(path_.constData());
    }
    void Keep() { kept_ = true; }

private:
    QByteArray path_;
    bool kept_ = false;
};

} // namespace

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    // Self-move is a no-op; otherwise our own descriptor is closed and other's is taken, leaving
    // other at -1 so its destructor closes nothing.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<OwnFile> OpenOwnFile(const QByteArray &path, int flags)
{
    // O_NOFOLLOW refuses a symbolic link as the last path part, and O_NONBLOCK keeps a FIFO from
    // blocking the open; 0600 applies only when the file is made.
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Only a missing file opened without O_CREAT is a normal outcome; any other failure
        // throws.
        if (errno == ENOENT && !(flags & O_CREAT))
            return std::nullopt;
        Fail("open", path);
    }
    // The handle owns the descriptor from here, so each throw below closes it.
    FileHandle handle(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        Fail("stat", path);
    if (!S_ISREG(status.st_mode))
        throw FileRefused("not a regular file: " + path.toStdString());
    if (status.st_uid != ::geteuid())
        throw FileRefused("owned by another user: " + path.toStdString());
    // Only the permission bits are kept, for a later ReplaceFile to give its new file.
    return OwnFile{std::move(handle), mode_t(status.st_mode & 0777)};
}

QByteArray ReadWhole(const FileHandle &file, qsizetype limit)
{
    struct stat status {};
    if (::fstat(file.Fd(), &status) != 0)
        throw FileRefused(std::string("stat: ") + std::strerror(errno));
    if (status.st_size > limit)
        throw FileRefused("file larger than " + std::to_string(limit) + " bytes");
    // One byte more than the size, so the end is seen without growing the
    // buffer; a file that grows meanwhile is still read to its end, or to the limit.
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // The buffer is full: past the limit is refused, else it doubles, capped at limit+1; e.g.
        // a 10-byte file gets 11, then 22 if it grew.
        if (filled == bytes.size()) {
            if (filled > limit)
                throw FileRefused("file larger than " + std::to_string(limit) + " bytes");
            bytes.resize(std::min(limit + 1, 2 * filled));
        }
        const ssize_t got = ::read(file.Fd(), bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileRefused(std::string("read: ") + std::strerror(errno));
        }
        if (got == 0)
            break;
        filled += got;
    }
    // Drops the unfilled spare bytes.
    bytes.truncate(filled);
    return bytes;
}

namespace {

FileHandle OpenLockFile(const QByteArray &path)
{
    // With O_CREAT a missing lock file is made, so nullopt is not expected here.
    auto file = OpenOwnFile(path, O_RDWR | O_CREAT);
    if (!file)
        throw FileRefused("cannot make " + path.toStdString());
    return std::move(file->handle);
}

} // namespace

FileLock::FileLock(const QByteArray &path, std::chrono::milliseconds wait) : handle_(OpenLockFile(path))
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    // Polls a non-blocking flock, sleeping 1, 2, 4 ms and so on, at most 50 ms, until the
    // deadline; the lock lasts as long as handle_ stays open.
    while (::flock(handle_.Fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            Fail("lock", path);
        const auto now = Clock::now();
        if (now >= deadline)
            throw FileRefused("lock held too long by another process: " + path.toStdString());
        // Never sleeps past the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(2 * pause, std::chrono::milliseconds(50));
    }
}

void ReplaceFile(const QByteArray &path, const std::vector<QByteArrayView> &pieces, mode_t permissions)
{
    // O_EXCL makes a new file and never opens what is already there, a link
    // included; a name taken by chance is drawn again.
    QByteArray temporaryPath;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // A random base-36 suffix beside the target, so the rename below stays within one
        // directory.
        temporaryPath = path + '.' + QByteArray::number(QRandomGenerator::system()->generate(), 36);
        fd = ::open(temporaryPath.constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        // Only a name collision is retried, up to 101 attempts in all.
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            Fail("create", temporaryPath);
    }
    FileHandle handle(fd);
    // Declared after the handle, so on a throw the name is unlinked before the descriptor closes.
    TemporaryName temporary(temporaryPath);
    // Gives the new file the replaced file's mode.
    if (permissions != 0600 && ::fchmod(fd, permissions) != 0)
        Fail("chmod", temporaryPath);
    for (const QByteArrayView piece : pieces)
        WriteAll(fd, piece, temporaryPath);
    // The data reaches the disk before the name is switched, so a crash cannot leave the score
    // file empty.
    if (::fsync(fd) != 0)
        Fail("fsync", temporaryPath);
    // Release hands over the descriptor so the handle does not close it twice, and a failing close
    // is reported.
    if (::close(handle.Release()) != 0)
        Fail("close", temporaryPath);
    // The rename swaps the new file in whole; readers see the old content or the new, never a
    // mixture.
    if (::rename(temporaryPath.constData(), path.constData()) != 0)
        Fail("rename", path);
    temporary.Keep();
}

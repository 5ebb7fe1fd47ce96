// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/ownfile.h"

#include "scorefile/holder.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <pthread.h>
#include <sys/uio.h>
#include <thread>

[[noreturn]] void failWithErrno(const char *what, const NativePath &path)
{
    const int error = errno;
    throw FileRefused(std::string(what) + " " + path.toStdString() + ": " + std::strerror(error), error);
}

namespace {

// Calls `call` again while it is interrupted by a signal.
template <typename Call>
auto retried(const Call &call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// A client of a file server may answer a file's status from a cache: the
// kernel keeps what it was last told for many seconds, so that right after
// another computer's save the score file looked as long as before it, and a
// read ended there (measured on sshfs and smbnetfs alike; the content read
// was new, only its end was old). A status asked with AT_STATX_FORCE_SYNC
// goes to the file system's own process, which both renew at every open; a
// read after it goes to the file's end. A local disk answers from memory.
// The size as the server has it, or -1 when it cannot be asked.
qint64 refreshSize(int fd)
{
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &status) != 0)
        return -1;
    return qint64(status.stx_size);
}

// What is made beside the score file while it is being made: the score
// file's name, ".tmp-" and a tag of 16 hexadecimal digits
// (temporaryBeside). The pattern is ours alone, so that what a killed writer
// left behind can be told from anything else.
constexpr QByteArrayView TemporaryInfix = ".tmp-";
constexpr qsizetype TemporaryDigits = 16;

bool isTemporaryName(QByteArrayView name, const QByteArray &base)
{
    if (name.size() != base.size() + TemporaryInfix.size() + TemporaryDigits || !name.startsWith(base)
        || !name.sliced(base.size()).startsWith(TemporaryInfix))
        return false;
    const QByteArrayView digits = name.last(TemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes a lock directory that a waiter or a breaker killed on this
// computer left behind: its holder file names a process that is gone. One of
// a live copy, or of another computer, stays.
void removeDeadLockDirectory(int dir, const char *name)
{
    const QByteArray path = QByteArray(name) + "/holder";
    const int fd = ::openat(dir, path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // One killed before it named its holder is empty; a waiter that is
        // making one right now makes it again.
        if (errno == ENOENT)
            ::unlinkat(dir, name, AT_REMOVEDIR);
        return;
    }
    const FileHandle handle(fd);
    QByteArray content(4096, Qt::Uninitialized);
    const ssize_t got = retried([&] { return ::read(fd, content.data(), std::size_t(content.size())); });
    if (got < 0)
        return;
    // An empty holder file is one whose maker was killed between making it
    // and writing it, as a copy killed just when its save begins can be. A
    // maker caught in that moment loses its directory and makes it again, or
    // places a lock without its holder's name, which the others judge by its
    // silence, as they judge another computer's.
    struct stat status {};
    if (got == 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        ::unlinkat(dir, path.constData(), 0);
        ::unlinkat(dir, name, AT_REMOVEDIR);
        return;
    }
    content.truncate(got);
    if (!holderIsGoneFromHere(content))
        return;
    const QByteArray nonce = holderLines(content).nonce;
    ::unlinkat(dir, path.constData(), 0);
    ::unlinkat(dir, (QByteArray(name) + "/nonce-" + nonce).constData(), 0);
    ::unlinkat(dir, name, AT_REMOVEDIR);
}

// Removes what writers killed in the middle of a save left in `dir`. Under
// the lock no other copy is saving, so every new file of ours is stale; only
// regular files that belong to us are touched, and of the lock directories
// only those of processes of this computer that are gone. A failure to
// remove one does not keep this save from going on.
void removeStaleTemporaries(int dir, const QByteArray &base)
{
    const int listed = ::dup(dir);
    if (listed < 0)
        return;
    DIR *entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    ::rewinddir(entries);
    while (const dirent *entry = ::readdir(entries)) {
        if (!isTemporaryName(QByteArrayView(entry->d_name), base))
            continue;
        struct stat status {};
        if (::fstatat(dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            ::unlinkat(dir, entry->d_name, 0);
        else if (S_ISDIR(status.st_mode))
            removeDeadLockDirectory(dir, entry->d_name);
    }
    ::closedir(entries);
}

// A name in a directory that is removed when the guard goes, once it has been
// given to a file, unless it was kept.
class NameGuard {
public:
    NameGuard(int dir, QByteArray name) : dir_(dir), name_(std::move(name)) {}
    NameGuard(const NameGuard &) = delete;
    NameGuard &operator=(const NameGuard &) = delete;
    ~NameGuard()
    {
        if (given_ && !kept_)
            ::unlinkat(dir_, name_.constData(), 0);
    }
    void given() { given_ = true; }
    void keep() { kept_ = true; }

private:
    int dir_;
    QByteArray name_;
    bool given_ = false;
    bool kept_ = false;
};

// Gives the unnamed file `fd` the name `name` in `dir`. AT_EMPTY_PATH needs a
// privilege that ordinary users lack; the descriptor's entry in /proc does not.
bool linkUnnamed(int fd, int dir, const QByteArray &name)
{
    if (::linkat(fd, "", dir, name.constData(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT && errno != EPERM)
        return false;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// The errors by which a file system says it cannot make unnamed files.
bool unnamedFilesUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

} // namespace

void writeAll(int fd, QByteArrayView bytes, const QByteArray &path)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = retried([&] { return ::write(fd, data, std::size_t(left)); });
        if (written < 0)
            failWithErrno("write", path);
        data += written;
        left -= written;
    }
}

void writeAll(int fd, const std::vector<QByteArrayView> &pieces, const QByteArray &path)
{
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const QByteArrayView piece : pieces)
        if (!piece.isEmpty())
            left.push_back({const_cast<char *>(piece.data()), std::size_t(piece.size())});
    for (std::size_t first = 0; first < left.size();) {
        const int count = int(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t written = retried([&] { return ::writev(fd, left.data() + first, count); });
        if (written < 0)
            failWithErrno("write", path);
        // A write cut short goes on where it stopped, inside a piece too.
        while (first < left.size() && std::size_t(written) >= left[first].iov_len)
            written -= ssize_t(left[first++].iov_len);
        if (written > 0) {
            left[first].iov_base = static_cast<char *>(left[first].iov_base) + written;
            left[first].iov_len -= std::size_t(written);
        }
    }
}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        if (handle_ >= 0)
            ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (handle_ >= 0)
        ::close(handle_);
}

std::optional<OwnFile> openOwnFile(const NativePath &path, OpenMode mode, const FileOwners &owners)
{
    const int flags = mode == OpenMode::MakeMissing ? O_RDONLY | O_CREAT : O_RDONLY;
    const int fd = retried([&] {
        return ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      owners.newFilePermissions());
    });
    if (fd < 0) {
        const int error = errno;
        // No file at the path, nor a place for one (a directory on the way is
        // a file), reads as no file; a save there fails when it makes its lock.
        if ((error == ENOENT || error == ENOTDIR) && !(flags & O_CREAT))
            return std::nullopt;
        // O_NOFOLLOW refuses a link with ELOOP: a thing that is not ours.
        if (error == ELOOP)
            throw FileRefused("a link: " + path.toStdString());
        // A file that we may not even read: where it is another user's, the
        // player is told whose, and what the teacher can do.
        struct stat status {};
        if (error == EACCES && ::lstat(path.constData(), &status) == 0 && !owners.refusal(status, path).isEmpty())
            throw FileRefused("not readable: " + path.toStdString(), EACCES, owners.refusal(status, path));
        errno = error;
        failWithErrno("open", path);
    }
    FileHandle handle(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        failWithErrno("stat", path);
    if (!S_ISREG(status.st_mode))
        throw FileRefused("not a regular file: " + path.toStdString());
    refreshSize(fd);
    // A umask, or a file server that makes every file as the user it runs
    // as (sshfs), may have taken the group's bits from a file made in a class
    // directory; the other members need them.
    const mode_t wanted = owners.newFilePermissions();
    if (owners.classGroup && (status.st_uid == ::geteuid() || status.st_gid == *owners.classGroup)
        && (status.st_mode & wanted) != wanted && ::fchmod(fd, (status.st_mode & 0777) | wanted) == 0)
        status.st_mode |= wanted;
    if (!owners.accept(status))
        throw FileRefused("owned by another user: " + path.toStdString(), 0, owners.refusal(status, path));
    return OwnFile{std::move(handle), mode_t(status.st_mode & 0777)};
}

namespace {

// The file's size, refused when over `limit`.
qsizetype sizeWithin(const FileHandle &file, qsizetype limit)
{
    struct stat status {};
    if (::fstat(file.native(), &status) != 0)
        throw FileRefused(std::string("stat: ") + std::strerror(errno), errno);
    if (status.st_size > limit)
        throw FileRefused("file larger than " + std::to_string(limit) + " bytes", EFBIG);
    return qsizetype(status.st_size);
}

void checkWithin(qsizetype read, qsizetype limit)
{
    if (read > limit)
        throw FileRefused("file larger than " + std::to_string(limit) + " bytes", EFBIG);
}

qsizetype readSome(const FileHandle &file, char *into, qsizetype size)
{
    const ssize_t got = retried([&] { return ::read(file.native(), into, std::size_t(size)); });
    if (got < 0)
        throw FileRefused(std::string("read: ") + std::strerror(errno), errno);
    return got;
}

} // namespace

QByteArray readWhole(const FileHandle &file, qsizetype limit)
{
    // One byte more than the size, so the end is seen without growing the
    // buffer; a file that grows meanwhile is still read to its end, or to the limit.
    QByteArray bytes(sizeWithin(file, limit) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            checkWithin(filled, limit);
            bytes.resize(std::min(limit + 1, 2 * filled));
        }
        const qsizetype got = readSome(file, bytes.data() + filled, bytes.size() - filled);
        if (got == 0)
            break;
        filled += got;
    }
    // Checked, not assumed: the server must say the file ends where the read
    // ended. A save that merged into less would drop what the rest held.
    if (const qint64 size = refreshSize(file.native()); size >= 0 && size != filled)
        throw FileRefused("the file was " + std::to_string(size) + " bytes long, but " + std::to_string(filled)
                              + " were read",
                          EAGAIN);
    bytes.truncate(filled);
    return bytes;
}

void readPieces(const FileHandle &file, qsizetype limit, const std::function<bool(QByteArrayView)> &take)
{
    sizeWithin(file, limit);
    constexpr qsizetype PieceSize = 256 * 1024;
    const auto piece = std::make_unique_for_overwrite<char[]>(PieceSize);
    qsizetype done = 0;
    for (;;) {
        const qsizetype got = readSome(file, piece.get(), PieceSize);
        done += got;
        checkWithin(done, limit);
        if (got == 0 || !take(QByteArrayView(piece.get(), got)))
            return;
    }
}

namespace {

// Opens the lock file `path` of ours without following a link; nothing when
// it is there but cannot be opened, as when a restrictive umask made it.
// Two computers that make the file at the same moment over smbnetfs or sshfs
// can be told that it does not exist, and smbnetfs answers EIO for a moment
// now and then under many clients: they look again.
std::optional<OwnFile> openLock(const QByteArray &path, const FileOwners &owners)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return openOwnFile(path, OpenMode::MakeMissing, owners);
        } catch (const FileRefused &refused) {
            if (refused.systemError() == EACCES)
                return std::nullopt;
            if ((refused.systemError() != ENOENT && refused.systemError() != EIO) || attempt == 5)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        }
    }
}

// What the player is told about a thing at the lock file's place that cannot
// serve as the lock file.
QString inTheWay(const QByteArray &path)
{
    return QStringLiteral("%1 ist keine Sperrdatei des Spiels und steht im Weg. Die Lehrkraft kann es löschen")
        .arg(QFile::decodeName(path));
}

// Makes a lock file that the class can use in place of the one at `path`:
// a new file, renamed over it. Any member may replace a file in a class
// directory, and the lock file holds nothing. False when a file server
// refused because another client has the old one open: it is there, then.
bool replaceLockFile(const QByteArray &path, const FileOwners &owners)
{
    const QByteArray temporary = path + TemporaryInfix.toByteArray() + randomTag();
    {
        // Closed before the rename: SMB servers rename no open file.
        const FileHandle made(retried([&] {
            return ::open(temporary.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          owners.newFilePermissions());
        }));
        if (made.native() < 0)
            failWithErrno("create", temporary);
        ::fchmod(made.native(), owners.newFilePermissions());
    }
    if (retried([&] { return ::rename(temporary.constData(), path.constData()); }) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        if (error == EBUSY || error == EEXIST)
            return false;
        errno = error;
        failWithErrno("rename", path);
    }
    return true;
}

// Gives a lock file that cannot be opened what it needs: our own gets its
// owner's rights back (an O_PATH descriptor needs no right on the file, and
// never follows a link); one of another member of a class, which the class
// cannot read, is replaced. Anything else at the place is in the way.
void repairLockFile(const QByteArray &path, const FileOwners &owners)
{
    const FileHandle file(retried([&] { return ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
    if (file.native() < 0)
        failWithErrno("open", path);
    struct stat status {};
    if (::fstat(file.native(), &status) != 0)
        failWithErrno("stat", path);
    if (!S_ISREG(status.st_mode))
        throw FileRefused("not a lock file of ours: " + path.toStdString(), 0, inTheWay(path));
    if (status.st_uid != owners.user) {
        if (!owners.classGroup)
            throw FileRefused("not a lock file of ours: " + path.toStdString(), 0, inTheWay(path));
        if (!replaceLockFile(path, owners)) {
            errno = EBUSY;
            failWithErrno("rename", path);
        }
        return;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.native());
    if (::chmod(self.constData(), (status.st_mode & 0777) | 0600) != 0)
        failWithErrno("chmod", path);
}

FileHandle openLockFile(const QByteArray &path, const FileOwners &owners)
{
    // Read-only: flock needs no more. A lock file made under a restrictive
    // umask lacks its owner's rights, and every later save, under any umask,
    // could not open it: it gets them when it is made, and a lock file of
    // ours that already lacks them gets them back. In a class directory one
    // that a member left unreadable for the others is replaced.
    std::optional<OwnFile> file;
    try {
        file = openLock(path, owners);
    } catch (const FileRefused &refused) {
        // A link, a directory, a pipe or another user's file at its place
        // keeps every save out: the message names it. In a class directory a
        // member's file that the class may not use is replaced.
        struct stat status {};
        if (refused.systemError() == ENOENT) {
            // A client may still show a lock file that was removed on the
            // server (sshfs keeps what it saw for up to 20 s), and opening it
            // then fails although it seems to be there: a new one renamed
            // into its place renews what the client shows. In a directory
            // that is missing, making it fails as the open did. An SMB
            // server refuses while another client has the file open, which
            // it then is: it is opened again.
            if (!replaceLockFile(path, owners))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            file = openLock(path, owners);
        } else if (::lstat(path.constData(), &status) != 0) {
            throw;
        } else if (!S_ISREG(status.st_mode) || (refused.systemError() == 0 && !owners.classGroup)) {
            throw FileRefused(refused.what(), refused.systemError(), inTheWay(path));
        } else if (refused.systemError() != 0) {
            throw;
        } else {
            if (!replaceLockFile(path, owners)) {
                errno = EBUSY;
                failWithErrno("rename", path);
            }
            file = openLock(path, owners);
        }
    }
    if (!file) {
        repairLockFile(path, owners);
        file = openLock(path, owners);
        if (!file) {
            errno = EACCES;
            failWithErrno("open", path);
        }
    }
    if ((file->permissions & 0600) != 0600 && ::fchmod(file->handle.native(), file->permissions | 0600) != 0)
        failWithErrno("chmod", path);
    return std::move(file->handle);
}

// Lets the lock on `file` go. Closing alone would not, while a child that the
// process forked meanwhile holds a copy of the descriptor: the lock belongs
// to the open file, which then stays open.
void unlock(const FileHandle &file)
{
    if (file.native() >= 0)
        ::flock(file.native(), LOCK_UN);
}

// The signal that wakes a thread blocked in flock: its handler does nothing,
// and it is set without SA_RESTART, so that flock returns with EINTR.
int wakeSignal()
{
    static const int signal = [] {
        const int number = SIGRTMIN + 4;
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(number, &action, nullptr);
        return number;
    }();
    return signal;
}

// A blocking flock on a thread of its own, so that the caller can stop
// waiting after a while. Polling for the lock would let a process that saves
// again and again take it back each time before a poller looks; a blocking
// flock is served when the lock is let go, so the waiters take turns. A
// caller that stops waiting wakes the thread and joins it: no thread and no
// descriptor outlive a wait, however long the holder keeps the lock.
class LockWaiter {
public:
    explicit LockWaiter(int fd) : fd_(fd), thread_([this] { run(); }) {}
    LockWaiter(const LockWaiter &) = delete;
    LockWaiter &operator=(const LockWaiter &) = delete;
    ~LockWaiter()
    {
        abandon();
    }

    // Waits at most `slice` for the answer; true once there is one.
    bool waitFor(std::chrono::steady_clock::duration slice)
    {
        std::unique_lock guard(mutex_);
        return answered_.wait_for(guard, slice, [&] { return done_; });
    }
    // The flock's errno once answered, 0 when the lock was taken.
    int error() const { return error_; }

    // Stops waiting; a lock taken meanwhile is let go again. False when the
    // lock had been taken before the waiter stopped: then it is kept.
    bool abandon()
    {
        if (!thread_.joinable())
            return !taken_;
        {
            std::unique_lock guard(mutex_);
            abandoned_ = !done_;
            while (!done_) {
                // The signal may come before the thread is in flock: it is
                // sent again until the thread answers.
                ::pthread_kill(thread_.native_handle(), wakeSignal());
                answered_.wait_for(guard, std::chrono::milliseconds(5), [&] { return done_; });
            }
        }
        thread_.join();
        return !taken_;
    }

private:
    void run()
    {
        int result = -1;
        int error = 0;
        for (;;) {
            result = ::flock(fd_, LOCK_EX);
            error = result == 0 ? 0 : errno;
            if (result == 0 || error != EINTR)
                break;
            const std::lock_guard guard(mutex_);
            if (abandoned_)
                break;
        }
        const std::lock_guard guard(mutex_);
        if (result == 0 && abandoned_)
            ::flock(fd_, LOCK_UN);
        taken_ = result == 0 && !abandoned_;
        error_ = error;
        done_ = true;
        answered_.notify_one();
    }

    int fd_;
    std::mutex mutex_;
    std::condition_variable answered_;
    bool done_ = false;
    bool abandoned_ = false;
    bool taken_ = false;
    int error_ = 0;
    std::thread thread_;
};

} // namespace

FileLock::FileLock(const NativePath &path, std::chrono::milliseconds wait, const FileOwners &owners,
                   const std::function<bool()> &giveUp)
    : handle_(openLockFile(path, owners))
{
    if (retried([&] { return ::flock(handle_.native(), LOCK_EX | LOCK_NB); }) == 0)
        return;
    if (errno != EWOULDBLOCK)
        failWithErrno("lock", path);
    waited_ = true;
    wakeSignal();
    LockWaiter waiter(handle_.native());
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                                          std::chrono::milliseconds(100));
        if (waiter.waitFor(slice))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (waiter.abandon()) {
                handle_ = FileHandle();
                throw FileRefused("lock held too long by another process: " + path.toStdString(), EBUSY);
            }
            break;
        }
        if (giveUp && giveUp()) {
            if (waiter.abandon())
                handle_ = FileHandle();
            return;
        }
    }
    if (waiter.error() != 0) {
        errno = waiter.error();
        handle_ = FileHandle();
        failWithErrno("lock", path);
    }
}

FileLock::~FileLock()
{
    unlock(handle_);
}

void makeDirectories(const NativePath &directory)
{
    for (qsizetype end = 1; end <= directory.size(); ++end) {
        if (end < directory.size() && directory[end] != '/')
            continue;
        const QByteArray part = directory.first(end);
        if (::mkdir(part.constData(), 0700) == 0)
            ::chmod(part.constData(), 0700);
    }
}

namespace {

// Gives the file just made at `fd` `permissions`; false when that fails. A
// file whose status already shows them needs no further call to the file
// server: one made with them that no umask took bits from, or one on an SMB
// server, which shows every file with a mode of its own (0744 over
// smbnetfs), the mode that the old file showed too; the call cost a save
// there 1 to 4 ms. A class directory's mode (group-writable) always gets
// one, since a server may take the group's bits without the client knowing.
bool givePermissions(int fd, mode_t permissions)
{
    struct stat status {};
    if ((permissions & 0020) == 0 && ::fstat(fd, &status) == 0 && (status.st_mode & 07777) == permissions)
        return true;
    return ::fchmod(fd, permissions) == 0;
}

} // namespace

void replaceFile(const NativePath &path, const std::vector<QByteArrayView> &pieces, Permissions permissions,
                 QByteArrayView tag, bool removeLeftovers, const std::function<bool()> &mayRename)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray dirPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.first(slash);
    const QByteArray base = path.sliced(slash + 1);
    FileHandle dir(retried([&] { return ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (dir.native() < 0)
        failWithErrno("open", dirPath);
    if (removeLeftovers)
        removeStaleTemporaries(dir.native(), base);

    // The new content goes into a file without a name where the file system
    // can make one, so a writer killed in the middle leaves nothing behind; it
    // gets a name only once it is whole, just before the rename. Elsewhere
    // O_EXCL makes a new file and never opens what is already there, a link
    // included.
    const QByteArray temporary = base + TemporaryInfix.toByteArray() + tag.toByteArray();
    NameGuard name(dir.native(), temporary);
    int fd = retried([&] { return ::openat(dir.native(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        if (!unnamedFilesUnsupported(errno))
            failWithErrno("create", dirPath);
        fd = retried([&] {
            return ::openat(dir.native(), temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        });
        if (fd < 0)
            failWithErrno("create", dirPath + '/' + temporary);
        name.given();
    }
    FileHandle handle(fd);
    if (!givePermissions(fd, permissions))
        failWithErrno("chmod", path);
    writeAll(fd, pieces, path);
    if (retried([&] { return ::fsync(fd); }) != 0)
        failWithErrno("fsync", path);
    if (unnamed) {
        if (!linkUnnamed(fd, dir.native(), temporary))
            failWithErrno("link", dirPath + '/' + temporary);
        name.given();
    }
    // Linux closes the descriptor also when close is interrupted, and the
    // content is on disk already.
    if (::close(handle.release()) != 0 && errno != EINTR)
        failWithErrno("close", path);
    // Asked before each try: a try that waited for an SMB server may come
    // after the lock was lost.
    bool lockLost = false;
    const int renamed = retriedWhileBusy([&] {
        if (mayRename && !mayRename()) {
            lockLost = true;
            errno = 0;
            return -1;
        }
        return ::renameat(dir.native(), temporary.constData(), dir.native(), base.constData());
    });
    // A new file that is gone was removed by a copy that broke our lock
    // while we stalled: it may have read the file already.
    if (lockLost || (renamed != 0 && errno == ENOENT))
        throw FileRefused("lock lost while saving: " + path.toStdString());
    if (renamed != 0)
        failWithErrno("rename", path);
    name.keep();
    // The rename itself is on disk only once the directory is.
    if (retried([&] { return ::fsync(dir.native()); }) != 0)
        failWithErrno("fsync", dirPath);
}

int retriedWhileBusy(const std::function<int()> &call)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        const int result = retried(call);
        if (result == 0 || (errno != EBUSY && errno != EEXIST) || std::chrono::steady_clock::now() >= deadline)
            return result;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

void prepareFileSystem()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void rewindFile(const FileHandle &file)
{
    if (::lseek(file.native(), 0, SEEK_SET) != 0)
        throw FileRefused(std::string("seek: ") + std::strerror(errno), errno);
}

std::optional<FileIdentity> identityOf(const NativePath &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return std::nullopt;
    // Seconds and nanoseconds apart: any owner of a file can date it far into
    // the future, where their product no longer fits.
    return FileIdentity{{std::int64_t(status.st_dev), std::int64_t(status.st_ino), std::int64_t(status.st_size),
                         std::int64_t(status.st_mtim.tv_sec), std::int64_t(status.st_mtim.tv_nsec),
                         std::int64_t(status.st_ctim.tv_sec), std::int64_t(status.st_ctim.tv_nsec)}};
}

EntryKind entryKind(const NativePath &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return EntryKind::Missing;
    if (S_ISREG(status.st_mode))
        return EntryKind::File;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

std::optional<QByteArray> smallFileContent(const NativePath &path)
{
    const int fd = retried([&] { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return QByteArray("unreadable: ") + std::strerror(errno);
    }
    const FileHandle handle(fd);
    refreshSize(fd);
    QByteArray content(4096, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < content.size()) {
        const ssize_t got = retried([&] { return ::read(fd, content.data() + filled, std::size_t(content.size() - filled)); });
        if (got < 0 && errno == EISDIR)
            return QByteArray("unreadable: ") + std::strerror(errno);
        if (got <= 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    return content;
}

bool fileIsThere(const NativePath &path)
{
    const int fd = retried([&] { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool createExclusively(const NativePath &path, QByteArrayView content, Permissions permissions)
{
    const int fd = retried([&] {
        return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, permissions);
    });
    if (fd < 0) {
        // NFS answers ESTALE when the directory's handle went old on the
        // server; the next try looks it up afresh.
        // sshfs reports an existing file as EPERM: SFTP has no word for it.
        if (errno == EEXIST || errno == ESTALE || (errno == EPERM && entryKind(path) != EntryKind::Missing))
            return false;
        failWithErrno("create", path);
    }
    FileHandle handle(fd);
    // A umask takes bits away from the mode at creation; the group of a class
    // directory must be able to read who holds the lock. Elsewhere only the
    // holder reads it back, and SMB servers show and keep modes of their own,
    // so a file its owner can read and write is left as it was made.
    struct stat status {};
    if ((permissions & 0070) || ::fstat(fd, &status) != 0 || (status.st_mode & 0600) != 0600)
        ::fchmod(fd, permissions);
    try {
        if (!content.isEmpty())
            writeAll(fd, content, path);
    } catch (...) {
        ::unlink(path.constData());
        throw;
    }
    return true;
}

namespace {

// The process's umask, read without changing it (which would race with other
// threads that make files); all bits when it cannot be read.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0777;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("Umask:"))
            return mode_t(line.sliced(6).trimmed().toUInt(nullptr, 8));
    }
    return 0777;
}

} // namespace

void makeDirectory(const NativePath &path, Permissions permissions)
{
    if (retried([&] { return ::mkdir(path.constData(), permissions); }) != 0)
        failWithErrno("mkdir", path);
    // A umask may have taken bits away: the owner's are needed to make the
    // lock's files, and a class directory's group needs its own to read who
    // holds a lock, and to break it. A server may take them without the
    // client knowing, so the group's are always given.
    if ((permissions & 0070) || (currentUmask() & permissions))
        ::chmod(path.constData(), permissions);
}

int renameEntry(const NativePath &from, const NativePath &to)
{
    return retried([&] { return ::rename(from.constData(), to.constData()); });
}

int removeDirectory(const NativePath &path)
{
    return retried([&] { return ::rmdir(path.constData()); });
}

int removeFile(const NativePath &path)
{
    return ::unlink(path.constData());
}

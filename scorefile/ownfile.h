// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our own files in a directory that other users may be able to write to, such
// as /tmp. Someone else can put anything at a path there before we get to it,
// so a path is used only when it holds a regular file that belongs to us: a
// link is never followed, and a pipe, a directory or another user's file is
// refused. Files are replaced whole, never rewritten in place.

#include "scorefile/fileowners.h"

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A path that cannot be used as our own file, or a file operation that failed.
class FileRefused : public std::runtime_error {
public:
    // `systemError` is the errno of a failed system call, EFBIG for a file
    // too large to be ours, and 0 when the path holds something that is not
    // ours (a link, a pipe, a directory, another user's file).
    FileRefused(const std::string &what, int systemError = 0)
        : std::runtime_error(what), systemError_(systemError) {}
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

// Throws FileRefused for the failed call `what` on `path`, with errno.
[[noreturn]] void failWithErrno(const char *what, const QByteArray &path);

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    // Hands the descriptor over to the caller, who then closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct OwnFile {
    FileHandle handle;
    mode_t permissions; // the rwx bits of the file
};

// Opens `path` with `flags` (O_RDONLY, or O_RDONLY | O_CREAT to make it,
// when missing, with the owners' permissions for a new file). Nothing when
// there is no file at the path (nor can be, as under a directory that is a
// file) and none is to be made; throws FileRefused when anything but a
// regular file that `owners` accept is there or it cannot be opened. A pipe
// does not keep it waiting.
std::optional<OwnFile> openOwnFile(const QByteArray &path, int flags, const FileOwners &owners = {});

// Writes all of `bytes` to `fd`, going on after a write that was cut short or
// interrupted; throws FileRefused, naming `path`, when a write fails.
void writeAll(int fd, QByteArrayView bytes, const QByteArray &path);

// Writes all of `pieces`, one after another, as writeAll does, in as few
// calls as the system takes: over a network mount each write is a round trip
// to the file server.
void writeAll(int fd, const std::vector<QByteArrayView> &pieces, const QByteArray &path);

// The whole content of the file; throws FileRefused when it cannot be read or
// is larger than `limit` bytes.
QByteArray readWhole(const FileHandle &file, qsizetype limit);

// Hands the file's content to `take` a piece at a time, into one small
// buffer, until the end or until `take` returns false; throws FileRefused
// when it cannot be read or is larger than `limit` bytes.
void readPieces(const FileHandle &file, qsizetype limit, const std::function<bool(QByteArrayView)> &take);

// An exclusive lock between processes on the lock file `path`, held for the
// object's life. The file is made when missing, and left behind afterwards,
// since removing it could let two processes lock two different files.
// Waiting writers are served about in the order they came, so a process that
// saves again and again cannot keep the others out.
class FileLock {
public:
    // Waits at most `wait` for the lock, then throws FileRefused. While it
    // waits it asks `giveUp` every tenth of a second, and stops waiting,
    // without the lock, when that says so.
    FileLock(const QByteArray &path, std::chrono::milliseconds wait, const FileOwners &owners = {},
             const std::function<bool()> &giveUp = {});
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    bool held() const { return handle_.fd() >= 0; }
    // Whether another process held the lock when it was asked for.
    bool waited() const { return waited_; }

private:
    FileHandle handle_;
    bool waited_ = false;
};

// Gives the file just made at `fd` `permissions`; false when that fails. A
// file made with them keeps them unless a umask took some away, which its
// status tells, and then needs no further call to the file server; a class
// directory's group bits always get one, since a server may take them
// without the client knowing.
bool givePermissions(int fd, mode_t permissions);

// Makes `directory` and each missing directory above it, with mode 0700 also
// under a umask that would take the owner's rights away. Failures are left to
// what comes next, which reports them.
void makeDirectories(const QByteArray &directory);

// Replaces the file at `path` with `pieces`, one after another, and
// `permissions`: they are written to a new file beside it, flushed to disk and
// renamed over it, and the directory is flushed too, so that the path holds
// either the old content or the new, whole, at every moment, also after a
// power loss. Call it only under the FileLock of `path`. Throws FileRefused;
// the old file is then as it was, and no new file is left behind.
// With `removeLeftovers` it first removes the new files that writers killed
// in the middle of a save left beside the file. Only a writer that dies in a
// save leaves them, and it leaves its holder file too, so a save asks for
// this when it had to break a lock: listing the directory costs round trips
// to a file server.
// `mayRename`, when given, is asked last, just before the rename; when it
// says no, the save fails and the old file stays.
void replaceFile(const QByteArray &path, const std::vector<QByteArrayView> &pieces, mode_t permissions,
                 bool removeLeftovers, const std::function<bool()> &mayRename = {});

// Calls `call` (a rename or a removal, returning 0 or -1 with errno) again
// while it is interrupted, or while a file server refuses it because another
// client has the file open (EBUSY, or EEXIST for a rename over it: SMB
// servers keep Windows' rule that an open file is neither renamed over nor
// removed). Such opens last as long as a read of a few kilobytes, so the
// call is tried for two seconds at most.
int retriedWhileBusy(const std::function<int()> &call);

// A write past the file-size limit (ulimit -f) then fails with EFBIG, and so
// like any other failed write, instead of killing the program with SIGXFSZ.
void ignoreFileSizeLimitSignal();

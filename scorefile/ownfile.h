// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our own files in a directory that other users may be able to write to, such
// as /tmp. Someone else can put anything at a path there before we get to it,
// so a path is used only when it holds a regular file that belongs to us: a
// link is never followed, and a pipe, a directory or another user's file is
// refused. Files are replaced whole, never rewritten in place.
//
// This is the one interface of the file machinery; each platform has its own
// file behind it (ownfile_unix.cpp, ownfile_win.cpp), chosen by the build.
// Everything above it (the INI format, the score rules, the lock's rules)
// is the same on every platform.

#include "scorefile/fileowners.h"
#include "scorefile/nativepath.h"

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A path that cannot be used as our own file, or a file operation that failed.
class FileRefused : public std::runtime_error {
public:
    // `systemError` is the errno value of a failed call (on Windows, its
    // system error translated where the rules tell errors apart: ENOENT for
    // a missing file or directory, EEXIST, EBUSY for a file another program
    // holds open, EACCES), EFBIG for a file too large to be ours, and 0 when
    // the path holds something that is not ours (a link, a pipe, a directory,
    // another user's file).
    FileRefused(const std::string &what, int systemError = 0)
        : std::runtime_error(what), systemError_(systemError) {}
    // The same, with what the player is told about it beyond the read or
    // write error: in German, what is wrong and what the teacher can do.
    FileRefused(const std::string &what, int systemError, QString explanation)
        : std::runtime_error(what), systemError_(systemError), explanation_(std::move(explanation)) {}
    int systemError() const { return systemError_; }
    const QString &explanation() const { return explanation_; }

private:
    int systemError_;
    QString explanation_;
};

#ifdef Q_OS_WIN
// Windows has no stale file handles of NFS; the rules that look for one
// compare with a value that no Windows error is translated to.
inline constexpr int ESTALE = 1116;
#endif

// Throws FileRefused for the failed call `what` on `path`, with errno.
[[noreturn]] void failWithErrno(const char *what, const NativePath &path);

#ifdef Q_OS_WIN
using NativeHandle = void *; // a HANDLE; INVALID_HANDLE_VALUE when none
#else
using NativeHandle = int; // a file descriptor; -1 when none
#endif
inline const NativeHandle NoHandle = NativeHandle(-1);

// An open file, closed when the handle goes.
class FileHandle {
public:
    explicit FileHandle(NativeHandle handle = NoHandle) : handle_(handle) {}
    FileHandle(FileHandle &&other) noexcept : handle_(std::exchange(other.handle_, NoHandle)) {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    NativeHandle native() const { return handle_; }
    bool isOpen() const { return handle_ != NoHandle; }
    // Hands the handle over to the caller, who then closes it.
    NativeHandle release() { return std::exchange(handle_, NoHandle); }

private:
    NativeHandle handle_;
};

struct OwnFile {
    FileHandle handle;
    Permissions permissions; // as the file has them
};

enum class OpenMode {
    Existing,    // nothing when there is no file
    MakeMissing, // made, with the owners' permissions for a new file, when missing
};

// Opens `path` for reading. Nothing when there is no file at the path (nor can
// be, as under a directory that is a file) and none is to be made; throws
// FileRefused when anything but a regular file that `owners` accept is there
// or it cannot be opened. A pipe does not keep it waiting.
std::optional<OwnFile> openOwnFile(const NativePath &path, OpenMode mode, const FileOwners &owners = {});

// Writes all of `bytes` to `file`, going on after a write that was cut short
// or interrupted; throws FileRefused, naming `path`, when a write fails.
void writeAll(NativeHandle file, QByteArrayView bytes, const NativePath &path);

// Writes all of `pieces`, one after another, as writeAll does, in as few
// calls as the system takes: over a network mount each write is a round trip
// to the file server.
void writeAll(NativeHandle file, const std::vector<QByteArrayView> &pieces, const NativePath &path);

// The whole content of the file; throws FileRefused when it cannot be read or
// is larger than `limit` bytes.
QByteArray readWhole(const FileHandle &file, qsizetype limit);

// Hands the file's content to `take` a piece at a time, into one small
// buffer, until the end or until `take` returns false; throws FileRefused
// when it cannot be read or is larger than `limit` bytes.
void readPieces(const FileHandle &file, qsizetype limit, const std::function<bool(QByteArrayView)> &take);

// Goes back to the file's start, for another read.
void rewindFile(const FileHandle &file);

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
    FileLock(const NativePath &path, std::chrono::milliseconds wait, const FileOwners &owners = {},
             const std::function<bool()> &giveUp = {});
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    bool held() const { return handle_.isOpen(); }
    // Whether another process held the lock when it was asked for.
    bool waited() const { return waited_; }

private:
    FileHandle handle_;
    bool waited_ = false;
};

// Makes `directory` and each missing directory above it, for the user alone
// (mode 0700 also under a umask that would take the owner's rights away).
// Failures are left to what comes next, which reports them.
void makeDirectories(const NativePath &directory);

// The tag of a new file or directory that is still being made: 16 random
// hexadecimal digits.
QByteArray randomTag();
// The name of what is made beside `path` under `tag`: `path`.tmp-<tag>. The
// pattern is ours alone, so that what a killed writer left behind can be told
// from anything else.
NativePath temporaryBeside(const NativePath &path, QByteArrayView tag);

// Replaces the file at `path` with `pieces`, one after another, and
// `permissions`: they are written to the new file temporaryBeside(path, tag),
// flushed to disk and renamed over it, and the directory is flushed too, so
// that the path holds either the old content or the new, whole, at every
// moment, also after a power loss. Call it only under the lock of `path`.
// Throws FileRefused; the old file is then as it was, and no new file is left
// behind.
// With `removeLeftovers` it first removes the new files that writers killed
// in the middle of a save left beside the file. Only a writer that dies in a
// save leaves them, and it leaves its lock behind too, so a save asks for
// this when it had to break a lock: listing the directory costs round trips
// to a file server.
// `mayRename`, when given, is asked last, just before the rename; when it
// says no, the save fails and the old file stays.
void replaceFile(const NativePath &path, const std::vector<QByteArrayView> &pieces, Permissions permissions,
                 QByteArrayView tag, bool removeLeftovers, const std::function<bool()> &mayRename = {});

// Calls `call` (a rename or a removal, returning 0 or -1 with errno) again
// while it is interrupted, or while a file server refuses it because another
// client has the file open (EBUSY, or EEXIST for a rename over it: SMB
// servers keep Windows' rule that an open file is neither renamed over nor
// removed). Such opens last as long as a read of a few kilobytes, so the
// call is tried for two seconds at most.
int retriedWhileBusy(const std::function<int()> &call);

// What the program sets up once before it touches a file: on POSIX systems a
// write past the file-size limit (ulimit -f) then fails with EFBIG, and so
// like any other failed write, instead of killing the program with SIGXFSZ.
void prepareFileSystem();

// --- for the lock that the file server decides (serverlock.h) ---------------

// What tells one thing at a path from the next without opening it (a waiter
// that opened another holder's file to look would keep an SMB server from
// removing it): which file it is, its size and its times.
struct FileIdentity {
    std::array<std::int64_t, 7> fields{};
    bool operator==(const FileIdentity &) const = default;
};
// The identity of the thing at `path`, not following a link; nothing when
// there is none.
std::optional<FileIdentity> identityOf(const NativePath &path);

enum class EntryKind { Missing, File, Directory, Other };
// What is at `path`, not following a link (a link is Other).
EntryKind entryKind(const NativePath &path);

// The first few kilobytes of the small file at `path`, as the file server
// has it now, not following a link; nothing when there is no file. A link, a
// directory or a thing we may not read is told apart by a text that names
// the error instead of content.
std::optional<QByteArray> smallFileContent(const NativePath &path);

// Whether a file can be opened at `path` now, asked of the file server itself
// (a file's status may come from a client's cache for many seconds, an open
// goes to the server).
bool fileIsThere(const NativePath &path);

// Makes the file `path` exclusively, with `permissions`, and writes `content`
// into it. False when something is there already (or a stale handle of the
// file server's answered: the next try looks again); throws FileRefused when
// it cannot be made, and then leaves nothing behind. Only where nobody else
// makes files: some file servers (smbnetfs) let two clients that make the
// same file at the same moment both succeed.
bool createExclusively(const NativePath &path, QByteArrayView content, Permissions permissions);

// Makes the directory `path` with `permissions`; throws FileRefused when it
// cannot (also when something is there already).
void makeDirectory(const NativePath &path, Permissions permissions);

// Renames the file or directory `from` to `to`: a file at `to` is replaced,
// a directory at `to` that is not empty is not, and on every file server we
// know the rename is one step that only one of several clients can win.
// 0, or -1 with errno as retriedWhileBusy expects.
int renameEntry(const NativePath &from, const NativePath &to);

// Removes the file `path`; 0, or -1 with errno as retriedWhileBusy expects.
int removeFile(const NativePath &path);
// Removes the empty directory `path`; 0, or -1 with errno.
int removeDirectory(const NativePath &path);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lock that the file server decides, for a score file that several
// computers share (a class directory on an SMB, NFS or SSHFS share).
//
// flock is kept by the kernel of the computer that asks for it: on sshfs,
// smbnetfs, NFS mounted "nolock" or CIFS with "nobrl" two computers both
// "hold" it, and their saves then write over each other's tables. Nor is the
// exclusive creation of a file (O_CREAT | O_EXCL) enough: smbnetfs lets two
// clients that make the same file at the same moment both succeed (measured:
// 8 of 60 such races). What every server we know decides for all its clients
// in one step is a rename of a directory onto a name where a directory that
// is not empty stands: only one of several clients wins it (0 of 60 races).
// So the lock is the directory "zurmspiele.ini.holder" beside the score file.
// A holder prepares it under a name of its own, "zurmspiele.ini.tmp-<tag>",
// with two files inside, and renames it into place:
// - "holder" names the holder (computer, boot, process namespace, process,
//   the process's start, the tag), so that waiters can judge it;
// - "nonce-<tag>" is the holder's own mark: nobody else ever makes a file of
//   that name, so asking whether it is still there tells the holder, without
//   any doubt about whose file it sees, whether it still holds the lock, and
//   finding it in what it renamed away when letting go tells it that what
//   it let go was its own lock.
// The lock never stands without its holder's name, even for a moment.
//
// Why not Debian's liblockfile: its NFS-safe way makes a unique file and
// links it to the lock's name, and SMB shares through smbnetfs refuse hard
// links. Why not fcntl locks: they are as local as flock on these clients.
//
// A holder can die or hang (a killed game, Ctrl-Z, a computer that froze)
// and leave its lock behind. A waiter breaks such a lock:
// - at once, when the holder ran on this very computer (same host name, boot
//   and process namespace: a process number means another process, or none,
//   in another namespace, as apps under Flatpak have) and that process is gone;
// - otherwise when the lock has not changed for `staleAfter`, as measured by
//   the waiter's own clock (the computers' clocks need not agree). A save
//   holds the lock for milliseconds, so a lock that stays for ten seconds
//   belongs to a holder that no longer works.
// Breaking renames the lock away in one step, so that of several waiters only
// one breaks it, and then fences the broken holder: its new file,
// "zurmspiele.ini.tmp-<tag>", is removed, so that a holder that wakes up
// after its lock was broken cannot put it in place. A holder asks whether its
// mark is still there as the last thing before it renames its new file over
// the score file; a holder that stalls after that question finds its new file
// gone, and its rename fails. So no save is told "saved" whose rename could
// still land after another save has read the file. The fence cannot reach a
// new file that is not there yet when the lock is broken (its holder stalled
// while it read the score file, say), nor one that a server refuses to
// remove while it is open (Windows' rules; Samba through smbnetfs removed
// it); those holders have not asked their question yet, and the answer will
// be no.
//
// The lock protects the merge, and the merge protects the entries: under it a
// save reads the file as it is and changes only its own table's ranks.

#include "scorefile/ownfile.h"

#include <QByteArray>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

// Watches the lock of a score file, to tell when it is stale: its holder ran
// on this computer and is gone, or the lock has not changed for `staleAfter`
// since the watch began. One watch serves a save's whole wait, the local
// queue's and the file server's, so that a silent holder is judged on one
// clock.
class HolderWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds DefaultStaleAfter{10000};

    // Watches the lock of the score file `scorePath`.
    explicit HolderWatch(const NativePath &scorePath, std::chrono::milliseconds staleAfter = DefaultStaleAfter);

    // Looks at the lock again; true when there is one and it is stale.
    bool holderIsStale();
    // Whether there was a lock at the last look.
    bool sawHolder() const { return seen_.has_value(); }
    // Whether the lock is still the one judged at the last look.
    bool stillSeen() const;
    // Whether the holder of the last look ran on this computer and is gone.
    bool holderIsGone() const { return gone_; }
    // Whether a save that has waited this long for the local queue may go on
    // without it: its holder (a copy of this computer, or an older copy that
    // takes only that lock) is as silent as a stale lock, or the lock it waits
    // for went stale.
    bool mayLeaveTheQueue();
    // The computer that holds the lock, as the last look read it; empty when
    // it could not tell.
    QByteArray holderHost() const;
    std::chrono::milliseconds staleAfter() const { return staleAfter_; }

    const NativePath &lockPath() const { return lockPath_; }

private:
    // The lock as one look finds it: what stands at the path, and what its
    // holder's file says.
    struct Look {
        FileIdentity identity;
        QByteArray content;
        bool operator==(const Look &) const = default;
    };
    std::optional<Look> look() const;

    NativePath lockPath_;
    std::chrono::milliseconds staleAfter_;
    Clock::time_point began_;
    std::optional<Look> seen_;
    Clock::time_point seenSince_;
    bool gone_ = false;
};

// A lock made ready under a name of its own, to be renamed into place: the
// directory "zurmspiele.ini.tmp-<tag>" with its holder's name and mark. Over
// a file server every file made is a round trip, so a list that is going to
// be saved makes it while it stands open, and the save ("Schließen") pays
// only for the rename. Removed when it goes unused.
class PreparedLock {
public:
    // Makes it beside the score file `scorePath`, with `permissions`; throws
    // FileRefused.
    PreparedLock(const NativePath &scorePath, Permissions permissions);
    PreparedLock(PreparedLock &&other) noexcept;
    PreparedLock &operator=(PreparedLock &&) = delete;
    ~PreparedLock();

    const NativePath &path() const { return path_; }
    const QByteArray &tag() const { return tag_; }
    const QByteArray &token() const { return token_; }
    // Makes it again after it went missing (a save that looked for what
    // killed games left may have taken it for such a thing).
    void remake();
    // It was renamed into place: nothing is left to remove.
    void taken() { path_.clear(); }

private:
    void make();
    void remove();

    NativePath path_;
    QByteArray tag_;
    QByteArray token_;
    Permissions permissions_;
};

class ServerLock {
public:
    using Clock = HolderWatch::Clock;
    static constexpr std::chrono::milliseconds DefaultStaleAfter = HolderWatch::DefaultStaleAfter;

    // Takes the lock of the score file `scorePath` by renaming `prepared`
    // into place, or one made here when there is none, waiting until
    // `deadline` at most, and then throws LockHeld. The lock's files are
    // made with `permissions` (a class directory's group must be able to
    // read who holds it, and break it).
    ServerLock(const NativePath &scorePath, HolderWatch &watch, Clock::time_point deadline,
               Permissions permissions = 0644, std::optional<PreparedLock> prepared = std::nullopt);
    ServerLock(const ServerLock &) = delete;
    ServerLock &operator=(const ServerLock &) = delete;
    // Lets the lock go, as release() does, unless that was done, and clears
    // away what is left of it.
    ~ServerLock();

    // Lets the lock go when it is still ours, and touches nothing of a lock
    // that another copy broke and took: the lock is renamed away in one step.
    // What is left of it stands under the name returned, for the caller to
    // clear away later (clearReleasedLock), when nobody waits for it.
    std::optional<NativePath> release();

    // Whether the lock is still ours, asked of the file server.
    bool stillHeld() const;

    // Whether a stale holder's lock was broken to take this one: a holder that
    // died in a save may have left its new file behind as well.
    bool brokeAHolder() const { return brokeAHolder_; }

    // This holder's tag: its mark in the lock, and the name of its new file
    // (temporaryBeside(scorePath, tag())), which a waiter that breaks the lock
    // removes.
    const QByteArray &tag() const { return prepared_.tag(); }
    // What this holder writes into the lock's "holder" file.
    const QByteArray &token() const { return prepared_.token(); }

    // How long a copy that queued behind another copy of this computer lets
    // the other computers try first, once its turn has come: the local lock
    // wakes it the moment the copy before it let go, while the other
    // computers look for the lock only every few milliseconds.
    static constexpr std::chrono::milliseconds HandOverPause{25};

private:
    // Breaks the stale lock that `watch` judged; false when another waiter or
    // its holder was quicker.
    bool breakLock(HolderWatch &watch);

    NativePath scorePath_;
    NativePath lockPath_;
    PreparedLock prepared_;
    bool held_ = false;
    // The lock was found broken: letting it go must touch nothing.
    mutable bool lost_ = false;
    bool brokeAHolder_ = false;
};

// Clears away a lock that release() renamed to `released`.
void clearReleasedLock(const NativePath &released);

// The lock stayed taken until the save's deadline. What the message tells the
// player: which computer holds it, when that could be read.
class LockHeld : public FileRefused {
public:
    LockHeld(const std::string &what, QByteArray host) : FileRefused(what, EBUSY), host_(std::move(host)) {}
    const QByteArray &host() const { return host_; }

private:
    QByteArray host_;
};

// The name of a lock's file that names its holder, and of its holder's mark.
NativePath holderFileOf(const NativePath &lockPath);
NativePath markOf(const NativePath &lockPath, QByteArrayView tag);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lock that the file server decides, for a score file that several
// computers share (a class directory on an SMB, NFS or SSHFS share).
//
// flock is kept by the kernel of the computer that asks for it: on sshfs,
// smbnetfs, NFS mounted "nolock" or CIFS with "nobrl" two computers both
// "hold" it, and their saves then write over each other's tables. What every
// such server does decide for all its clients is the exclusive creation of a
// file (O_CREAT | O_EXCL), so that is this lock: the file
// "zurmspiele.ini.holder" beside the score file, made exclusively, naming its
// holder (host, boot, process, the process's start, a random nonce), and
// removed when the save is over.
//
// Why not Debian's liblockfile: its NFS-safe way makes a unique file and
// links it to the lock's name, and SMB shares through smbnetfs refuse hard
// links. Why not fcntl locks: they are as local as flock on these clients.
//
// A holder can die or hang (a killed game, Ctrl-Z, a computer that froze)
// and leave its file behind. A waiter breaks such a lock:
// - at once, when the holder ran on this very computer (same host name and
//   boot) and that process is gone;
// - otherwise when the file has not changed for `staleAfter`, as measured by
//   the waiter's own clock (the computers' clocks need not agree), and still
//   holds what it held when the waiter first saw it (sshfs may show a file's
//   status as it was up to 20 seconds ago, but reads its content anew). A save
//   holds the lock for milliseconds, so a file that stays for ten seconds
//   belongs to a holder that no longer works.
// A holder that wakes up after its lock was broken must not write: it asks
// `stillHeld()` just before it puts its new file in place, and fails the save
// (the player's entry stays for another try) when the file is no longer its
// own. Between that question and the rename a few microseconds remain in
// which a lock broken at exactly that moment would let two saves through;
// breaking needs ten seconds of a silent holder first, so this is accepted.
//
// The lock protects the merge, and the merge protects the entries: under it a
// save reads the file as it is and changes only its own table's ranks.

#include "scorefile/ownfile.h"

#include <QByteArray>
#include <chrono>
#include <optional>

// Watches the lock file `path` of another holder, to tell when it is stale:
// its holder ran on this computer and is gone, or the file has not changed
// for `staleAfter` since the watch began.
class HolderWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds DefaultStaleAfter{10000};

    HolderWatch(NativePath path, std::chrono::milliseconds staleAfter = DefaultStaleAfter);

    // Looks at the file again; true when there is one and it is stale.
    bool holderIsStale();
    // Whether there was a file at the last look.
    bool sawHolder() const { return seen_.has_value(); }
    // Whether the file is still the one judged stale at the last look.
    bool stillSeen() const;

private:
    NativePath path_;
    std::chrono::milliseconds staleAfter_;
    // The content is read when the status changes, and otherwise this often
    // at most: each read holds the file open for a moment.
    static constexpr std::chrono::milliseconds ReadEvery{20};
    std::optional<FileIdentity> seen_;
    QByteArray seenContent_;
    Clock::time_point seenSince_;
    Clock::time_point readAt_;
};

class ServerLock {
public:
    using Clock = HolderWatch::Clock;
    static constexpr std::chrono::milliseconds DefaultStaleAfter = HolderWatch::DefaultStaleAfter;

    // Takes the lock file `path`, waiting until `deadline` at most, and then
    // throws FileRefused. The file is made with `permissions` (a class
    // directory's group must be able to read who holds it).
    ServerLock(NativePath path, Clock::time_point deadline, Permissions permissions = 0644,
               std::chrono::milliseconds staleAfter = DefaultStaleAfter);
    ServerLock(const ServerLock &) = delete;
    ServerLock &operator=(const ServerLock &) = delete;
    // Removes the file when it is still ours.
    ~ServerLock();

    // Whether the file at the path is still the one this lock made.
    bool stillHeld() const;

    // Whether a stale holder's file was removed to take the lock: a holder
    // that died in a save may have left its new file behind as well.
    bool brokeAHolder() const { return brokeAHolder_; }

    // What a holder of this process writes into the file.
    const QByteArray &token() const { return token_; }

    // How long a copy that queued behind another copy of this computer lets
    // the other computers try first, once its turn has come: the local lock
    // wakes it the moment the copy before it let go, while the other
    // computers look for the file only every few milliseconds.
    static constexpr std::chrono::milliseconds HandOverPause{25};

private:
    NativePath path_;
    QByteArray token_;
    // What the last look of stillHeld() found.
    mutable bool confirmed_ = false;
    bool brokeAHolder_ = false;
};

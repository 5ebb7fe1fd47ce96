// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/serverlock.h"

#include "scorefile/holder.h"

#include <QByteArrayList>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace {

const QLoggingCategory &lockLog()
{
    static const QLoggingCategory category("zalvento.scorefile");
    return category;
}

// Errors that a file server's client gives for a moment and not the next
// time: a handle that went old on an NFS server (ESTALE), a file another
// client has open (EBUSY), and smbnetfs's answer while it reconnects to the
// server, which it does now and then under many clients (EIO, measured).
bool passes(int error)
{
    return error == ESTALE || error == EBUSY || error == EIO;
}

bool isTag(QByteArrayView text)
{
    return text.size() == 16
           && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A directory of the lock gets the rights its files get, and the right to
// enter it wherever a file may be read.
Permissions directoryPermissions(Permissions files)
{
    return files | ((files & 0444) >> 2);
}

// What the thing at `lockPath`, of the given kind, says about its holder. A
// lock of an older copy of the game is a plain file that names its holder.
QByteArray holderText(const NativePath &lockPath, EntryKind kind)
{
    switch (kind) {
    case EntryKind::Directory:
        return smallFileContent(holderFileOf(lockPath)).value_or(QByteArray());
    case EntryKind::File:
        return smallFileContent(lockPath).value_or(QByteArray());
    case EntryKind::Other:
    case EntryKind::Missing:
        break;
    }
    return {};
}

} // namespace

NativePath holderFileOf(const NativePath &lockPath)
{
    return appended(lockPath, QLatin1StringView("/holder"));
}

NativePath markOf(const NativePath &lockPath, QByteArrayView tag)
{
    return appended(lockPath, QLatin1StringView("/nonce-" + tag.toByteArray()));
}

HolderLines holderLines(const QByteArray &content)
{
    HolderLines holder;
    for (const QByteArray &line : content.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.first(equals);
        const QByteArray value = line.sliced(equals + 1);
        if (key == "host")
            holder.host = value;
        else if (key == "boot")
            holder.boot = value;
        else if (key == "pidns")
            holder.pidns = value;
        else if (key == "pid")
            holder.pid = value;
        else if (key == "start")
            holder.start = value;
        else if (key == "nonce")
            holder.nonce = value;
    }
    return holder;
}

HolderWatch::HolderWatch(const NativePath &scorePath, std::chrono::milliseconds staleAfter)
    : lockPath_(appended(scorePath, QLatin1StringView(".holder"))), staleAfter_(staleAfter), began_(Clock::now()),
      seenSince_(began_)
{
}

std::optional<HolderWatch::Look> HolderWatch::look() const
{
    const std::optional<FileIdentity> identity = identityOf(lockPath_);
    if (!identity)
        return std::nullopt;
    // Our lock is a directory, an older copy's a plain file; a link is read
    // through neither.
    return Look{*identity, holderText(lockPath_, entryKind(lockPath_))};
}

bool HolderWatch::holderIsStale()
{
    std::optional<Look> current = look();
    const Clock::time_point now = Clock::now();
    if (current != seen_) {
        seen_ = std::move(current);
        seenSince_ = now;
    }
    gone_ = seen_ && holderIsGoneFromHere(seen_->content);
    return seen_ && (gone_ || now - seenSince_ >= staleAfter_);
}

bool HolderWatch::stillSeen() const
{
    return seen_ && look() == seen_;
}

bool HolderWatch::mayLeaveTheQueue()
{
    return holderIsStale() || Clock::now() - began_ >= staleAfter_;
}

QByteArray HolderWatch::holderHost() const
{
    return seen_ ? holderLines(seen_->content).host : QByteArray();
}

PreparedLock::PreparedLock(const NativePath &scorePath, Permissions permissions)
    : tag_(randomTag()), permissions_(permissions)
{
    path_ = temporaryBeside(scorePath, tag_);
    // The tag has a fixed width too: every holder file of one computer has
    // the same size.
    token_ = thisHolder() + "nonce=" + tag_ + '\n';
    make();
}

PreparedLock::PreparedLock(PreparedLock &&other) noexcept
    : path_(std::exchange(other.path_, NativePath())), tag_(std::move(other.tag_)), token_(std::move(other.token_)),
      permissions_(other.permissions_)
{
}

PreparedLock::~PreparedLock()
{
    if (path_.size() != 0)
        remove();
}

void PreparedLock::make()
{
    for (int attempt = 1;; ++attempt) {
        try {
            makeDirectory(path_, directoryPermissions(permissions_));
        } catch (const FileRefused &refused) {
            if (!passes(refused.systemError()) || attempt == 5) {
                path_ = NativePath();
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
            continue;
        }
        try {
            if (!createExclusively(holderFileOf(path_), token_, permissions_)
                || !createExclusively(markOf(path_, tag_), {}, permissions_)) {
                errno = EEXIST;
                failWithErrno("create", path_);
            }
            return;
        } catch (const FileRefused &refused) {
            remove();
            // A save that looked for what killed games left may have taken
            // the directory for one, just after it was made.
            if ((!passes(refused.systemError()) && refused.systemError() != ENOENT) || attempt == 5) {
                path_ = NativePath();
                throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        }
    }
}

void PreparedLock::remake()
{
    make();
}

void PreparedLock::remove()
{
    removeFile(markOf(path_, tag_));
    removeFile(holderFileOf(path_));
    removeDirectory(path_);
}

ServerLock::ServerLock(const NativePath &scorePath, HolderWatch &watch, Clock::time_point deadline,
                       Permissions permissions, std::optional<PreparedLock> prepared)
    : scorePath_(scorePath), lockPath_(appended(scorePath, QLatin1StringView(".holder"))),
      prepared_(prepared ? std::move(*prepared) : PreparedLock(scorePath, permissions))
{
    auto pause = std::chrono::milliseconds(1);
    int unexplained = 0;
    for (;;) {
        if (renameEntry(prepared_.path(), lockPath_) == 0) {
            prepared_.taken();
            held_ = true;
            return;
        }
        const int error = errno;
        if (error == ENOENT && entryKind(prepared_.path()) == EntryKind::Missing) {
            // A save that broke a dead holder's lock cleared away what it
            // took for leftovers; this one is made again.
            prepared_.remake();
            continue;
        }
        // With a lock in its place the rename fails, each server with an
        // error of its own (ENOTEMPTY, EEXIST, EPERM from smbnetfs, ...).
        // Without one, the lock went just now, or the server failed: only
        // an error that does not say so costs a look.
        const bool taken = error == ENOTEMPTY || error == EEXIST;
        if (!taken && entryKind(lockPath_) == EntryKind::Missing) {
            if (!passes(error) && ++unexplained == 5) {
                errno = error;
                failWithErrno("rename", lockPath_);
            }
            continue;
        }
        unexplained = 0;
        // A lock is broken only while it still holds what was judged: a
        // holder that let go and a new one that came in the meantime keep
        // theirs.
        if (watch.holderIsStale() && watch.stillSeen()) {
            if (breakLock(watch))
                continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            throw LockHeld("lock held too long by another process: " + displayPath(lockPath_).toStdString(),
                           watch.holderHost());
        if (!watch.sawHolder())
            continue; // let go just now: try again at once
        // Waiters look again after a pause that grows up to 20 ms, drawn at
        // random so that they do not come back in step.
        const auto jitter = std::chrono::microseconds(QRandomGenerator::global()->bounded(1000));
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) + 1ms;
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(pause + jitter, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

bool ServerLock::breakLock(HolderWatch &watch)
{
    const NativePath taken = temporaryBeside(scorePath_, randomTag());
    if (retriedWhileBusy([&] {
            if (watch.stillSeen())
                return renameEntry(lockPath_, taken);
            errno = ENOENT;
            return -1;
        })
        != 0) {
        if (errno == ENOENT)
            return false; // let go, or taken by another waiter: look again
        failWithErrno("break", lockPath_);
    }
    brokeAHolder_ = true;
    // What was taken may be another lock than the one judged, when its holder
    // let go and another took the lock between the look and the rename: that
    // holder is fenced all the same, and finds out when it next asks.
    const EntryKind kind = entryKind(taken);
    const QByteArray victim = holderLines(holderText(taken, kind)).nonce;
    qCWarning(lockLog, "%s: broke the lock of a holder that %s", qUtf8Printable(displayPath(lockPath_)),
              watch.holderIsGone() ? "is gone" : "has been silent too long");
    if (isTag(victim)) {
        // The fence: the broken holder's new file goes, so that its rename
        // fails if it wakes up. A server that refuses because the file is
        // still open (SMB) leaves it to the holder's question, which it has
        // not asked yet.
        retriedWhileBusy([&] { return removeFile(temporaryBeside(scorePath_, victim)); });
    }
    if (kind == EntryKind::Directory) {
        removeFile(holderFileOf(taken));
        if (isTag(victim))
            removeFile(markOf(taken, victim));
        removeDirectory(taken);
    } else {
        removeFile(taken);
    }
    return true;
}

std::optional<NativePath> ServerLock::release()
{
    if (!held_ || lost_)
        return std::nullopt;
    held_ = false;
    // The lock is let go by renaming it away in one step, and cleared away
    // later under its new name. Removing it where it stands would leave the
    // name in the state of a directory being deleted for as long as another
    // client looks at it, and a look then makes smbnetfs drop its connection
    // to the server and answer EIO to everything for seconds (measured: 800
    // failed steps in 12 s; none this way).
    const NativePath released = temporaryBeside(scorePath_, randomTag());
    if (retriedWhileBusy([&] {
            if (renameEntry(lockPath_, released) == 0)
                return 0;
            // A waiter's look holds the directory open for a moment.
            if (errno == EACCES || errno == EIO)
                errno = EBUSY;
            return -1;
        })
        != 0) {
        qCWarning(lockLog, "%s: the lock could not be let go: %s", qUtf8Printable(displayPath(lockPath_)),
                  std::strerror(errno));
        return std::nullopt;
    }
    // Our mark is ours alone: it tells whether what was renamed away was our
    // lock. A holder whose lock was broken while it stalled has taken the
    // next holder's: it is put back, and that holder at worst finds it gone
    // for a moment, fails its save and tries again. The mark is only looked
    // at here and goes with the rest when the lock is cleared away, later
    // after a prepared save: a look is the cheaper round trip (over smbnetfs
    // about 0.6 ms against 1 to 3 ms for a removal).
    if (!fileIsThere(markOf(released, prepared_.tag()))) {
        qCWarning(lockLog, "%s: the lock was broken while this save held it", qUtf8Printable(displayPath(lockPath_)));
        if (renameEntry(released, lockPath_) == 0)
            return std::nullopt;
        const QByteArray other = holderLines(holderText(released, EntryKind::Directory)).nonce;
        if (isTag(other))
            retriedWhileBusy([&] { return removeFile(temporaryBeside(scorePath_, other)); });
    }
    return released;
}

ServerLock::~ServerLock()
{
    if (const std::optional<NativePath> released = release())
        clearReleasedLock(*released);
}

void clearReleasedLock(const NativePath &released)
{
    // The mark is the one its holder file names: ours, or another holder's
    // when letting go took that holder's lock.
    const QByteArray tag = holderLines(holderText(released, EntryKind::Directory)).nonce;
    if (isTag(tag))
        removeFile(markOf(released, tag));
    removeFile(holderFileOf(released));
    removeDirectory(released);
}

bool ServerLock::stillHeld() const
{
    if (held_ && !lost_ && fileIsThere(markOf(lockPath_, prepared_.tag())))
        return true;
    lost_ = true;
    return false;
}

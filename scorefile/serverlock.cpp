// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/serverlock.h"

#include "scorefile/ownfile.h"

#include <QByteArrayList>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QByteArray firstLineOf(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(256).trimmed();
}

// When the process `pid` started, in clock ticks since the boot; empty when
// there is no such process.
QByteArray startOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command's name stands in parentheses and may hold blanks and
    // parentheses itself; the fields after its last ")" are plain. The start
    // is the 22nd field of the line, the 20th after the name.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QByteArrayList fields = line.sliced(nameEnd + 1).simplified().split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

QByteArray hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArrayLiteral("?");
    return QByteArray(name);
}

// Who holds a lock, as its file says.
struct Holder {
    QByteArray host, boot, pid, start, nonce;
};

Holder holderIn(const QByteArray &content)
{
    Holder holder;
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
        else if (key == "pid")
            holder.pid = value;
        else if (key == "start")
            holder.start = value;
        else if (key == "nonce")
            holder.nonce = value;
    }
    return holder;
}

// Whether the holder ran on this computer since its last boot and is gone:
// no such process, or one that started at another moment (its number was
// used again).
bool holderIsGoneFromHere(const Holder &holder, const QByteArray &host, const QByteArray &boot)
{
    // A file read while its holder was still writing it says nothing yet:
    // a cut-off process number could name a process that is gone.
    if (holder.nonce.size() != 16 || holder.host.isEmpty() || holder.host != host || holder.boot.isEmpty()
        || holder.boot != boot)
        return false;
    bool isNumber = false;
    const int pid = holder.pid.toInt(&isNumber);
    if (!isNumber || pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    return startOf(pid_t(pid)).rightJustified(20, '0') != holder.start;
}

// The content of the lock file: nothing when there is none.
std::optional<QByteArray> contentOf(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        // A link, or a thing we may not read, is somebody's lock all the same;
        // it is told apart by its error, and broken when it does not change.
        return QByteArray("unreadable: ") + std::strerror(errno);
    }
    const FileHandle handle(fd);
    QByteArray content(4096, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(fd, content.data() + filled, std::size_t(content.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    return content;
}

bool tryCreate(const QByteArray &path, const QByteArray &token, mode_t permissions)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // NFS answers ESTALE when the directory's handle went old on the
        // server; the next try looks it up afresh.
        // sshfs reports an existing file as EPERM: SFTP has no word for it.
        if (errno == EEXIST || errno == ESTALE || (errno == EPERM && contentOf(path)))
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
        writeAll(fd, token, path);
    } catch (...) {
        ::unlink(path.constData());
        throw;
    }
    return true;
}

} // namespace

HolderWatch::HolderWatch(QByteArray path, std::chrono::milliseconds staleAfter)
    : path_(std::move(path)), staleAfter_(staleAfter), host_(hostName()),
      boot_(firstLineOf("/proc/sys/kernel/random/boot_id")), seenSince_(Clock::now())
{
}

namespace {

std::optional<HolderWatch::Identity> identityOf(const QByteArray &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const timespec &time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; };
    return HolderWatch::Identity{status.st_dev, status.st_ino, status.st_size, nanoseconds(status.st_mtim),
                                 nanoseconds(status.st_ctim)};
}

} // namespace

bool HolderWatch::holderIsStale()
{
    const std::optional<Identity> identity = identityOf(path_);
    const Clock::time_point now = Clock::now();
    if (identity != seen_) {
        seen_ = identity;
        seenSince_ = now;
        // Read once per holder, for the name of its computer and process.
        seenContent_ = identity ? contentOf(path_).value_or(QByteArray()) : QByteArray();
        readAt_ = now;
    } else if (identity && now - readAt_ >= ReadEvery) {
        // sshfs may show a removed file's status, and even refuse to make a
        // new one in its place, until its cache is renewed; reading goes to
        // the server, and a read that finds no file renews the cache.
        readAt_ = now;
        const std::optional<QByteArray> content = contentOf(path_);
        if (!content) {
            seen_.reset();
            return false;
        }
        if (*content != seenContent_) {
            seenContent_ = *content;
            seenSince_ = now;
        }
    }
    if (!identity)
        return false;
    return now - seenSince_ >= staleAfter_ || holderIsGoneFromHere(holderIn(seenContent_), host_, boot_);
}

bool HolderWatch::stillSeen() const
{
    return seen_ && identityOf(path_) == seen_ && contentOf(path_) == seenContent_;
}

ServerLock::ServerLock(QByteArray path, Clock::time_point deadline, mode_t permissions,
                       std::chrono::milliseconds staleAfter)
    : path_(std::move(path))
{
    const pid_t pid = ::getpid();
    // The numbers have a fixed width, so that a holder's file has the same
    // size as the one before it from this computer: sshfs reads a file only
    // as far as the size it last saw.
    token_ = "host=" + hostName() + "\nboot=" + firstLineOf("/proc/sys/kernel/random/boot_id") + "\npid="
             + QByteArray::number(pid).rightJustified(10, '0') + "\nstart=" + startOf(pid).rightJustified(20, '0')
             + "\nnonce=" + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')
             + '\n';

    HolderWatch watch(path_, staleAfter);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (tryCreate(path_, token_, permissions))
            return;
        // A lock is broken only while it still holds what was judged: a holder
        // that let go and a new one that came in the meantime keep theirs.
        if (watch.holderIsStale() && watch.stillSeen()) {
            if (retriedWhileBusy([&] { return watch.stillSeen() ? ::unlink(path_.constData()) : 0; }) != 0
                && errno != ENOENT)
                failWithErrno("remove", path_);
            brokeAHolder_ = true;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            throw FileRefused("lock held too long by another process: " + path_.toStdString());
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

ServerLock::~ServerLock()
{
    // A try asks first whether the file is still ours: an SMB server may
    // remove it after it refused to, once the others let go of it, and a
    // blind second try would then remove the next holder's file. The first
    // try trusts the look just before the file was put in place, when that
    // found the lock ours: breaking it takes far longer than the rename.
    bool first = true;
    retriedWhileBusy([&] {
        if (!(std::exchange(first, false) && confirmed_) && !stillHeld())
            return 0;
        return ::unlink(path_.constData());
    });
}

bool ServerLock::stillHeld() const
{
    confirmed_ = contentOf(path_) == token_;
    return confirmed_;
}

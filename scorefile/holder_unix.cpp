// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/holder.h"

#include <QByteArrayList>
#include <QFile>
#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray firstLineOf(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readLine(256).trimmed();
}

// Read once: a waiter asks at every look.
const QByteArray &thisBoot()
{
    static const QByteArray boot = firstLineOf("/proc/sys/kernel/random/boot_id");
    return boot;
}

// The process namespace we run in: a process number means another process,
// or none, in another namespace (an app under Flatpak has one of its own).
// Empty when it cannot be told, and then no holder is judged by its number.
const QByteArray &thisProcessNamespace()
{
    static const QByteArray space = [] {
        struct stat status {};
        if (::stat("/proc/self/ns/pid", &status) != 0)
            return QByteArray();
        return QByteArray::number(quint64(status.st_ino)).rightJustified(20, '0');
    }();
    return space;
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

} // namespace

QByteArray thisHost()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArrayLiteral("?");
    return QByteArray(name);
}

QByteArray thisHolder()
{
    const pid_t pid = ::getpid();
    return "host=" + thisHost() + "\nboot=" + thisBoot() + "\npidns=" + thisProcessNamespace().rightJustified(20, '0')
           + "\npid=" + QByteArray::number(pid).rightJustified(10, '0') + "\nstart=" + startOf(pid).rightJustified(20, '0')
           + '\n';
}

bool holderIsGoneFromHere(const QByteArray &content)
{
    const HolderLines holder = holderLines(content);
    // A file read while its holder was still writing it says nothing yet:
    // a cut-off process number could name a process that is gone.
    if (holder.nonce.size() != 16 || holder.host.isEmpty() || holder.host != thisHost() || holder.boot.isEmpty()
        || holder.boot != thisBoot() || thisProcessNamespace().isEmpty() || holder.pidns != thisProcessNamespace())
        return false;
    bool isNumber = false;
    const int pid = holder.pid.toInt(&isNumber);
    if (!isNumber || pid <= 0)
        return false;
    // A live process of another user answers EPERM: it is there.
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    return startOf(pid_t(pid)).rightJustified(20, '0') != holder.start;
}

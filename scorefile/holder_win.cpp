// SPDX-License-Identifier: GPL-3.0-or-later
// Who holds the server's lock, on Windows: the computer by its name, the
// process by its number and its creation time. A process number is used
// again after its process ended, but never with the same creation time, which
// is a moment of the calendar, so the pair names one process across boots as
// well.
#include "scorefile/holder.h"

#include <QString>

#include <windows.h>

#include <string>

namespace {

// The creation time of `process`, in 100 ns units since 1601, as 20 digits;
// empty when it cannot be asked.
QByteArray creationOf(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return {};
    const quint64 time = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return QByteArray::number(time).rightJustified(20, '0');
}

// The last boot, to the minute, in minutes since 1601: what tells two boots
// of the computer apart in the holder file. The boot is told from the
// current time less the time since the boot, which moves by a few
// milliseconds between two askings; the process's creation time is what the
// rules rely on.
QByteArray bootMinute()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const quint64 sinceEpoch = (quint64(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const quint64 boot = sinceEpoch / 10000 - GetTickCount64();
    return QByteArray::number(boot / 60000).rightJustified(12, '0');
}

} // namespace

QByteArray thisHost()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length))
        return QByteArrayLiteral("?");
    return QString::fromWCharArray(name, int(length)).toUtf8();
}

QByteArray thisHolder()
{
    // Process numbers are the whole computer's on Windows, in every session:
    // no namespace to name.
    return "host=" + thisHost() + "\nboot=" + bootMinute() + "\npidns=\npid="
           + QByteArray::number(quint64(GetCurrentProcessId())).rightJustified(10, '0')
           + "\nstart=" + creationOf(GetCurrentProcess()) + '\n';
}

bool holderIsGoneFromHere(const QByteArray &content)
{
    const HolderLines holder = holderLines(content);
    // A file read while its holder was still writing it says nothing yet:
    // a cut-off process number could name a process that is gone. A boot
    // that reads differently (a minute's boundary crossed between two
    // askings) only leaves the holder to be judged by its silence.
    if (holder.nonce.size() != 16 || holder.host.isEmpty() || holder.host != thisHost() || holder.boot.isEmpty()
        || holder.boot != bootMinute() || !holder.pidns.isEmpty() || holder.start.size() != 20)
        return false;
    bool isNumber = false;
    const qulonglong pid = holder.pid.toULongLong(&isNumber);
    if (!isNumber || pid == 0 || pid > 0xFFFFFFFFu)
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        // No such process; a process that we may not ask about (another
        // user's) is there.
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD exitCode = 0;
    const bool ended = GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
    const QByteArray start = creationOf(process);
    CloseHandle(process);
    // An ended process whose object others still hold open is gone as well.
    return ended || (!start.isEmpty() && start != holder.start);
}

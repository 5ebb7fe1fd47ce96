// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Figures of this process from /proc/self/status.

#include <QByteArray>
#include <QFile>

namespace bench {

// The value of a field such as "VmRSS" or "VmHWM" in KiB; 0 when /proc is not
// there.
inline long long statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = field + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace bench

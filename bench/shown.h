// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end point of a start-up run: the window's first frame is out. The start-up
// programs report it on standard output as one line
//   shown <CLOCK_MONOTONIC in ns> <peak resident memory so far in KiB>
// and quit, so the run that launched them can take the time from the moment
// it started the process, on the same clock.

#include "procstatus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace bench {

// Watches the window for its first paint. The report waits in the event queue
// until the paint of the whole window, its children included, has run and
// been put on the screen.
class QuitWhenShown : public QObject {
public:
    explicit QuitWhenShown(QWidget &window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    std::printf("shown %lld %lld\n", now.tv_sec * 1'000'000'000LL + now.tv_nsec,
                                statusKiB("VmHWM"));
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

} // namespace bench

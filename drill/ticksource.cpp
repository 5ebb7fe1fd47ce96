// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/ticksource.h"

TimerTicks::TimerTicks()
{
    timer_.setInterval(1000);
    // A coarse timer may fire up to 5 % early; the stopwatch's seconds follow
    // the ticks.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onTick_)
            onTick_();
    });
}

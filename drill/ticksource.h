// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-second tick of a game, handed in like the clock, so that a test
// gives the ticks itself instead of waiting for them.

#include <QTimer>
#include <functional>

class TickSource {
public:
    virtual ~TickSource() = default;
    // `onTick` runs at every tick while the source is active; an empty one
    // lets the ticks pass unheard.
    virtual void setOnTick(std::function<void()> onTick) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Ticks once a second on the user-interface thread.
class TimerTicks final : public TickSource {
public:
    TimerTicks();

    void setOnTick(std::function<void()> onTick) override { onTick_ = std::move(onTick); }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

    const QTimer &timer() const { return timer_; }

private:
    QTimer timer_;
    std::function<void()> onTick_;
};

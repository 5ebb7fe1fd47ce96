// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A tick source that ticks only when its user says so.

#include "drill/ticksource.h"

#include <utility>

class HandTicks final : public TickSource {
public:
    void setOnTick(std::function<void()> onTick) override { onTick_ = std::move(onTick); }
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    // One tick, heard only while the source is active, as a timer's.
    void tick()
    {
        if (active_ && onTick_)
            onTick_();
    }

private:
    bool active_ = false;
    std::function<void()> onTick_;
};

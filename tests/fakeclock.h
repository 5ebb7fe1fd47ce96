// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clock that moves only when its user moves it.

#include "drill/clock.h"

#include <chrono>

class FakeClock : public Clock {
public:
    std::chrono::milliseconds current{1'000'000};
    std::chrono::milliseconds now() override { return current; }
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/clock.h"

std::chrono::milliseconds SystemClock::now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void SystemRandom::randomize()
{
    state_ = static_cast<unsigned long long>(
        std::chrono::system_clock::now().time_since_epoch().count());
}

int SystemRandom::random(int n)
{
    // A 64-bit linear congruential step; the high bits, scaled to [0, n).
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const unsigned long long high = state_ >> 32;
    return static_cast<int>((high * static_cast<unsigned long long>(n)) >> 32);
}

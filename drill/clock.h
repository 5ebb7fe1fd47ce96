// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drill's sources of time and chance, handed in so that a test can script
// the passing of time and every draw.

#include <chrono>

class Clock {
public:
    virtual ~Clock() = default;
    // A steadily increasing time; only differences between two readings count.
    virtual std::chrono::milliseconds now() = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Seeds the generator from the clock.
    virtual void randomize() = 0;
    // A uniform integer in [0, n), for n of at least 1.
    virtual int random(int n) = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::milliseconds now() override;
};

class SystemRandom final : public RandomSource {
public:
    void randomize() override;
    int random(int n) override;

private:
    unsigned long long state_ = 0x853c49e6748fea9bULL;
};

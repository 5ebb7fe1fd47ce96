// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Random sources whose draws are known in advance.

#include "drill/clock.h"

#include <deque>
#include <stdexcept>
#include <vector>

// Hands out the draws a test has scripted, and records the range of each.
class ScriptedRandom : public RandomSource {
public:
    std::deque<int> draws;
    std::vector<int> ranges;
    int seeded = 0;

    void randomize() override { ++seeded; }
    int random(int n) override
    {
        ranges.push_back(n);
        if (draws.empty())
            throw std::logic_error("no draw scripted");
        const int value = draws.front();
        draws.pop_front();
        if (value < 0 || value >= n)
            throw std::logic_error("scripted draw outside [0, n)");
        return value;
    }
};

// Draws 0 for every operand of an equal-bounds range, and `operation` for the
// random operator, so that every problem is known in advance.
class FixedRandom : public RandomSource {
public:
    int operation = 0;
    void randomize() override {}
    int random(int n) override { return n == 4 ? operation : 0; }
};

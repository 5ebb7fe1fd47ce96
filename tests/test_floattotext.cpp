// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/bestliste.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

struct FloatCase {
    double value;
    int width, decimals;
    const char *text;
};

void PrintTo(const FloatCase &c, std::ostream *os)
{
    *os << c.value << " width " << c.width << " decimals " << c.decimals;
}

class FloatToTextTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatToTextTest, FormatsAsTheScoreTablesExpect)
{
    const FloatCase &c = GetParam();
    EXPECT_EQ(FloatToText(c.value, c.width, c.decimals), QString::fromLatin1(c.text))
        << c.value << " width " << c.width << " decimals " << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToTextTest,
    ::testing::Values(
        // Whole numbers, as the table name uses them.
        FloatCase{20, 1, 0, "20"}, FloatCase{0, 1, 0, "0"}, FloatCase{100, 1, 0, "100"},
        FloatCase{-7, 1, 0, "-7"},
        // Without decimals nothing is trimmed, also not the zeros of 100.
        FloatCase{100, 5, 0, "  100"},
        // Halves go away from zero, with a carry into a new digit.
        FloatCase{0.5, 1, 0, "1"}, FloatCase{2.5, 1, 0, "3"}, FloatCase{-2.5, 1, 0, "-3"},
        FloatCase{9.5, 1, 0, "10"}, FloatCase{-9.5, 1, 0, "-10"}, FloatCase{0.125, 1, 2, "0.13"},
        // 2.675 is stored just below the half, so it rounds down.
        FloatCase{2.675, 1, 2, "2.67"},
        // A negative value that rounds to zero is "-0", which becomes "0".
        FloatCase{-0.4, 1, 0, "0"}, FloatCase{-0.004, 1, 2, "0"}, FloatCase{-0.0, 1, 0, "0"},
        // With decimals, trailing zeros and then the point go.
        FloatCase{1.5, 1, 2, "1.5"}, FloatCase{1.0, 1, 2, "1"}, FloatCase{10.0, 1, 2, "10"},
        FloatCase{0.0, 1, 3, "0"},
        // Padding comes first, trimming after it.
        FloatCase{1.5, 6, 2, "  1.5"}, FloatCase{20, 4, 0, "  20"}));

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/problemgenerator.h"
#include "fakerandom.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using ::PrintTo;

// One call of drawProblem: bounds and operation code in, the draws the scripted source hands out,
// and what must come back.
struct DrawCase {
    const char *name;
    int lower, upper, operation;
    // Each random(n) returns the next of these; an operand is the lower bound plus its draw, so
    // draw 3 with bounds 1..20 gives 4.
    std::deque<int> draws;
    const char16_t *text;
    std::optional<qint32> solution;
    // One operand range is upper - lower + 1 values: 20 for bounds 1..20, 21 for 0..20, 1 for
    // equal bounds, none asked when the lower bound is above the upper.
    std::vector<int> ranges; // the n of each random(n), in order
};

class DrawProblemTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawProblemTest, ShowsTheProblemAndItsResult)
{
    const DrawCase &c = GetParam();
    ScriptedRandom random;
    // The draws are taken from the front, so their order matches the order of the generator's
    // calls.
    random.draws = c.draws;

    const Problem p = drawProblem(c.lower, c.upper, c.operation, random);

    EXPECT_EQ(p.text(), QString::fromUtf16(c.text));
    EXPECT_EQ(p.solution, c.solution);
    // The order is checked as well, so for operation 4 the operator's random(4) must come after
    // both operand draws.
    EXPECT_EQ(random.ranges, c.ranges);
    // A left-over draw means the generator asked for fewer values than the case expects.
    EXPECT_TRUE(random.draws.empty()) << "draws left over";
}

// Division shows the product as dividend so the result is whole: draws 7 and 3 on 0..20 give "21 :
// 3" and 7. A zero divisor is drawn again, so {7, 0, 0, 3} costs four random(21) calls.
INSTANTIATE_TEST_SUITE_P(
    Operations, DrawProblemTest,
    ::testing::Values(
        DrawCase{"Addition", 1, 20, 0, {3, 6}, u"4 + 7", 11, {20, 20}},
        DrawCase{"SubtraktionKeepsLargerFirst", 1, 20, 1, {9, 2}, u"10 - 3", 7, {20, 20}},
        DrawCase{"SubtraktionSwapsLargerSecondDraw", 1, 20, 1, {2, 9}, u"10 - 3", 7, {20, 20}},
        DrawCase{"SubtraktionEqualOperands", 1, 20, 1, {4, 4}, u"5 - 5", 0, {20, 20}},
        DrawCase{"MultiplikationUsesTimesSign", 1, 20, 2, {11, 6}, u"12 \u00D7 7", 84, {20, 20}},
        DrawCase{"DivisionShowsProductAsDividend", 0, 20, 3, {7, 3}, u"21 : 3", 7, {21, 21}},
        DrawCase{"DivisionOfZero", 0, 20, 3, {0, 5}, u"0 : 5", 0, {21, 21}},
        DrawCase{"DivisionRedrawsZeroDivisor", 0, 20, 3, {7, 0, 0, 3}, u"21 : 3", 7, {21, 21, 21, 21}},
        DrawCase{"RandomOperatorDrawnAfterOperands", 1, 20, 4, {3, 6, 2}, u"4 \u00D7 7", 28, {20, 20, 4}},
        DrawCase{"RandomOperatorDivision", 0, 20, 4, {7, 3, 3}, u"21 : 3", 7, {21, 21, 4}},
        DrawCase{"LargestProduct", 0, 100, 2, {100, 100}, u"100 \u00D7 100", 10000, {101, 101}},
        DrawCase{"LargestDividend", 0, 100, 3, {100, 100}, u"10000 : 100", 100, {101, 101}},
        DrawCase{"EqualBoundsAddition", 7, 7, 0, {0, 0}, u"7 + 7", 14, {1, 1}},
        DrawCase{"EqualBoundsSubtraktion", 7, 7, 1, {0, 0}, u"7 - 7", 0, {1, 1}},
        DrawCase{"EqualBoundsMultiplikation", 7, 7, 2, {0, 0}, u"7 \u00D7 7", 49, {1, 1}},
        DrawCase{"EqualBoundsDivision", 7, 7, 3, {0, 0}, u"49 : 7", 7, {1, 1}},
        // A lower bound above the upper one is an empty range: no draw is
        // made, both operands are the lower bound, and text and result agree.
        DrawCase{"InvertedBoundsAddition", 9, 3, 0, {}, u"9 + 9", 18, {}},
        DrawCase{"InvertedBoundsSubtraktion", 9, 3, 1, {}, u"9 - 9", 0, {}},
        DrawCase{"InvertedBoundsMultiplikation", 99, 1, 2, {}, u"99 \u00D7 99", 9801, {}},
        DrawCase{"InvertedBoundsDivision", 9, 3, 3, {}, u"81 : 9", 9, {}},
        DrawCase{"InvertedBoundsRandomOperator", 9, 3, 4, {1}, u"9 - 9", 0, {4}},
        DrawCase{"NoOperationKeepsResult", 1, 20, -1, {3, 6}, u"4 ? 7", std::nullopt, {20, 20}}),
    CaseName);

class SystemRandomTest : public ::testing::TestWithParam<int> {};

// The ranges the generator asks for: one value, the four operators, and the
// operands of the smallest and the largest bounds.
TEST_P(SystemRandomTest, DrawsEveryValueOfZeroToNMinusOneAndNoOther)
{
    const int n = GetParam();
    SystemRandom random;
    random.randomize();
    std::vector<int> seen(std::size_t(n), 0);
    // With 200 * n draws each value is expected about 200 times, so a value never seen points to a
    // range that misses it rather than to chance.
    for (int i = 0; i < 200 * n; ++i) {
        const int value = random.random(n);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, n);
        ++seen[std::size_t(value)];
    }
    for (int value = 0; value < n; ++value)
        EXPECT_GT(seen[std::size_t(value)], 0) << value << " never drawn";
}

// 1 is the single value of equal bounds, 4 the choice of operator, and 21 and 101 the operand
// ranges of 0..20 and 0..100.
INSTANTIATE_TEST_SUITE_P(Ranges, SystemRandomTest, ::testing::Values(1, 4, 21, 101));

} // namespace

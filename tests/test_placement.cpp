// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/placement.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using ::PrintTo;

// The high-score list's frame: its 451 x 443 inside, a 1-pixel border and a
// caption bar.
const QSize ListFrame(453, 467);
const QPoint ListOffset(561, 4);

struct InsideCase {
    const char *name;
    QRect available;
    QPoint expected;
};

class FrameInsideTest : public ::testing::TestWithParam<InsideCase> {};

TEST_P(FrameInsideTest, StandsAtItsOffsetFromTheScreenAndMovesOnlyWhereItWouldNotFit)
{
    const InsideCase &c = GetParam();
    EXPECT_EQ(frameInside(ListOffset, ListFrame, c.available), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FrameInsideTest,
    ::testing::Values(
        InsideCase{"Fits", QRect(0, 0, 1280, 1024), QPoint(561, 4)},
        // Its right edge on the screen's right edge, and no further left.
        InsideCase{"TooWide", QRect(0, 0, 800, 600), QPoint(347, 4)},
        InsideCase{"TooTall", QRect(0, 0, 1280, 400), QPoint(561, 0)},
        // A frame larger than the screen keeps its caption bar on the screen.
        InsideCase{"LargerThanTheScreen", QRect(0, 0, 400, 300), QPoint(0, 0)},
        // The offset counts from the screen that holds the main window, here
        // the right one of two side by side.
        InsideCase{"SecondScreen", QRect(1280, 0, 1024, 768), QPoint(1841, 4)},
        InsideCase{"SecondScreenTooNarrow", QRect(1280, 0, 800, 600), QPoint(1627, 4)},
        // A panel at the top or the left takes its part of the screen.
        InsideCase{"BelowATopPanel", QRect(0, 32, 1280, 992), QPoint(561, 36)},
        InsideCase{"ScreenLeftOfThePrimary", QRect(-1024, 0, 1024, 768), QPoint(-463, 4)}),
    CaseName);

struct CentredCase {
    const char *name;
    QSize frame;
    QRect available;
    QPoint expected;
};

class CentredFrameTest : public ::testing::TestWithParam<CentredCase> {};

TEST_P(CentredFrameTest, StandsInTheMiddleOfTheScreenWithItsFrame)
{
    const CentredCase &c = GetParam();
    EXPECT_EQ(centredFrame(c.frame, c.available), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CentredFrameTest,
    ::testing::Values(
        // The main window's 733 x 549 inside with a 1-pixel border and a
        // 21-pixel caption bar.
        CentredCase{"MainWindow", QSize(735, 572), QRect(0, 0, 1280, 1024), QPoint(272, 226)},
        CentredCase{"SecondScreen", QSize(735, 572), QRect(1280, 0, 1024, 768), QPoint(1424, 98)},
        CentredCase{"BelowATopPanel", QSize(200, 100), QRect(0, 30, 800, 570), QPoint(300, 265)},
        // Too large for the screen: the caption bar stays on it.
        CentredCase{"LargerThanTheScreen", QSize(735, 572), QRect(0, 0, 640, 480), QPoint(0, 0)}),
    CaseName);

} // namespace

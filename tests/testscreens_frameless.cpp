// SPDX-License-Identifier: GPL-3.0-or-later
#include "testscreens.h"

// Qt's default offscreen screen, with windows that have no frame, as under a
// window manager whose frame Qt cannot know before a window first appears;
// Qt's own guesses then show as misplaced windows.
const char TestScreens[] = R"({"windowFrameMargins": false, "screens": [{"name": "offscreen",
    "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

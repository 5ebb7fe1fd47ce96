// SPDX-License-Identifier: GPL-3.0-or-later
#include "testscreens.h"

// Two screens side by side, the left one the primary and larger, and windows
// with a frame of 2 pixels on every side, which the platform knows as soon as
// a window is made. A window that stands on the wrong screen, or by its
// inside where its frame belongs, stands elsewhere here.
const char TestScreens[] = R"({"windowFrameMargins": true, "screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "right", "x": 1280, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

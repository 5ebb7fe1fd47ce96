// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screens a test executable runs on, as a configuration of Qt's offscreen
// platform: each executable links one of the definitions (testscreens_*.cpp).

extern const char TestScreens[];

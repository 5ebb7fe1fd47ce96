// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a window's frame stands on a screen: the rules alone, on plain
// rectangles, so that they hold for any screen and any frame. The windows hand
// in their frame's size and the available area of the screen they belong on
// (the screen without its panels and docks, in desktop coordinates).

#include <QPoint>
#include <QRect>
#include <QSize>

// The top left of a frame of `frame` size centred in `available`.
QPoint centredFrame(QSize frame, const QRect &available);

// The top left of a frame that asks to stand `offset` from the available
// area's top left. It stays there where it fits; where it would reach past
// the right or the bottom edge it moves left or up just far enough, but never
// past the left or top edge, so that its caption bar stays on the screen.
QPoint frameInside(QPoint offset, QSize frame, const QRect &available);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Putting the program's windows where the placement rules (placement.h) say,
// with the frame that the window manager draws around them.

#include <QMargins>
#include <QPoint>

class QScreen;
class QWidget;

// The screen that holds the program's main window (the one window without a
// parent that is no dialog), or the primary screen while none is on show.
QScreen *mainWindowScreen();

// The frame that the window manager puts around `window`. Before a window
// first appears, its frame is often not known yet; then it is taken from a
// window already on show, which has the same kind of frame, and it is none
// while no window is on show.
QMargins windowFrameMargins(const QWidget &window);

// Moves a top-level window so that its frame, of the given margins, has its
// top left at `frameTopLeft`. The window is placed by its inside: Qt would
// take a position meant for the frame as that of the inside while it does
// not know the frame yet.
void placeFrame(QWidget &window, QPoint frameTopLeft, const QMargins &margins);

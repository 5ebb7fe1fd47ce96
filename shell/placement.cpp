// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/placement.h"

#include <algorithm>

namespace {

// A frame's top left moved inside `available`, as far as the frame fits.
QPoint keptInside(QPoint topLeft, QSize frame, const QRect &available)
{
    // right and bottom are the furthest top left that keeps the frame inside; a frame wider than
    // the area gives a right below available.x(), and the outer max then pins it to the left edge
    // (width 1920, frame 2000: right is -80, x becomes 0).
    const int right = available.x() + available.width() - frame.width();
    const int bottom = available.y() + available.height() - frame.height();
    return {std::max(available.x(), std::min(topLeft.x(), right)),
            std::max(available.y(), std::min(topLeft.y(), bottom))};
}

} // namespace

QPoint centredFrame(QSize frame, const QRect &available)
{
    // Area (0,0) 1920×1080 with frame 800×600 gives (560,240); a frame larger than the area gives
    // a negative half, which keptInside pulls back to the edge.
    const QPoint topLeft(available.x() + (available.width() - frame.width()) / 2,
                         available.y() + (available.height() - frame.height()) / 2);
    return keptInside(topLeft, frame, available);
}

QPoint frameInside(QPoint offset, QSize frame, const QRect &available)
{
    return keptInside(available.topLeft() + offset, frame, available);
}

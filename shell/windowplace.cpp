// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/windowplace.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWidget>
#include <QWindow>

QScreen *mainWindowScreen()
{
    // Only a visible window without a parent that is no dialog counts, so parentless message boxes
    // (QMessageBox is a QDialog) are skipped.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->parentWidget() && !qobject_cast<QDialog *>(window))
            return window->screen();
    return QGuiApplication::primaryScreen();
}

QMargins windowFrameMargins(const QWidget &window)
{
    // Null margins mean no frame is known for this window yet, so a visible window's frame is
    // borrowed below.
    if (const QWindow *handle = window.windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    for (const QWidget *shown : QApplication::topLevelWidgets())
        if (shown != &window && shown->isVisible() && shown->windowHandle()
            && !shown->windowHandle()->frameMargins().isNull())
            return shown->windowHandle()->frameMargins();
    return {};
}

void placeFrame(QWidget &window, QPoint frameTopLeft, const QMargins &margins)
{
    // setGeometry takes the inside, so the frame's top left is moved in by the left and top
    // margins; the size is kept.
    window.setGeometry(QRect(frameTopLeft + QPoint(margins.left(), margins.top()), window.size()));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start-up, step for step (main window, hidden high-score
// window with the score file's first table, showing, event loop), ended once
// the main window's first frame is out.

#include "app/runzalvento.h"
#include "shown.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return runZalvento(app, [](QWidget &mainWindow) { new bench::QuitWhenShown(mainWindow); });
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of start-up time and memory: a bare Qt window of the main window's
// size, shown, and ended once its first frame is out. With --text it also
// shows one line of text, which brings up the font system: the share of
// start-up that any window with text pays.

#include "shown.h"

#include <QApplication>
#include <QLabel>
#include <cstring>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(733, 549);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        new QLabel(QStringLiteral("Zalvento"), &window);
    window.show();
    new bench::QuitWhenShown(window);
    return QApplication::exec();
}

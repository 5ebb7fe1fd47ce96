// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's form alone, as uic builds it, shown and ended once its
// first frame is out: no score file, no rules, no start-up sequence. What it
// costs beyond the window with one line of text is the price of the form's
// own controls and fonts; what our start-up costs beyond it is the program's.

#include "shown.h"
#include "ui_pzalvento.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    Ui_Tzalvento form;
    form.setupUi(&window);
    window.show();
    new bench::QuitWhenShown(window);
    return QApplication::exec();
}

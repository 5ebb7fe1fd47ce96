// The floor of start-up time and memory: a bare Qt window of the main window's
// size, shown, and ended once its first frame is out.

#include "shown.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(733, 549);
    window.show();
    new bench::QuitWhenShown(window);
    return QApplication::exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Zalvento: how many problems can you solve in one minute?

#include "drill/runzalvento.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return RunZalvento(app);
}

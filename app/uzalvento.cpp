// SPDX-License-Identifier: GPL-3.0-or-later
// Zalvento: how many problems can you solve in one minute?

#include "app/runzalvento.h"
#include "scorefile/ownfile.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareFileSystem();
    QApplication app(argc, argv);
    return runZalvento(app);
}

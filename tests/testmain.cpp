// SPDX-License-Identifier: GPL-3.0-or-later
#include "testscreens.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    // Tests never open a window on a real screen: they run on Qt's offscreen
    // platform, with the screens that their executable was linked with.
    QTemporaryDir configDir;
    QFile config(configDir.filePath(QStringLiteral("offscreen.json")));
    if (config.open(QIODevice::WriteOnly) && config.write(TestScreens) > 0) {
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

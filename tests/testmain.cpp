// SPDX-License-Identifier: GPL-3.0-or-later
#include "testscreens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    // Tests never open a window on a real screen: they run on Qt's offscreen
    // platform, with the screens that their executable was linked with.
    // Qt splits the platform's arguments at colons, so on Windows the file
    // is made on the working directory's drive and named without the drive.
#ifdef Q_OS_WIN
    QTemporaryDir configDir(QDir::currentPath() + QStringLiteral("/offscreen-XXXXXX"));
#else
    QTemporaryDir configDir;
#endif
    QFile config(configDir.filePath(QStringLiteral("offscreen.json")));
    if (config.open(QIODevice::WriteOnly) && config.write(TestScreens) > 0) {
        config.close();
        QString name = config.fileName();
        if (name.size() > 2 && name[1] == u':')
            name.remove(0, 2);
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(name));
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    // On Windows the offscreen platform draws only with the fonts it finds in
    // QT_QPA_FONTDIR, without the font fallbacks that Linux's fontconfig
    // gives: the windows' fonts are drawn with DejaVu Sans there, as the
    // Linux build draws them.
    for (const char *family : {"Verdana", "Sans Serif", "MS Shell Dlg 2", "Segoe UI", "Tahoma", "Arial", "Helvetica"})
        QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("DejaVu Sans"));
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

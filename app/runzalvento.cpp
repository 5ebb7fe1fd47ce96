// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/runzalvento.h"

#include "drill/clock.h"
#include "drill/pzalvento.h"
#include "drill/ticksource.h"
#include "highscore/bestliste.h"
#include "highscore/tbestenliste.h"
#include "scorefile/scorefile.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installQtGerman(QTranslator &translator)
{
    return translator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
           && QCoreApplication::installTranslator(&translator);
}

int runZalvento(QApplication &app, const std::function<void(QWidget &mainWindow)> &shown)
{
    // The title of the application: the task bar's text and every message box's caption.
    QApplication::setApplicationName(QStringLiteral("Zalvento"));
    // The desktop entry's file name without ".desktop": Wayland compositors
    // and task bars find the program's name and icon through it.
    QApplication::setDesktopFileName(QStringLiteral("io.github.zalvento.zalvento"));
    // The windows carry the icon's picture as PNG, which Qt reads without
    // loading an image plugin; the Windows build's resource holds the same
    // picture as MAINICON.ico.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zalvento/zalvento.png")));
    QTranslator qtGerman;
    installQtGerman(qtGerman);

    ScoreFile scoreFile(GetTempDir());
    SystemRandom random;
    SystemClock clock;
    TimerTicks ticks;

    // The main window comes first: its creation names the first table, which
    // the hidden high-score window then loads, so a bad value in the score
    // file is reported at start.
    Tzalvento zalvento(scoreFile, random, clock, ticks, systemTimeSeparator());
    // Nobody sees this window, so it makes its controls only if it is shown.
    TBestenliste hiddenList(scoreFile, &zalvento, TBestenliste::FormBuilding::WhenShown);
    Bestenliste = &hiddenList;

    zalvento.show();
    zalvento.activateWindow();
    if (shown)
        shown(zalvento);
    return app.exec();
}

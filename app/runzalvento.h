// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's start-up and event loop, shared by the program's entry and by
// the start-up benchmark, so that the benchmark times exactly the steps a
// player waits for.

#include <functional>

class QApplication;
class QTranslator;
class QWidget;

// Loads Qt's own German translation (Debian package qt6-translations-l10n)
// into `translator` and installs it, so that the texts Qt itself brings, such
// as the edit fields' context menus, read German like the rest of the
// program. Returns whether it was found; without it those texts stay English.
bool installQtGerman(QTranslator &translator);

// Makes the main window and the hidden high-score window (which loads the
// first table from the score file), shows the main window centred on the
// screen and runs the event loop; returns its exit code. `shown`, when given,
// gets the main window once it has been put on show, before the event loop
// starts: the start-up benchmark uses it to stop when the first frame is out.
int runZalvento(QApplication &app, const std::function<void(QWidget &mainWindow)> &shown = {});

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's message boxes: centred on the main window's screen,
// captioned with the application title "Zalvento", and modal; each returns
// once it is closed.
// The event loop keeps running meanwhile, so the game's timer keeps ticking.

#include <QString>
#include <Qt>
#include <exception>
#include <utility>

// Return and the keypad's Enter, which the program treats alike.
inline bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// An "OK" box without an icon; Enter and Esc both answer "OK".
void showMessageBox(const QString &text);

// A "Ja"/"Nein" question without an icon. "Ja" is the default and has the
// focus; Esc and the close box answer "Nein". True only for "Ja".
bool askYesNo(const QString &text);

// The application's error handler: an error icon, one OK button, and the text
// with the full-stop rule. The program carries on afterwards.
void showApplicationError(const QString &text);
void showApplicationError(const std::exception &error);

// Runs an event handler and hands any error that leaves it to the
// application's error handler, so that an error never leaves the event loop.
template <class Handler>
void guarded(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        showApplicationError(error);
    }
}

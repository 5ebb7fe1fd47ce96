// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows-1252, the 8-bit code page in which Windows keeps the score file on
// German systems. Qt 6 has no such codec built in, so the table is our own.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Every byte has a character: the five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of
// the same number, as on Windows, so any text reads and writes back unchanged.
QString decodeWindows1252(QByteArrayView bytes);

// A character the code page cannot hold becomes its best fit, as on Windows:
// the letter without its mark ("Ł" becomes "L", "ğ" becomes "g") or a
// look-alike; one without a best fit becomes one "?".
QByteArray encodeWindows1252(QStringView text);

// The byte that stands for the same letter in the other case ("Ä" for "ä",
// "Š" for "š"), so that names can be matched without regard to case byte by
// byte; bytes without a case stand for themselves.
unsigned char foldCaseWindows1252(unsigned char byte);

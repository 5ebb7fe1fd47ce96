// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dates as the user writes them. On Linux the user's short date format is the
// date format of the LC_TIME locale (what `date +%x` prints): 19.06.2005 under
// de_DE. Qt's locale data would give its own short format with a two-digit
// year instead. On Windows it is the short date format of the user's region
// settings. One file per platform: shortdate_unix.cpp, shortdate_win.cpp.

#include <QDate>
#include <QString>

// `date` in the short date format of the locale that LC_ALL, LC_TIME or LANG
// name now; the C locale's format when that locale is not installed.
QString shortDateText(QDate date);

// Today's date in that format.
QString todayText();

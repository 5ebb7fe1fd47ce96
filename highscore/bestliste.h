// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The high-score module's shared values and helpers. The drill reaches the
// high-score list only through these, and by showing the high-score window.

#include <QString>
#include <QtGlobal>

// The player's name; new table entries carry it. Both windows' name fields write it.
extern QString PlayerName;
// The current score table: the INI section and the high-score window's heading.
extern QString TableName;
// A score waiting to be entered into the table; 0 or less means none.
extern qint32 NewScore;

// Fixed-point text of value, rounded to `decimals` places with halves away from
// zero, right-aligned with blanks to at least `width`. With decimals, trailing
// "0"s and then one "." are removed while the text keeps two characters; "-0"
// becomes "0".
QString FloatToText(double value, int width, int decimals);

// The user's temporary directory, ending with "/": TMPDIR, else /tmp. The
// score file lives there.
QString GetTempDir();

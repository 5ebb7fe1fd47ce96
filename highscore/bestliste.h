// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The high-score module's shared values and helpers. The drill reaches the
// high-score list only through these, and by showing the high-score window.

#include "scorefile/nativepath.h"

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

// The directory of the score file, ending with a separator.
// On POSIX systems: TMPDIR when it is set to an absolute path (the user's own
// report of their temporary directory); otherwise the user's data directory,
// $XDG_DATA_HOME when absolute, else ~/.local/share. Nothing is made here: a
// missing directory is made, with mode 0700, by the first save into it. Never
// the shared /tmp, which is emptied at boot and belongs to whoever saves
// first. The path is bytes, as the environment holds it, so that no name is
// changed on its way to the file system.
// On Windows: the user's temporary directory as the system reports it, which
// is the user's own and survives a reboot.
NativePath GetTempDir();

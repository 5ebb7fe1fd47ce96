// SPDX-License-Identifier: GPL-3.0-or-later
// On Windows the temporary directory is the user's own, and on a class share
// the server's access lists say who may read and write: every plain file
// there is used, whoever made it (ownfile_win.cpp refuses everything else).
#include "scorefile/fileowners.h"

FileOwners ownersIn(const NativePath &)
{
    return {};
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The floor of a save: the score file copied over itself as durably as a
// save writes it.

#include <QString>

namespace bench {

// Reads the file at `path` whole, writes it to a copy beside it, flushes the
// copy, renames it over the file and flushes the directory. Throws
// std::runtime_error when a step fails.
void durableCopy(const QString &path);

} // namespace bench

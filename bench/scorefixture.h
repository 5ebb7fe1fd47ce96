// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Score files as players have them: shared with other programs, whose
// sections stand beside ours.

#include <QByteArray>
#include <QString>

namespace bench {

// The table the program loads at start-up.
inline const QString FirstTable = QStringLiteral("Zalvento 1/20 Addition");

// A score file in Windows-1252 with CRLF line ends: `otherSections` sections
// of other programs, then `ourTables` of our own tables, FirstTable among
// them. Every section holds 20 keys, one per rank. Our tables come last, so
// a reader has to pass every other section to find them.
QByteArray sharedScoreFile(int otherSections, int ourTables);

// Writes `bytes` as the score file in `directory`; throws std::runtime_error
// when that fails.
void writeScoreFile(const QString &directory, const QByteArray &bytes);

} // namespace bench

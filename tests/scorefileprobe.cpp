// SPDX-License-Identifier: GPL-3.0-or-later
// One showing of the high-score list, as a program of its own: load the table
// "Zalvento" from the score file in the directory given, enter the score 42,
// save. It prints what the user would be told and nothing before the save is
// over, so that a test can make its system calls fail one at a time from
// outside (strace -e inject) and count on the calls being the score file's.
#include "fakescoretableview.h"
#include "highscore/scoretable.h"
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"

#include <QStringList>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    ScoreFile file{QByteArray(argv[1])};
    FakeScoreTableView view;
    ScoreTable table(view, file, [] { return QStringLiteral("19.06.2005"); });
    const QString tableName = QStringLiteral("Zalvento");
    QStringList told;
    try {
        table.load(tableName);
    } catch (const AppError &error) {
        told.append(error.text());
    }
    table.enterScore(42, QStringLiteral("Probe"));
    try {
        table.saveAndClose(tableName);
    } catch (const AppError &error) {
        told.append(error.text());
    }
    for (const QString &text : told)
        std::printf("%s\n", text.toUtf8().constData());
    return 0;
}

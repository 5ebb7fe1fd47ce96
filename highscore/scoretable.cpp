// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/scoretable.h"

#include "highscore/shortdate.h"
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"

#include <algorithm>

ScoreTable::ScoreTable(ScoreTableView &view, ScoreFile &file, std::function<QString()> today)
    : view_(view), file_(file), todayText_(today ? std::move(today) : ::todayText)
{
}

QString ScoreTable::tableNameOrDefault(const QString &tableName)
{
    return tableName.isEmpty() ? QStringLiteral("Zalvento") : tableName;
}

void ScoreTable::load(const QString &tableName)
{
    view_.setHeading(tableName);
    NewIndex = -1;
    view_.clearLines();
    const ScoreFile::Table table = file_.read(tableName);
    for (int r = 1; r <= Ranks; ++r) {
        Scores[r] = table.scores[r - 1];
        view_.insertLine(view_.lineCount(), table.lines[r - 1]);
    }
    changes_ = TableChanges(table.lines);
    if (table.readError)
        throw AppError(*table.readError);
    // Every rank is on show before the error is, and a bad rank keeps its
    // stored text, so a later save loses nothing that was in the file.
    if (table.badScore)
        throw AppError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(*table.badScore));
}

void ScoreTable::enterScore(qint32 newScore, const QString &playerName)
{
    view_.setNameText(playerName);
    if (newScore <= 0)
        return;
    // A new score equal to a stored one goes above it; an empty rank holds 0.
    int rank = 0;
    for (int r = 1; r <= Ranks; ++r) {
        if (Scores[r] <= newScore) {
            rank = r;
            break;
        }
    }
    if (rank > 0) {
        std::copy_backward(Scores.begin() + rank, Scores.end() - 1, Scores.end());
        Scores[rank] = newScore;
    }
    const QString line = scoreLine(newScore, todayText_() + u'\t' + playerName);
    if (view_.lineCount() == 0) {
        view_.insertLine(0, line);
        view_.selectLine(0);
        NewIndex = 0;
    } else if (rank > 0) {
        view_.insertLine(rank - 1, line);
        view_.selectLine(rank - 1);
        NewIndex = rank - 1;
    } else {
        return;
    }
    changes_.enter(newScore, line, NewIndex);
    // The list now has something to save when it closes.
    file_.prepareSave();
}

void ScoreTable::clear()
{
    if (!view_.confirmClear())
        return;
    if (view_.bestOnly()) {
        if (view_.lineCount() <= 1)
            return;
        while (view_.lineCount() > 1)
            view_.removeLine(view_.lineCount() - 1);
        std::fill(Scores.begin() + 2, Scores.end(), 0);
    } else {
        view_.clearLines();
        std::fill(Scores.begin() + 1, Scores.end(), 0);
    }
    changes_.clear(view_.bestOnly());
}

QString ScoreTable::AdoptName()
{
    const QString name = view_.nameText();
    // The save puts the name on this showing's entry wherever the file's table
    // then holds it, also where a clearing took it off this list.
    changes_.rename(name);
    // Only the entry made in this showing takes the name, and only while it is
    // still in the list: clearing may have removed it.
    if (NewIndex < 0 || NewIndex >= view_.lineCount())
        return name;
    const QString line = view_.line(NewIndex);
    view_.removeLine(NewIndex);
    view_.insertLine(NewIndex, withName(line, name));
    return name;
}

void ScoreTable::saveAndClose(const QString &tableName)
{
    // A table that could not be read is still saved into the file as the save
    // reads it under the lock, never over it: the file may have become
    // readable since (a teacher gave the class its rights back). While it is
    // not, the save fails as any other does.
    // A save that fails (the lock held too long, a file server that does not
    // answer) keeps the window open after the message, and with it the
    // player's entry: closing it again tries again.
    file_.save(tableName, changes_);
    // What was saved is in the file now; a second save adds nothing again.
    changes_ = {};
    view_.closeWindow();
}

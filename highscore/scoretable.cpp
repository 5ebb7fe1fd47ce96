// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/scoretable.h"

#include "highscore/shortdate.h"
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"

#include <algorithm>

ScoreTable::ScoreTable(ScoreTableView &view, ScoreFile &file, std::function<QString()> todayText)
    : view_(view), file_(file), todayText_(todayText ? std::move(todayText) : TodayText)
{
}

QString ScoreTable::TableNameOrDefault(const QString &tableName)
{
    return tableName.isEmpty() ? QStringLiteral("Zalvento") : tableName;
}

void ScoreTable::Load(const QString &tableName)
{
    view_.SetHeading(tableName);
    NewIndex = -1;
    changes_ = {};
    view_.ClearLines();
    const ScoreFile::Table table = file_.Read(tableName);
    for (int r = 1; r <= Ranks; ++r) {
        Scores[r] = table.scores[r - 1];
        view_.InsertLine(view_.LineCount(), table.lines[r - 1]);
    }
    loadFailed_ = table.readError.has_value();
    if (loadFailed_)
        throw AppError(*table.readError);
    // Every rank is on show before the error is, and a bad rank keeps its
    // stored text, so a later save loses nothing that was in the file.
    if (table.badScore)
        throw AppError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(*table.badScore));
}

void ScoreTable::EnterScore(qint32 newScore, const QString &playerName)
{
    view_.SetNameText(playerName);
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
    const QString line = ScoreLine(newScore, todayText_() + u'\t' + playerName);
    if (view_.LineCount() == 0) {
        view_.InsertLine(0, line);
        view_.SelectLine(0);
        NewIndex = 0;
    } else if (rank > 0) {
        view_.InsertLine(rank - 1, line);
        view_.SelectLine(rank - 1);
        NewIndex = rank - 1;
    } else {
        return;
    }
    changes_.Enter(newScore, line);
}

void ScoreTable::Clear()
{
    if (!view_.ConfirmClear())
        return;
    if (view_.BestOnly()) {
        if (view_.LineCount() <= 1)
            return;
        while (view_.LineCount() > 1)
            view_.RemoveLine(view_.LineCount() - 1);
        std::fill(Scores.begin() + 2, Scores.end(), 0);
    } else {
        view_.ClearLines();
        std::fill(Scores.begin() + 1, Scores.end(), 0);
    }
    changes_.Clear(view_.BestOnly());
}

QString ScoreTable::AdoptName()
{
    const QString name = view_.NameText();
    // The save puts the name on this showing's entry wherever the file's table
    // then holds it, also where a clearing took it off this list.
    changes_.Rename(name);
    // Only the entry made in this showing takes the name, and only while it is
    // still in the list: clearing may have removed it.
    if (NewIndex < 0 || NewIndex >= view_.LineCount())
        return name;
    const QString line = view_.Line(NewIndex);
    view_.RemoveLine(NewIndex);
    view_.InsertLine(NewIndex, WithName(line, name));
    return name;
}

void ScoreTable::SaveAndClose(const QString &tableName)
{
    // The window closes also when the file cannot be written; the error goes
    // on to be shown.
    struct CloseAtEnd {
        ScoreTableView &view;
        ~CloseAtEnd() { view.CloseWindow(); }
    } closeAtEnd{view_};
    // A table that could not be read is never saved over the file: the
    // replay would start from ranks that were never seen.
    if (loadFailed_ && !changes_.IsEmpty())
        throw AppError(file_.WriteErrorText());
    file_.Save(tableName, changes_);
    // What was saved is in the file now; a second save adds nothing again.
    changes_ = {};
}

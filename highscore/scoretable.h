// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The score table of one table name while the high-score window shows it: its
// five operations, written against the few things of the window they use, so
// that they run on a plain list of lines too.

#include "scorefile/scorefile.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>

// What the table operations use of the high-score window.
class ScoreTableView {
public:
    virtual ~ScoreTableView() = default;

    // The list LB1: score lines in rank order.
    virtual int lineCount() const = 0;
    virtual QString line(int index) const = 0;
    virtual void insertLine(int index, const QString &line) = 0; // index == lineCount() appends
    virtual void removeLine(int index) = 0;
    virtual void clearLines() = 0;
    virtual void selectLine(int index) = 0;

    virtual void setHeading(const QString &text) = 0;   // P4
    virtual void setNameText(const QString &text) = 0;  // Edit1
    virtual QString nameText() const = 0;
    virtual bool bestOnly() const = 0;                  // CB1 "Bestwert" checked
    // Asks "Wirklich löschen?" with "Ja" and "Nein"; true only for "Ja".
    virtual bool confirmClear() = 0;
    // Ends the window's showing once the current event has been handled, so an
    // error raised by that event is still shown over the open window.
    virtual void closeWindow() = 0;
};

class ScoreTable {
public:
    static constexpr int Ranks = ScoreFile::Ranks;

    // `today` gives the date that a new entry carries, as the user writes
    // dates; the program leaves it at `todayText`.
    ScoreTable(ScoreTableView &view, ScoreFile &file, std::function<QString()> today = {});

    // The table a window shows for `tableName`: "Zalvento" when no game has
    // named one yet.
    static QString tableNameOrDefault(const QString &tableName);

    // Reads the table named `tableName`. Every rank is read; a stored score
    // that does not convert is reported with an AppError after the whole
    // table is on show; so is a file that could not be read, and such a table
    // is then never saved.
    void load(const QString &tableName);
    // Puts `newScore`, if positive, at its rank with today's date and
    // `playerName`, and shows `playerName` in the name field.
    void enterScore(qint32 newScore, const QString &playerName);
    void clear();
    // Puts the name field's text on the entry made in this showing and
    // returns it: the player's name from now on.
    QString AdoptName();
    // Writes what this showing changed (the entry, the name put on it, a
    // clearing) into the table `tableName` as the file holds it now, so that
    // what another running copy saved meanwhile stays, and closes the window.
    // A failed write is rethrown as AppError, and the window stays open with
    // what it changed, for another try, also when the table could not be
    // read at Load: the save reads the file anew under the lock.
    void saveAndClose(const QString &tableName);

    qint32 score(int rank) const { return Scores[rank]; } // rank 1..20
    qint32 newIndexValue() const { return NewIndex; }

private:
    ScoreTableView &view_;
    ScoreFile &file_;
    std::function<QString()> todayText_;
    // Scores[1..20] mirror the scores of the list's lines; index 0 is unused.
    std::array<qint32, Ranks + 1> Scores{};
    // The list position of the line entered in this showing, or -1.
    qint32 NewIndex = -1;
    // What this showing changed, for the save to do again on the file's table.
    TableChanges changes_;
};

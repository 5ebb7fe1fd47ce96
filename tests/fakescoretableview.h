// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The high-score window reduced to what the score table operations use of it:
// a plain list of lines, the texts it was given, and what it was asked.

#include "highscore/scoretable.h"

#include <QStringList>
#include <stdexcept>

class FakeScoreTableView : public ScoreTableView {
public:
    QStringList lines;
    int selected = -1;
    int selections = 0;
    QString heading;
    QString typedName;
    bool bestOnlyChecked = false;
    bool answerYes = true; // to the question before clearing
    int questions = 0;
    int closings = 0;

    int lineCount() const override { return int(lines.size()); }
    QString line(int index) const override { return lines.at(index); }
    // A line put or taken where the list has none is the rules' fault, and
    // stops the test or benchmark with the list's own complaint.
    void insertLine(int index, const QString &line) override
    {
        if (index < 0 || index > lines.size())
            throw std::out_of_range("Zeile kann nicht eingefügt werden");
        lines.insert(index, line);
    }
    void removeLine(int index) override
    {
        if (index < 0 || index >= lines.size())
            throw std::out_of_range("Listenindex überschreitet das Maximum");
        lines.removeAt(index);
    }
    void clearLines() override { lines.clear(); }
    void selectLine(int index) override
    {
        selected = index;
        ++selections;
    }
    void setHeading(const QString &text) override { heading = text; }
    void setNameText(const QString &text) override { typedName = text; }
    QString nameText() const override { return typedName; }
    bool bestOnly() const override { return bestOnlyChecked; }
    bool confirmClear() override
    {
        ++questions;
        return answerYes;
    }
    void closeWindow() override { ++closings; }
};

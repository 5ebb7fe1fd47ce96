// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The life of one game: Start, the filtering and judging of answers, the
// one-second tick, Abbruch, and the end of the game with its score. It acts on
// its window only through DrillWindow, so a whole game runs without widgets.

#include "drill/clock.h"
#include "drill/drillwindow.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

class Drill {
public:
    // The message for a character that the answer field refuses.
    static inline const QString DigitsOnly = QStringLiteral("Es sind nur Ziffern 0,1,2,3,4,5,6,7,8,9 erlaubt!");

    // The stopwatch joins minutes and seconds with `timeSeparator`.
    Drill(DrillWindow &window, RandomSource &random, Clock &clock, QString timeSeparator);

    // The window's first activation: seeds the generator and sets the
    // stopwatch's origin.
    void FormActivate();
    // Start button. Returns the name of the score table the new game plays
    // for, after its settings; nothing while a game is already in progress.
    std::optional<QString> StartmsgClickClick();
    // A character typed into the answer field. Returns whether the field
    // receives it; a refused character never reaches the field.
    [[nodiscard]] bool AEditKeyPress(QChar key);
    // One timer tick.
    void Timer1Timer();
    // Abbruch button: the game ends at the next tick.
    void StopMsgClick();

    qint32 Solution() const { return Solution_; }
    qint32 SecondsLeft() const { return SecondsLeft_; }
    qint32 RightCount() const { return RightCount_; }
    qint32 WrongCount() const { return WrongCount_; }

private:
    void NextProblem();
    bool CheckAnswer();
    void endGame();
    void setCounter(DrillText field, qint32 value);
    void setSettingsEnabled(bool enabled);
    bool gameInProgress() const { return window_.timerRunning(); }

    DrillWindow &window_;
    RandomSource &random_;
    Clock &clock_;
    const QString timeSeparator_;

    qint32 Solution_ = 0;
    qint32 SecondsLeft_ = 0;
    qint32 RightCount_ = 0;
    qint32 WrongCount_ = 0;
    std::chrono::milliseconds StartTime_{0};
    // Counts the games started, so that a step which waited in a message box
    // can tell whether its game ended meanwhile.
    quint64 gameNumber_ = 0;
};

// "mm<sep>ss" of a time span, with minutes that wrap after an hour.
QString stopwatchText(std::chrono::milliseconds elapsed, const QString &timeSeparator);
// The time separator that a time format shows between its hours and minutes,
// without quote marks; ":" for a format without hours or minutes.
QString timeSeparator(const QString &timeFormat);
// The user's time separator, from the locale's short time format.
QString systemTimeSeparator();

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the drill logic needs of its window, and nothing more. The main window
// implements it with real controls; the tests with a plain recorder.

#include <QString>
#include <QtGlobal>

// The controls whose text the drill sets or reads.
enum class DrillText {
    Edit3,    // the problem
    AEdit,    // the answer
    NochZeit, // the remaining time of a timed game
    L3,       // the time label, which carries the stopwatch of an untimed game
    RiEdit,   // right answers
    FaEdit,   // wrong answers
};

// The controls that the drill enables and disables.
enum class DrillControl { d1, UpDown1, UpDown2, RG1, CheckBox1 };

class DrillWindow {
public:
    virtual ~DrillWindow() = default;

    virtual int lowerBound() const = 0;  // position of UpDown1
    virtual int upperBound() const = 0;  // position of UpDown2
    virtual int operationIndex() const = 0; // selected item of RG1, -1 for none
    virtual QString operationCaption() const = 0;
    virtual bool untimed() const = 0;    // CheckBox1 checked

    virtual void setText(DrillText control, const QString &text) = 0;
    virtual QString text(DrillText control) const = 0;
    virtual void focusAnswer() = 0;
    virtual void setEnabled(DrillControl control, bool enabled) = 0;

    // A game is in progress exactly while the timer runs.
    virtual void setTimerRunning(bool running) = 0;
    virtual bool timerRunning() const = 0;

    // Shows a modal message box and returns once it has been closed. Timer
    // ticks keep arriving while it is open.
    virtual void showMessage(const QString &text) = 0;
    virtual void processEvents() = 0;
    // Shows the high-score list modally with `newScore` to enter (none when
    // 0) and returns once it has been closed.
    virtual void showHighScores(qint32 newScore) = 0;
};

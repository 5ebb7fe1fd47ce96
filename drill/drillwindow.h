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

    virtual int LowerBound() const = 0;  // position of UpDown1
    virtual int UpperBound() const = 0;  // position of UpDown2
    virtual int OperationIndex() const = 0; // selected item of RG1, -1 for none
    virtual QString OperationCaption() const = 0;
    virtual bool Untimed() const = 0;    // CheckBox1 checked

    virtual void SetText(DrillText control, const QString &text) = 0;
    virtual QString Text(DrillText control) const = 0;
    virtual void FocusAnswer() = 0;
    virtual void SetEnabled(DrillControl control, bool enabled) = 0;

    // A game is in progress exactly while the timer runs.
    virtual void SetTimerRunning(bool running) = 0;
    virtual bool TimerRunning() const = 0;

    // Shows a modal message box and returns once it has been closed. Timer
    // ticks keep arriving while it is open.
    virtual void ShowMessage(const QString &text) = 0;
    virtual void ProcessEvents() = 0;
    // Shows the high-score list modally with `newScore` to enter (none when
    // 0) and returns once it has been closed.
    virtual void ShowHighScores(qint32 newScore) = 0;
};

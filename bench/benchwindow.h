// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real main window on the offscreen platform, played through key events
// as a player plays it, for the answering and long-session benchmarks.

#include "drill/clock.h"
#include "drill/pzalvento.h"
#include "fakeclock.h"
#include "faketicks.h"
#include "scorefile/scorefile.h"

#include <QTemporaryDir>

namespace bench {

// The program's own generator, left at its fixed starting state, so that every
// run draws the same problems.
class RepeatableRandom : public RandomSource {
public:
    void randomize() override {}
    int random(int n) override { return draws_.random(n); }

private:
    SystemRandom draws_;
};

// The result of a problem text such as "12 × 7", "21 : 3" or "15 - 4".
int solutionOf(const QString &problem);

// Types `text` into `widget` key by key and then presses Enter.
void typeAndEnter(QWidget *widget, const QString &text);

class BenchWindow {
public:
    // Shows the window and waits for its first activation, which readies the
    // drill as at start-up. Its ticks are the benchmark's to give.
    BenchWindow();

    // Chooses the operation (the index of its item) and whether the game is
    // untimed, and presses Start.
    void startGame(int operation, bool untimed);
    // Answers the problem on show rightly, through the answer field's keys.
    void answerProblem();
    // One second passes and the timer ticks.
    void tick();

    int rightAnswers() const;
    int wrongAnswers() const;

private:
    QTemporaryDir dir_;
    ScoreFile file_{dir_.path()};
    RepeatableRandom random_;
    FakeClock clock_;
    HandTicks ticks_;
    Tzalvento window_{file_, random_, clock_, ticks_, QStringLiteral(":")};
};

} // namespace bench

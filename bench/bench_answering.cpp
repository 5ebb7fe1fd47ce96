// SPDX-License-Identifier: GPL-3.0-or-later
// One answered problem: the answer's digits and Enter as key events into the
// answer field, through the drill's key filter, the check of the answer and
// the drawing of the next problem, and the repaint that follows. The floor is
// the same key events into a bare line edit. With repaint:0 the event loop
// does not run between answers, so the key handling is measured alone (the
// windows are still repainted at the end of each run).

#include "benchwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace {

void answerInMainWindow(benchmark::State &state)
{
    bench::BenchWindow window;
    // Multiplication: answers of one to three digits, and every one is right.
    window.startGame(2, true);
    const bool repaint = state.range(0) != 0;
    for (auto _ : state) {
        window.answerProblem();
        if (repaint)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    if (window.wrongAnswers() != 0)
        state.SkipWithError("a wrong answer");
}

void repaintOrNot(benchmark::internal::Benchmark *b)
{
    b->ArgName("repaint")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(answerInMainWindow)->Name("Answer/MainWindow")->Apply(repaintOrNot);

void answerInBareLineEdit(benchmark::State &state)
{
    QLineEdit edit;
    // The text is taken away at Enter, as the answer field's is, so that it
    // does not grow from one iteration to the next.
    QObject::connect(&edit, &QLineEdit::returnPressed, &edit, &QLineEdit::clear);
    edit.show();
    QCoreApplication::processEvents();
    // The same answers as the main window gets: the program's first products.
    bench::RepeatableRandom random;
    const bool repaint = state.range(0) != 0;
    for (auto _ : state) {
        const int a = 1 + random.random(20);
        const int b = 1 + random.random(20);
        bench::typeAndEnter(&edit, QString::number(a * b));
        if (repaint)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(answerInBareLineEdit)->Name("Answer/BareLineEdit")->Apply(repaintOrNot);

} // namespace

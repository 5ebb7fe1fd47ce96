// SPDX-License-Identifier: GPL-3.0-or-later
// A long session: 10,000 rightly answered problems and 3,600 ticks of one
// untimed game through the real main window, as key events on the offscreen
// platform. Prints the resident memory before and after, in KiB:
//   session <answers> <ticks> <resident before> <resident after>
// With --quick, a tenth of each.

#include "benchwindow.h"
#include "procstatus.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Lets the event loop run as between two key presses: the repaints, and the
// windows whose deletion waits for it.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int answers = quick ? 1'000 : 10'000;
    const int ticks = quick ? 360 : 3'600;
    try {
        bench::BenchWindow window;
        // The random operator: every kind of problem, every length of answer.
        window.startGame(4, true);
        settle();
        const long long before = bench::statusKiB("VmRSS");
        int ticked = 0;
        for (int answered = 1; answered <= answers; ++answered) {
            window.answerProblem();
            settle();
            // The ticks fall evenly between the answers.
            for (; ticked < answered * qint64(ticks) / answers; ++ticked)
                window.tick();
        }
        settle();
        const long long after = bench::statusKiB("VmRSS");
        if (window.rightAnswers() != answers || window.wrongAnswers() != 0) {
            std::fprintf(stderr, "session: %d right and %d wrong answers, expected %d right\n",
                         window.rightAnswers(), window.wrongAnswers(), answers);
            return 1;
        }
        std::printf("session %d %d %lld %lld\n", answers, ticked, before, after);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "session: %s\n", error.what());
        return 1;
    }
    return 0;
}

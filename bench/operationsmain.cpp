// SPDX-License-Identifier: GPL-3.0-or-later
// Google Benchmark's entry for the answering and score-file benchmarks. The
// windows live on Qt's offscreen platform, so the figures need no display and
// hold the same on any desktop.

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

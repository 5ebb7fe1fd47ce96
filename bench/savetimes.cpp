// SPDX-License-Identifier: GPL-3.0-or-later
// A save of the score table against its floor, a durable copy of the same
// file, taken in turns, for a build without Google Benchmark (the Windows
// build, run under Wine by bench/wine_bench.py):
//   bench_savetimes ROUNDS
// prints one line per file size, "save <others> <median save us> <median copy us>".
#include "durablecopy.h"
#include "fakescoretableview.h"
#include "highscore/scoretable.h"
#include "scorefile/scorefile.h"
#include "scorefixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Work>
double microseconds(const Work &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 30;
    for (const int others : {0, 1000}) {
        QTemporaryDir dir;
        bench::writeScoreFile(dir.path(), bench::sharedScoreFile(others, 10));
        ScoreFile file(dir.path());
        FakeScoreTableView view;
        ScoreTable table(view, file, [] { return QStringLiteral("01.02.2024"); });
        std::vector<double> saves, copies;
        for (int round = 0; round < rounds; ++round) {
            // Every save stores a new best entry, so that each one writes.
            table.load(bench::FirstTable);
            table.enterScore(9000 + round, QStringLiteral("Bench"));
            saves.push_back(microseconds([&] { table.saveAndClose(bench::FirstTable); }));
            copies.push_back(microseconds([&] { bench::durableCopy(file.path()); }));
        }
        std::printf("save %d %.1f %.1f\n", others, median(saves), median(copies));
    }
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Load and Save-and-close of one score table in a file shared with 0 to
// 100,000 sections of other programs. The floors: reading the whole file, and
// copying it with the durability a save has (write, flush to disk, rename).

#include "durablecopy.h"
#include "fakescoretableview.h"
#include "highscore/bestliste.h"
#include "highscore/scoretable.h"
#include "scorefile/scorefile.h"
#include "scorefixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// A directory holding a score file with `otherSections` sections of other
// programs and our first table; made once for each size and kept for the run.
QString ScoreDirectory(int otherSections)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> directories;
    auto &dir = directories[otherSections];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw std::runtime_error("no temporary directory");
        bench::writeScoreFile(dir->path(), bench::sharedScoreFile(otherSections, 1));
    }
    return dir->path();
}

void setFileSize(benchmark::State &state, const QString &path)
{
    state.counters["file_bytes"] = double(QFileInfo(path).size());
}

void load(benchmark::State &state)
{
    ScoreFile file(ScoreDirectory(int(state.range(0))));
    FakeScoreTableView view;
    ScoreTable table(view, file);
    for (auto _ : state) {
        table.load(bench::FirstTable);
        benchmark::DoNotOptimize(view.lines.data());
    }
    setFileSize(state, file.path());
}

void readFile(benchmark::State &state)
{
    const ScoreFile file(ScoreDirectory(int(state.range(0))));
    for (auto _ : state) {
        QFile in(file.path());
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open the score file");
        benchmark::DoNotOptimize(in.readAll().data());
    }
    setFileSize(state, file.path());
}

void saveAndClose(benchmark::State &state)
{
    ScoreFile file(ScoreDirectory(int(state.range(0))));
    FakeScoreTableView view;
    ScoreTable table(view, file, [] { return QStringLiteral("01.02.2024"); });
    table.load(bench::FirstTable);
    // Every save stores a new best entry, which moves every rank below it: a
    // window that changed nothing writes nothing at all, and an entry equal to
    // the ones it pushes down would leave the file's text as it was.
    const QStringList loaded = view.lines;
    const QString player = QStringLiteral("Bench");
    // Counted on across repetitions, which save into the same file again.
    static int round = 0;
    for (auto _ : state) {
        view.lines = loaded;
        table.enterScore(9000 + round++, player);
        table.saveAndClose(bench::FirstTable);
    }
    setFileSize(state, file.path());
}

void durableCopy(benchmark::State &state)
{
    const ScoreFile file(ScoreDirectory(int(state.range(0))));
    for (auto _ : state)
        bench::durableCopy(file.path());
    setFileSize(state, file.path());
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgName("others")->Arg(0)->Arg(1'000)->Arg(10'000)->Arg(100'000);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(load)->Name("ScoreFile/Load")->Apply(sizes);
BENCHMARK(readFile)->Name("ScoreFile/ReadFile")->Apply(sizes);
BENCHMARK(saveAndClose)->Name("ScoreFile/SaveAndClose")->Apply(sizes);
BENCHMARK(durableCopy)->Name("ScoreFile/DurableCopy")->Apply(sizes);

} // namespace

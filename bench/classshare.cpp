// SPDX-License-Identifier: GPL-3.0-or-later
// Saves to a class table in a directory that a file server shares, one mount
// of it standing for one computer. bench/classshare.py starts the servers,
// mounts the share and runs this program on each mount.
//
//   bench_classshare save DIRECTORY ROUNDS
//       One copy saves a new best entry ROUNDS times, and in turn copies the
//       same file as durably as a save writes it (read it, write the copy,
//       flush it, rename it over the file, flush the directory): the floor of
//       a save on that mount. Prints "save_ms=M copy_ms=M", the medians.
//
//   bench_classshare burst DIRECTORY NAME START_MS ROUNDS PERIOD_MS
//       One of many copies that save at the same moments: round r starts at
//       START_MS + r * PERIOD_MS on the computers' common clock (milliseconds
//       since the epoch). A save that fails is tried again at once, as a
//       player closes the list again. Prints "waits_ms=W,W,...": for each
//       round the time from the start until the entry was in the file.

#include "durablecopy.h"
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

const QString TableName = QStringLiteral("Zalvento 1/20 Addition");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A new best game's entry at the top of the table as the list showed it.
TableChanges bestEntry(const ScoreFile &file, qint32 score, const QString &name)
{
    TableChanges changes(file.read(TableName).lines);
    changes.enter(score, scoreLine(score, QStringLiteral("15.12.2026\t") + name), 0);
    // As the list does once it holds a new entry.
    file.prepareSave();
    return changes;
}

int saveAgainstCopy(const QByteArray &directory, int rounds)
{
    const ScoreFile file{directory};
    std::vector<double> saves, copies;
    for (int round = 0; round < rounds; ++round) {
        // The list was read when it opened; the save is what "Schließen" costs.
        const TableChanges changes = bestEntry(file, 100000 + round, QStringLiteral("Bench-%1").arg(round));
        auto started = Clock::now();
        file.save(TableName, changes);
        saves.push_back(Milliseconds(Clock::now() - started).count());
        started = Clock::now();
        bench::durableCopy(file.path());
        copies.push_back(Milliseconds(Clock::now() - started).count());
    }
    std::printf("save_ms=%.2f copy_ms=%.2f\n", median(saves), median(copies));
    return 0;
}

int burst(const QByteArray &directory, const QString &name, qint64 startMs, int rounds, qint64 periodMs)
{
    const ScoreFile file{directory};
    std::printf("waits_ms=");
    for (int round = 0; round < rounds; ++round) {
        const qint64 at = startMs + round * periodMs;
        // Each copy's list is open before the moment, as a player's is.
        const TableChanges changes = bestEntry(file, qint32(round * periodMs + 1), name);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (at > now)
            std::this_thread::sleep_for(std::chrono::milliseconds(at - now));
        const auto started = Clock::now();
        for (int tries = 0;; ++tries) {
            try {
                file.save(TableName, changes);
                break;
            } catch (const AppError &error) {
                if (tries == 10) {
                    std::fprintf(stderr, "%s\n", qUtf8Printable(error.text()));
                    return 1;
                }
            }
        }
        std::printf("%s%.1f", round ? "," : "", Milliseconds(Clock::now() - started).count());
    }
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "save" && argc == 4)
            return saveAgainstCopy(argv[2], std::max(1, std::atoi(argv[3])));
        if (mode == "burst" && argc == 7)
            return burst(argv[2], QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toLongLong(),
                         std::max(1, std::atoi(argv[5])), QByteArray(argv[6]).toLongLong());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_classshare save DIRECTORY ROUNDS\n"
                         "       bench_classshare burst DIRECTORY NAME START_MS ROUNDS PERIOD_MS\n");
    return 2;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// One pupil's game, saving again and again to a class table for a while: the
// test of a shared directory runs many of these on several mounts of one
// file server.
//
//   class_saver DIRECTORY SECONDS NAME ORIGIN_MS [TABLE [OPEN_MS [STALE_MS]]]
//
// Each round loads the table, enters a score, keeps the list open for
// OPEN_MS (as a pupil types a name; 0 by default) and saves as "Schließen"
// does; a save that fails keeps its entry and is tried again, as the list
// stays open for another "Schließen". The score is the milliseconds since
// ORIGIN_MS (the same for every copy), so each new entry is the best so far
// in its table. TABLE is "Zalvento 1/20 Addition" unless given: copies that
// save different tables make the file grow and shrink under each other.
// STALE_MS, when given, is how long a silent lock stands (the game's ten
// seconds otherwise), and a save waits two seconds longer at most.
// Prints a line "entry TAB table TAB line" for every entry reported saved, so
// that the test can look for each in the final file; a line "failed: reason"
// on the error output for every failed save; and last the summary: saved,
// failed, lost (an entry missing right after its own save), the worst and the
// 99th-percentile time of a save in milliseconds.
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the entry `line` of `score` stands in the table, or was pushed out
// by twenty better ones that other copies saved since.
bool keptIn(const ScoreFile::Table &table, qint32 score, const QString &line)
{
    return table.lines.contains(line) || table.scores.back() > score;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5 || argc > 8)
        return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto staleAfter = argc > 7 ? std::chrono::milliseconds(std::atoi(argv[7])) : ScoreFile::DefaultStaleAfter;
    const ScoreFile file{QByteArray(argv[1]),
                         argc > 7 ? staleAfter + std::chrono::seconds(2) : ScoreFile::DefaultLockWait, staleAfter};
    const auto seconds = std::chrono::seconds(std::atoi(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    const qint64 origin = QByteArray(argv[4]).toLongLong();
    const QString tableName = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("Zalvento 1/20 Addition");
    const auto open = std::chrono::milliseconds(argc > 6 ? std::atoi(argv[6]) : 0);

    int saved = 0, failed = 0, lost = 0;
    std::vector<double> saveTimes;
    const auto end = Clock::now() + seconds;
    // At least one round: SECONDS 0 saves once.
    for (int round = 0; round == 0 || Clock::now() < end; ++round) {
        // The list opens with the table as the file holds it then.
        TableChanges changes(file.read(tableName).lines);
        std::this_thread::sleep_for(open);
        const auto score = qint32(QDateTime::currentMSecsSinceEpoch() - origin);
        const QString line = scoreLine(score, QStringLiteral("19.06.2005\t%1-%2").arg(name).arg(round));
        // Each entry is the best so far: it is put on show at the top, and
        // the list makes its lock ready for the save to come.
        changes.enter(score, line, 0);
        file.prepareSave();
        for (;;) {
            const auto started = Clock::now();
            try {
                file.save(tableName, changes);
                saveTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
                ++saved;
                std::printf("entry\t%s\t%s\n", qUtf8Printable(tableName), qUtf8Printable(line));
                // A client may show the file as it was a moment ago, or fail
                // to read it: a missing entry is looked for again, up to five
                // times a second apart, in a table that could be read.
                for (int look = 1;; ++look) {
                    const ScoreFile::Table table = file.read(tableName);
                    if (!table.readError && keptIn(table, score, line))
                        break;
                    if (look == 5) {
                        ++lost;
                        std::fprintf(stderr, "lost: %s%s\n", qUtf8Printable(line),
                                     table.readError ? " (not read)" : "");
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
                break;
            } catch (const AppError &error) {
                ++failed;
                std::fprintf(stderr, "failed: %s\n", qUtf8Printable(error.text()));
                if (Clock::now() >= end)
                    break;
                // A player reads the message before closing again.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    std::sort(saveTimes.begin(), saveTimes.end());
    const double worst = saveTimes.empty() ? 0 : saveTimes.back();
    const double p99 = saveTimes.empty() ? 0 : saveTimes[std::size_t(double(saveTimes.size() - 1) * 0.99)];
    std::printf("saved=%d failed=%d lost=%d worst_ms=%.1f p99_ms=%.1f\n", saved, failed, lost, worst, p99);
    return 0;
}

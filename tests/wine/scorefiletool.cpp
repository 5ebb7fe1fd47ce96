// SPDX-License-Identifier: GPL-3.0-or-later
// The score file's rules as a command, built the same for Linux and for
// Windows, so that each build can read what the other wrote:
//   scorefiletool save DIRECTORY TABLE SCORE DATE NAME   enters SCORE with DATE
//       and NAME at its rank and saves, as a game and "Schließen" do
//   scorefiletool read DIRECTORY TABLE                   prints each rank as it reads:
//       "<rank> <value as stored> <line as shown>", then "error <text>" if any
// Texts are given and printed as the hexadecimal digits of their UTF-8, so that
// no code page of either system stands between the two.
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace {

QString fromHex(const char *hex)
{
    return QString::fromUtf8(QByteArray::fromHex(QByteArray(hex)));
}

QByteArray hex(const QString &text)
{
    const QByteArray digits = text.toUtf8().toHex();
    return digits.isEmpty() ? QByteArray("-") : digits;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray command = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (!((command == "save" && argc == 7) || (command == "read" && argc == 4))) {
        std::fprintf(stderr, "usage: scorefiletool save DIRECTORY TABLE SCORE DATE NAME | read DIRECTORY TABLE\n"
                             "       (TABLE, DATE and NAME as hexadecimal UTF-8)\n");
        return 2;
    }
    const ScoreFile file{QString::fromLocal8Bit(argv[2])};
    const QString table = fromHex(argv[3]);
    try {
        if (command == "save") {
            const qint32 score = QByteArray(argv[4]).toInt();
            const ScoreFile::Table before = file.read(table);
            // Above the first rank whose score is not higher, as a game enters it.
            qsizetype at = 0;
            while (at < before.lines.size() && before.scores[std::size_t(at)] > score)
                ++at;
            TableChanges changes(before.lines);
            changes.enter(score, scoreLine(score, fromHex(argv[5]) + u'\t' + fromHex(argv[6])), at);
            file.save(table, changes);
            return 0;
        }
        const ScoreFile::Table read = file.read(table);
        for (int rank = 0; rank < ScoreFile::Ranks; ++rank)
            std::printf("%d %s %s\n", rank + 1, hex(read.stored[rank]).constData(), hex(read.lines[rank]).constData());
        if (read.readError)
            std::printf("error %s\n", hex(*read.readError).constData());
        return 0;
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", error.text().toUtf8().constData());
        return 1;
    }
}

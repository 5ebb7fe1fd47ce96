// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefixture.h"

#include "scorefile/scorefile.h"
#include "testsupport.h"


namespace bench {

namespace {

// Our table number t takes the operation name OurOperations[t % 5], so the names repeat every five
// tables.
const char *const OurOperations[] = {"Addition", "Subtraktion", "Multiplikation", "Division",
                                     "Zufallsoperator"};

void appendSection(QByteArray &text, const QByteArray &name, int seed)
{
    text += '[' + name + "]\r\n";
    for (int rank = 1; rank <= ScoreFile::Ranks; ++rank) {
        // Scores fall with the rank; dates and names vary, one with an umlaut.
        const int score = 20 * (ScoreFile::Ranks + 1 - rank) + seed % 17;
        // The score is zero-padded to four digits; the day runs from 1 to 28 and shifts with the
        // seed. Every third rank gets the name with the byte 0xFC.
        text += QByteArray::number(rank) + "= " + QByteArray::number(score).rightJustified(4, '0') + '\t'
                + QByteArray::number(1 + (seed + rank) % 28).rightJustified(2, '0') + '.'
                + QByteArray::number(1 + rank % 12).rightJustified(2, '0') + ".2024\t"
                + (rank % 3 == 0 ? QByteArray("J\xFCrgen") : "Spieler " + QByteArray::number(rank))
                + "\r\n";
    }
    text += "\r\n";
}

} // namespace

QByteArray sharedScoreFile(int otherSections, int ourTables)
{
    QByteArray text;
    // A guess of bytes per section; the array still grows if the text runs past it.
    text.reserve(qsizetype(otherSections + ourTables) * 560);
    // The number s % 97 repeats, but "Stufe s" keeps every name distinct.
    for (int s = 0; s < otherSections; ++s)
        appendSection(text, "Rechenprogramm " + QByteArray::number(s % 97) + " Stufe " + QByteArray::number(s),
                      s);
    for (int t = 0; t < ourTables; ++t) {
        // For t = 1: "Zalvento 1/20 Subtraktion ohne Zeit".
        const QByteArray name = t == 0 ? FirstTable.toLatin1()
                                       : "Zalvento 1/" + QByteArray::number(10 * (t + 1)) + ' '
                                             + OurOperations[t % 5] + (t % 2 ? " ohne Zeit" : "");
        // The seed goes on counting after the other sections, so our tables' scores and dates
        // differ from theirs.
        appendSection(text, name, otherSections + t);
    }
    return text;
}

void writeScoreFile(const QString &directory, const QByteArray &bytes)
{
    // The path comes from ScoreFile, so the bytes land where ScoreFile reads them.
    putFile(ScoreFile(directory).path(), bytes);
}

} // namespace bench

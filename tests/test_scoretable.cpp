// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakescoretableview.h"
#include "highscore/scoretable.h"
#include "scorefile/apperror.h"
#include "scorefile/scorefile.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QDir>
#include <optional>
#include <gtest/gtest.h>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using ::PrintTo;

const QString Addition = u"Zalvento 1/20 Addition"_s;
const QString Today = u"19.06.2005"_s;

class ScoreTableTest : public ::testing::Test {
protected:
    ScoreDirectory dir;
    ScoreFile file{dir.path()};
    FakeScoreTableView view;
    ScoreTable table{view, file, [] { return Today; }};

    // The player whose name a new entry carries.
    QString player = u"Anna"_s;

    // Stores the scores as ranks 1, 2, ... of the table, then loads it.
    void loadScores(const std::vector<qint32> &scores)
    {
        QStringList lines;
        for (std::size_t i = 0; i < scores.size(); ++i)
            lines.append(scoreLine(scores[i], Today + u"\tP"_s + QString::number(i + 1)));
        file.write(Addition, lines);
        table.load(Addition);
    }

    std::vector<qint32> tableScores() const
    {
        std::vector<qint32> scores;
        for (int r = 1; r <= ScoreTable::Ranks; ++r)
            scores.push_back(table.score(r));
        return scores;
    }

    // Saves, which must fail: the user reads that the file cannot be
    // written, the file stays as it was, and the window closes `closings`
    // times (0: it stays open for another try).
    void expectSaveRefused(const QByteArray &before, int closings)
    {
        try {
            table.saveAndClose(Addition);
            ADD_FAILURE() << "the save went through";
        } catch (const AppError &error) {
            // The write error first, then what is wrong where that is known.
            EXPECT_TRUE(error.text().startsWith(u"In "_s + dir.scorePath() + u" kann nicht geschrieben werden"_s))
                << error.text().toStdString();
        }
        EXPECT_EQ(dir.scoreBytes(), before);
        EXPECT_EQ(view.closings, closings);
    }
};

TEST_F(ScoreTableTest, LoadShowsTheTableUnderItsNameAndForgetsTheLastEntry)
{
    loadScores({30});
    table.enterScore(40, player);
    ASSERT_EQ(table.newIndexValue(), 0);
    table.load(Addition);
    EXPECT_EQ(view.heading, Addition);
    EXPECT_EQ(table.newIndexValue(), -1);
    ASSERT_EQ(view.lines.size(), ScoreTable::Ranks);
    EXPECT_EQ(view.lines[0], u" 0030\t19.06.2005\tP1"_s);
    EXPECT_EQ(view.lines[1], u" 0000\t"_s);
}

TEST_F(ScoreTableTest, LoadWithoutTableNameUsesZalvento)
{
    file.write(u"Zalvento"_s, {scoreLine(9, u"d\tn")});
    const QString name = ScoreTable::tableNameOrDefault(QString());
    EXPECT_EQ(name, u"Zalvento"_s);
    EXPECT_EQ(ScoreTable::tableNameOrDefault(Addition), Addition);
    table.load(name);
    EXPECT_EQ(view.heading, u"Zalvento"_s);
    EXPECT_EQ(table.score(1), 9);
}

struct EntryCase {
    const char *name;
    std::vector<qint32> stored;
    qint32 newScore;
    int newIndex; // -1: no entry
};

class ScoreEntry : public ScoreTableTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ScoreEntry, GoesAboveTheFirstScoreNotHigher)
{
    const EntryCase &c = GetParam();
    loadScores(c.stored);
    const std::vector<qint32> before = tableScores();
    const QStringList linesBefore = view.lines;
    view.typedName = u"typed"_s;

    table.enterScore(c.newScore, player);

    EXPECT_EQ(view.typedName, u"Anna"_s) << "the name field shows the player's name";
    EXPECT_EQ(table.newIndexValue(), c.newIndex);
    if (c.newIndex < 0) {
        EXPECT_EQ(view.lines, linesBefore);
        EXPECT_EQ(tableScores(), before);
        EXPECT_EQ(view.selections, 0);
        return;
    }
    QStringList lines = linesBefore;
    lines.insert(c.newIndex, u" "_s + QString::number(c.newScore).rightJustified(4, u'0')
                                 + u"\t19.06.2005\tAnna"_s);
    EXPECT_EQ(view.lines, lines);
    EXPECT_EQ(view.selected, c.newIndex);
    std::vector<qint32> scores = before;
    scores.insert(scores.begin() + c.newIndex, c.newScore);
    scores.pop_back();
    EXPECT_EQ(tableScores(), scores);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScoreEntry,
    ::testing::Values(
        EntryCase{"NewBestGoesToTheTop", {50, 40, 30}, 60, 0},
        EntryCase{"EqualToTheFifthGoesAboveIt", {50, 40, 30, 20, 10, 5}, 10, 4},
        EntryCase{"EqualToTheBestGoesAboveIt", {50}, 50, 0},
        EntryCase{"FirstEmptyRank", {50, 40}, 1, 2},
        EntryCase{"EmptyTable", {}, 1, 0},
        EntryCase{"LowerThanTwentyRanks",
                  {100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81},
                  80, -1},
        EntryCase{"EqualToTheTwentieth",
                  {100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81},
                  81, 19},
        EntryCase{"NoScore", {50}, 0, -1},
        EntryCase{"NegativeScore", {50}, -3, -1}),
    CaseName);

TEST_F(ScoreTableTest, TwentyFirstLineStaysOnShowButIsNotSaved)
{
    loadScores({100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81});
    table.enterScore(500, player);
    ASSERT_EQ(view.lines.size(), 21);
    const QStringList shown = view.lines;
    table.saveAndClose(Addition);
    EXPECT_EQ(file.read(Addition).lines, shown.first(ScoreTable::Ranks));
}

TEST_F(ScoreTableTest, EntryIntoAnEmptiedListIsItsOnlyLine)
{
    loadScores({50, 40});
    view.bestOnlyChecked = false;
    table.clear();
    table.enterScore(7, player);
    EXPECT_EQ(view.lines, QStringList{u" 0007\t19.06.2005\tAnna"_s});
    EXPECT_EQ(table.newIndexValue(), 0);
    EXPECT_EQ(view.selected, 0) << "the new entry is selected";
    EXPECT_EQ(table.score(1), 7);
}

struct ClearCase {
    const char *name;
    bool answerYes;
    bool bestOnly;
    std::vector<qint32> stored;
    int shown;     // lines in the list before, as loaded (20) or as an earlier clearing left it
    int linesLeft; // lines in the list after
};

class ClearTable : public ScoreTableTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTable, AsksThenKeepsTheBestOrNothing)
{
    const ClearCase &c = GetParam();
    loadScores(c.stored);
    while (view.lines.size() > c.shown)
        view.lines.removeLast();
    const QStringList before = view.lines;
    const std::vector<qint32> scoresBefore = tableScores();
    view.answerYes = c.answerYes;
    view.bestOnlyChecked = c.bestOnly;

    table.clear();

    EXPECT_EQ(view.questions, 1);
    EXPECT_EQ(view.lines, before.first(c.linesLeft));
    for (int r = 1; r <= ScoreTable::Ranks; ++r)
        EXPECT_EQ(table.score(r), r <= c.linesLeft ? scoresBefore[r - 1] : 0) << "rank " << r;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClearTable,
    ::testing::Values(ClearCase{"NoKeepsEverything", false, false, {50, 40}, 20, 20},
                      ClearCase{"NoWithBestKeepsEverything", false, true, {50, 40}, 20, 20},
                      ClearCase{"YesRemovesEverything", true, false, {50, 40}, 20, 0},
                      ClearCase{"YesWithBestKeepsTheFirst", true, true, {50, 40}, 20, 1},
                      ClearCase{"YesWithBestOnOneLineChangesNothing", true, true, {50}, 1, 1},
                      ClearCase{"YesWithBestOnNoLineChangesNothing", true, true, {}, 0, 0}),
    CaseName);

TEST_F(ScoreTableTest, SaveAfterClearingWritesTwentyEmptyValues)
{
    loadScores({50, 40});
    table.clear();
    table.saveAndClose(Addition);
    const QByteArray expected = "[Zalvento 1/20 Addition]\r\n1=\r\n2=\r\n3=\r\n4=\r\n5=\r\n6=\r\n7=\r\n"
                                "8=\r\n9=\r\n10=\r\n11=\r\n12=\r\n13=\r\n14=\r\n15=\r\n16=\r\n17=\r\n"
                                "18=\r\n19=\r\n20=\r\n";
    EXPECT_EQ(dir.scoreBytes(), expected);
}

struct AdoptCase {
    const char *name;
    const char16_t *newLineRest; // after the score's TAB, as entered
    const char16_t *typed;
    const char16_t *expected;
};

class AdoptName : public ScoreTableTest, public ::testing::WithParamInterface<AdoptCase> {};

TEST_P(AdoptName, ReplacesTheNameOfTheNewEntryOnly)
{
    const AdoptCase &c = GetParam();
    loadScores({50, 30});
    player = QString::fromUtf16(c.newLineRest).section(u'\t', 1);
    table.enterScore(42, player);
    ASSERT_EQ(table.newIndexValue(), 1);
    const int selections = view.selections;
    view.typedName = QString::fromUtf16(c.typed);

    EXPECT_EQ(table.AdoptName(), QString::fromUtf16(c.typed));

    EXPECT_EQ(view.lines[1], QString::fromUtf16(c.expected));
    EXPECT_EQ(view.lines[0], u" 0050\t19.06.2005\tP1"_s);
    EXPECT_EQ(view.lines.size(), 21);
    EXPECT_EQ(view.selections, selections) << "the renamed line is not selected again";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdoptName,
    ::testing::Values(AdoptCase{"NoNameYet", u"19.06.2005\t", u"Anna", u" 0042\t19.06.2005\tAnna"},
                      AdoptCase{"OtherName", u"19.06.2005\tBob", u"Anna", u" 0042\t19.06.2005\tAnna"},
                      AdoptCase{"EmptyName", u"19.06.2005\tBob", u"", u" 0042\t19.06.2005\t"},
                      AdoptCase{"NameWithTab", u"19.06.2005\tBob", u"A\tB", u" 0042\t19.06.2005\tA\tB"}),
    CaseName);

TEST_F(ScoreTableTest, AdoptNameWithoutNewEntryOnlyGivesThePlayersName)
{
    loadScores({50, 30});
    const QStringList before = view.lines;
    view.typedName = u"Bob"_s;
    EXPECT_EQ(table.AdoptName(), u"Bob"_s);
    EXPECT_EQ(view.lines, before);
}

TEST_F(ScoreTableTest, AdoptNameAfterClearRenamesNothing)
{
    // Before, adopting a name after "Löschen" had removed the new entry failed
    // with a list-index error.
    for (const bool bestOnly : {true, false}) {
        loadScores({50, 40, 30, 20});
        table.enterScore(25, player);
        ASSERT_EQ(table.newIndexValue(), 3);
        view.bestOnlyChecked = bestOnly;
        table.clear();
        const QStringList cleared = view.lines;
        view.typedName = u"Bob"_s;

        QString adopted;
        EXPECT_NO_THROW(adopted = table.AdoptName());

        EXPECT_EQ(adopted, u"Bob"_s);
        EXPECT_EQ(view.lines, cleared);
    }
}

TEST_F(ScoreTableTest, AdoptNameAfterKeepingTheBestRenamesANewBest)
{
    loadScores({50, 40});
    table.enterScore(60, player);
    view.bestOnlyChecked = true;
    table.clear();
    view.typedName = u"Bob"_s;
    player = table.AdoptName();
    EXPECT_EQ(view.lines, QStringList{u" 0060\t19.06.2005\tBob"_s});
}

TEST_F(ScoreTableTest, BadStoredScoreIsReportedAndEveryRankIsStillRead)
{
    // Before, reading stopped at a stored score that was not an integer: the
    // ranks after it were not shown, and the next save wrote them as empty.
    putFile(dir.scorePath(), "[Zalvento 1/20 Addition]\r\n1=0050\td\tA\r\n2=abc\td\tB\r\n"
                             "3=0030\td\tC\r\n4=0020\td\tD\r\n");
    try {
        table.load(Addition);
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), u"'abc' ist kein gültiger Integerwert"_s);
    }
    ASSERT_EQ(view.lines.size(), ScoreTable::Ranks);
    EXPECT_EQ(view.lines[1], u" abc\td\tB"_s) << "the bad rank keeps its text";
    EXPECT_EQ(view.lines[3], u" 0020\td\tD"_s);
    EXPECT_EQ(table.score(3), 30);
    EXPECT_EQ(table.score(2), 0);

    table.enterScore(25, player);
    EXPECT_EQ(table.newIndexValue(), 1) << "a bad rank counts as empty";
    table.saveAndClose(Addition);
    const ScoreFile::Table saved = file.read(Addition);
    EXPECT_EQ(saved.lines.first(5), (QStringList{u" 0050\td\tA"_s, u" 0025\t19.06.2005\tAnna"_s,
                                                 u" abc\td\tB"_s, u" 0030\td\tC"_s, u" 0020\td\tD"_s}));
    EXPECT_EQ(saved.badScore, u"abc"_s);
}

TEST_F(ScoreTableTest, SaveWritesTheTableAndCloses)
{
    loadScores({50});
    table.enterScore(60, player);
    table.saveAndClose(Addition);
    EXPECT_EQ(view.closings, 1);
    EXPECT_EQ(file.read(Addition).lines.first(2), view.lines.first(2));
}

TEST_F(ScoreTableTest, FailedSaveLeavesTheFileWholeAndKeepsTheEntryForAnotherTry)
{
    // Before, the ranks were written one by one, so a write that failed part of
    // the way left a table that was half new and half old; and later the
    // window closed after the message, and the player's entry was gone.
    loadScores({50, 40, 30});
    const QByteArray before = dir.scoreBytes();
    table.enterScore(60, player);
    // A directory where the lock file belongs makes the save fail.
    ASSERT_TRUE(QFile::remove(dir.lockPath()));
    ASSERT_TRUE(QDir().mkdir(dir.lockPath()));
    expectSaveRefused(before, 0);

    // Once the file can be written again, closing again saves the entry.
    ASSERT_TRUE(QDir().rmdir(dir.lockPath()));
    table.saveAndClose(Addition);
    EXPECT_EQ(view.closings, 1);
    EXPECT_EQ(file.read(Addition).scores[0], 60);
}

// What another running copy saved into the table after this window loaded
// it: its entries are named Q1, Q2, ... by rank.
QStringList otherCopysTable(const std::vector<qint32> &scores)
{
    QStringList lines;
    for (std::size_t i = 0; i < scores.size(); ++i)
        lines.append(scoreLine(scores[i], u"18.06.2005\tQ"_s + QString::number(i + 1)));
    return lines;
}

// The table's ranks that are not empty, as "score name".
QString Ranks(const ScoreFile::Table &table)
{
    QStringList ranks;
    for (int r = 0; r < ScoreFile::Ranks; ++r) {
        if (table.lines[r] != scoreLine(0, {}))
            ranks.append(QString::number(table.scores[r]) + u' ' + table.lines[r].section(u'\t', 2));
    }
    return ranks.join(u", ");
}

std::vector<qint32> descending(qint32 from, int count)
{
    std::vector<qint32> scores;
    for (int i = 0; i < count; ++i)
        scores.push_back(from - i);
    return scores;
}

QString otherCopysRanks(qint32 from, int count)
{
    QStringList ranks;
    for (int i = 0; i < count; ++i)
        ranks.append(QString::number(from - i) + u" Q"_s + QString::number(i + 1));
    return ranks.join(u", ");
}

// One thing done in the window: enter a score, put the name "Bob" on the
// entry, clear everything, or clear all but the best.
struct Step {
    enum Kind { Enter, NameBob, ClearAll, KeepBest } kind;
    qint32 score = 0;
};

struct ReplayCase {
    const char *name;
    std::vector<qint32> loaded; // the table when this window loaded it
    std::vector<qint32> since;  // the table as another copy saved it meanwhile
    std::vector<Step> steps;
    QString expected; // the table's ranks after this window's save
};

class SaveBesideAnotherCopy : public ScoreTableTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(SaveBesideAnotherCopy, KeepsWhatItSavedAndAddsThisWindowsChanges)
{
    // Before, a save wrote this window's view over all 20 ranks, so whatever
    // another copy had saved since this window loaded the table was lost.
    const ReplayCase &c = GetParam();
    loadScores(c.loaded);
    file.write(Addition, otherCopysTable(c.since));
    for (const Step &step : c.steps) {
        switch (step.kind) {
        case Step::Enter:
            table.enterScore(step.score, player);
            break;
        case Step::NameBob:
            view.typedName = u"Bob"_s;
            player = table.AdoptName();
            break;
        case Step::ClearAll:
        case Step::KeepBest:
            view.bestOnlyChecked = step.kind == Step::KeepBest;
            table.clear();
            break;
        }
    }

    table.saveAndClose(Addition);

    EXPECT_EQ(Ranks(file.read(Addition)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveBesideAnotherCopy,
    ::testing::Values(
        ReplayCase{"EntryGoesAmongTheOtherCopysByScore", {50, 40}, {60, 45, 30}, {{Step::Enter, 50}},
                   u"60 Q1, 50 Anna, 45 Q2, 30 Q3"_s},
        ReplayCase{"EqualScoreGoesAboveTheOtherCopys", {50}, {70, 45}, {{Step::Enter, 45}},
                   u"70 Q1, 45 Anna, 45 Q2"_s},
        ReplayCase{"NameFollowsTheEntry", {50, 40}, {70, 60, 50}, {{Step::Enter, 45}, {Step::NameBob}},
                   u"70 Q1, 60 Q2, 50 Q3, 45 Bob"_s},
        ReplayCase{"ViewingOnlyWritesNothing", {50}, {60, 50}, {}, u"60 Q1, 50 Q2"_s},
        ReplayCase{"NamingWithoutEntryWritesNothing", {50}, {60, 50}, {{Step::NameBob}}, u"60 Q1, 50 Q2"_s},
        // A clearing takes off what this window showed; the other copy's
        // table, saved after this window loaded, was never on show here.
        ReplayCase{"ClearingKeepsWhatWasNeverOnShow", {50}, {60, 50}, {{Step::ClearAll}}, u"60 Q1, 50 Q2"_s},
        ReplayCase{"ClearThenEntryGoesAmongWhatWasNeverOnShow", {50, 40}, {60, 50, 40},
                   {{Step::ClearAll}, {Step::Enter, 7}}, u"60 Q1, 50 Q2, 40 Q3, 7 Anna"_s},
        ReplayCase{"KeepingTheBestClearsTheOwnEntryBelowIt", {80, 50}, {80, 50},
                   {{Step::Enter, 60}, {Step::KeepBest}}, u"80 Q1, 50 Q2"_s},
        ReplayCase{"KeepingTheBestKeepsANamedEntryThatIsBest", {50}, {55, 50},
                   {{Step::Enter, 60}, {Step::KeepBest}, {Step::NameBob}}, u"60 Bob, 55 Q1, 50 Q2"_s},
        ReplayCase{"KeepBestThenLowerEntryGoesAmongWhatWasNeverOnShow", {50, 40}, {70, 60},
                   {{Step::KeepBest}, {Step::Enter, 5}}, u"70 Q1, 60 Q2, 5 Anna"_s},
        ReplayCase{"TwentyHigherScoresLeaveNoRank", {50}, descending(100, 20), {{Step::Enter, 60}},
                   otherCopysRanks(100, 20)},
        ReplayCase{"EntryPushesTheTwentiethOut", {50}, descending(100, 20), {{Step::Enter, 82}},
                   otherCopysRanks(100, 18) + u", 82 Anna, 82 Q19"_s}),
    CaseName);

// Another running copy, which loads the table, enters `score` for `name`,
// may clear the table, and saves.
void otherCopySaves(ScoreFile &file, qint32 score, const QString &name)
{
    FakeScoreTableView otherView;
    ScoreTable other(otherView, file, [] { return Today; });
    other.load(Addition);
    other.enterScore(score, name);
    other.saveAndClose(Addition);
}

struct ClearBesideCase {
    const char *name;
    qint32 othersScore; // saved by another copy after this window loaded
    bool keepBest;
    QString expected;
};

class ClearBesideAnotherCopy : public ScoreTableTest, public ::testing::WithParamInterface<ClearBesideCase> {};

TEST_P(ClearBesideAnotherCopy, TakesOffWhatThisWindowShowedAndKeepsTheRest)
{
    // Before, "Löschen" cleared the table as the file held it at the save: an
    // entry that another copy saved after this window had loaded was wiped,
    // though this window never showed it.
    const ClearBesideCase &c = GetParam();
    loadScores({50, 40, 30});
    table.enterScore(35, player);
    otherCopySaves(file, c.othersScore, u"Eva"_s);
    view.bestOnlyChecked = c.keepBest;
    table.clear();
    table.saveAndClose(Addition);
    EXPECT_EQ(Ranks(file.read(Addition)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClearBesideAnotherCopy,
    ::testing::Values(ClearBesideCase{"ClearAll", 45, false, u"45 Eva"_s},
                      ClearBesideCase{"KeepBest", 45, true, u"50 P1, 45 Eva"_s},
                      ClearBesideCase{"KeepBestUnderABetterScore", 60, true, u"60 Eva, 50 P1"_s},
                      ClearBesideCase{"ClearAllOfABetterScore", 60, false, u"60 Eva"_s}),
    CaseName);

TEST_F(ScoreTableTest, NameAdoptedAfterKeepingTheBestFollowsTheEntryPastAnotherCopysSave)
{
    // A name put on the entry after "Löschen" with "Bestwert" kept it, while
    // another copy saved meanwhile, must reach the file too.
    loadScores({50, 40});
    table.enterScore(60, player);
    view.bestOnlyChecked = true;
    table.clear();
    otherCopySaves(file, 55, u"Eva"_s);
    view.typedName = u"Bob"_s;
    player = table.AdoptName();
    EXPECT_EQ(view.lines, QStringList{u" 0060\t19.06.2005\tBob"_s});
    table.saveAndClose(Addition);
    EXPECT_EQ(Ranks(file.read(Addition)), u"60 Bob, 55 Eva"_s);
}

TEST_F(ScoreTableTest, NewTableClearedWithBestIsWrittenWhole)
{
    // Before, a table new to the file, cleared with "Bestwert" and saved, was
    // written with the keys 2 to 20 only: rank 1 had neither moved nor changed.
    table.load(Addition);
    view.bestOnlyChecked = true;
    table.clear();
    table.saveAndClose(Addition);
    QByteArray expected = "[Zalvento 1/20 Addition]\r\n1= 0000\t\r\n";
    for (int r = 2; r <= ScoreTable::Ranks; ++r)
        expected += QByteArray::number(r) + "=\r\n";
    EXPECT_EQ(dir.scoreBytes(), expected);
}

struct StoredTextCase {
    const char *name;
    QByteArray stored; // the table's ranks as the file holds them
    qint32 newScore;
    QByteArray saved; // the start of the file after the save
};

class StoredTextOnSave : public ScoreTableTest, public ::testing::WithParamInterface<StoredTextCase> {};

TEST_P(StoredTextOnSave, StaysWhereTheListShowsItOtherwise)
{
    const StoredTextCase &c = GetParam();
    const QByteArray header = "[Zalvento 1/20 Addition]\r\n";
    putFile(dir.scorePath(), header + c.stored);
    table.load(Addition);
    table.enterScore(c.newScore, player);
    table.saveAndClose(Addition);
    EXPECT_TRUE(dir.scoreBytes().startsWith(header + c.saved)) << dir.scoreBytes().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredTextOnSave,
    ::testing::Values(
        // A save writes only the ranks that it changes: an unmoved rank stays
        // as stored, without the blank that the list shows in front of it.
        StoredTextCase{"RankThatNeitherMovedNorChanged", "1=0050\td\tA\r\n2=0030\td\tB\r\n", 40,
                       "1=0050\td\tA\r\n2= 0040\t19.06.2005\tAnna\r\n3= 0030\td\tB\r\n"},
        // Before, a rank stored without a TAB ("hello", "5") read as an empty
        // rank and, once an entry moved it down, was written as blank, 0000,
        // TAB: its text was lost.
        StoredTextCase{"MovedRankWithoutATab", "1=0050\td\tA\r\n2=hello\r\n3=5\r\n", 60,
                       "1= 0060\t19.06.2005\tAnna\r\n2= 0050\td\tA\r\n3=hello\r\n4=5\r\n5= 0000\t\r\n"}),
    CaseName);

// The file's inode number is POSIX's; test_scorefile_win.cpp asks Windows'
// file index that a save without changes leaves the file alone.
#ifndef Q_OS_WIN
TEST_F(ScoreTableTest, WindowThatChangedNothingLeavesTheFileAlone)
{
    // Before, closing a list that was only viewed rewrote the whole table.
    putFile(dir.scorePath(), "[Zalvento 1/20 Addition]\r\n1=0050\td\tA\r\n");
    table.load(Addition);
    table.enterScore(0, player);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.scorePath()).constData(), &before), 0);
    table.saveAndClose(Addition);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.scorePath()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(dir.scoreBytes(), "[Zalvento 1/20 Addition]\r\n1=0050\td\tA\r\n");
}

#endif

TEST_F(ScoreTableTest, StoredTextOfARankThatOnlyMovedIsKept)
{
    // Before, a stored "-5" was written back as "00-5", which no load accepts.
    // Moved ranks go back as the list shows them where that line reads back
    // as itself, and with their stored text where it would not, or where the
    // stored value was no score line ("x", which read from within quotes).
    putFile(dir.scorePath(), "[Zalvento 1/20 Addition]\r\n1=0050\td\tA\r\n2=-5\td\tB\r\n"
                             "3=\" 7\td\tC \"\r\n4='x'\r\n");
    table.load(Addition);
    table.enterScore(60, player);
    table.saveAndClose(Addition);
    EXPECT_TRUE(dir.scoreBytes().startsWith("[Zalvento 1/20 Addition]\r\n1= 0060\t19.06.2005\tAnna\r\n"
                                            "2= 0050\td\tA\r\n3=-5\td\tB\r\n4=\" 7\td\tC \"\r\n5=x\r\n6= 0000\t\r\n"))
        << dir.scoreBytes().toStdString();
    const ScoreFile::Table saved = file.read(Addition);
    EXPECT_FALSE(saved.badScore.has_value()) << saved.badScore->toStdString();
    EXPECT_EQ(saved.scores[2], -5);
    EXPECT_EQ(saved.lines[3], u" 0007\td\tC "_s);
}

// The copies are forked processes, which only POSIX systems make;
// test_scorefile_win.cpp runs two copies of a program that save at once.
#ifndef Q_OS_WIN
TEST_F(ScoreTableTest, TwoCopiesSavingAtOnceKeepBothEntries)
{
    // Before, of two copies that had both loaded the table, the one that saved
    // last wrote its view over the other's entry.
    loadScores({50, 40, 30});
    for (int round = 1; round <= 4; ++round) {
        int loaded[2];
        int go[2];
        ASSERT_EQ(::pipe(loaded), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> copies;
        for (const int copyNumber : {0, 1}) {
            copies.push_back(forked([&] {
                ::close(loaded[0]);
                ::close(go[1]);
                FakeScoreTableView ownView;
                ScoreTable own(ownView, file, [] { return Today; });
                own.load(Addition);
                // Both have loaded before either saves; then both save at once.
                char done = 0;
                if (::write(loaded[1], "l", 1) != 1 || ::read(go[0], &done, 1) != 0)
                    return 2;
                const QString name = (copyNumber ? u"Zwei"_s : u"Eins"_s) + QString::number(round);
                own.enterScore(60 + 2 * round + copyNumber, name);
                own.saveAndClose(Addition);
                return 0;
            }));
        }
        ::close(loaded[1]);
        ::close(go[0]);
        char ready[2];
        EXPECT_EQ(::read(loaded[0], ready, 1) + ::read(loaded[0], ready + 1, 1), 2);
        ::close(go[1]);
        ::close(loaded[0]);
        for (const pid_t copy : copies)
            EXPECT_EQ(exitCode(copy), 0);
    }
    EXPECT_EQ(Ranks(file.read(Addition)),
              u"69 Zwei4, 68 Eins4, 67 Zwei3, 66 Eins3, 65 Zwei2, 64 Eins2, 63 Zwei1, 62 Eins1, 50 P1, 40 P2, 30 P3"_s);
}

#endif

// A read error is made by taking every file descriptor, which is how POSIX
// systems run out; Windows has no such limit to lower, and its read errors
// are left to the cases of a directory at the file's place.
#ifndef Q_OS_WIN
// A sanitizer's runtime needs descriptors of its own to check a dynamic type,
// and with none left reports a false error; its builds see the same read
// errors made by strace in test_scorefileinjection.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Takes every free file descriptor, so that the next open fails with EMFILE:
// a read error that holds for root too. Gives them back when it goes.
class AllDescriptorsTaken {
public:
    AllDescriptorsTaken()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const rlimit low{std::min<rlim_t>(saved_.rlim_cur, 512), saved_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;)
            taken_.push_back(fd);
    }
    ~AllDescriptorsTaken()
    {
        for (const int fd : taken_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

#endif

enum class Unread { DirectoryAtTheFilesPlace, NoDescriptorLeft };

struct UnreadCase {
    const char *name;
    Unread cause;
    const char16_t *told; // after the path
};

class UnreadTable : public ScoreTableTest, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadTable, IsReportedAtLoadAndAWindowThatChangedNothingClosesWithoutAWord)
{
    // A list only looked at writes nothing, so closing it has nothing to
    // report on top of what loading said: neither "cannot be written" for a
    // directory at the file's place, nor after a read error.
    const UnreadCase &c = GetParam();
#ifndef Q_OS_WIN
    if (c.cause == Unread::NoDescriptorLeft && Sanitized)
        GTEST_SKIP() << "no descriptors left would trip the sanitizer itself";
#endif
    if (c.cause == Unread::DirectoryAtTheFilesPlace)
        ASSERT_TRUE(QDir().mkdir(dir.scorePath()));
    else
        loadScores({50});
#ifndef Q_OS_WIN
    std::optional<AllDescriptorsTaken> full;
    if (c.cause == Unread::NoDescriptorLeft)
        full.emplace();
#endif
    try {
        table.load(Addition);
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), dir.scorePath() + QString::fromUtf16(c.told));
    }
#ifndef Q_OS_WIN
    full.reset();
#endif
    table.enterScore(0, player);
    view.typedName = u"Bob"_s;
    table.AdoptName();
    EXPECT_NO_THROW(table.saveAndClose(Addition));
    EXPECT_EQ(view.closings, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadTable,
    ::testing::Values(UnreadCase{"DirectoryAtTheFilesPlace", Unread::DirectoryAtTheFilesPlace,
                                 u" ist keine eigene Datei und wird nicht gelesen"}
#ifndef Q_OS_WIN
                      ,
                      UnreadCase{"ReadError", Unread::NoDescriptorLeft, u" kann nicht gelesen werden"}
#endif
                      ),
    CaseName);

#ifndef Q_OS_WIN
TEST_F(ScoreTableTest, ReadErrorAtLoadIsReportedAndTheEntryGoesIntoTheFileAsItIsRead)
{
    // Before, a file that could not be read was taken for no file: the list
    // showed empty ranks and the next Schließen overwrote all stored ranks.
    // Then the list closed after the error and the game's entry was lost.
    // Now the entry goes into the file as the save reads it under the lock.
    if (Sanitized)
        GTEST_SKIP() << "no descriptors left would trip the sanitizer itself";
    loadScores({50, 40, 30});
    {
        const AllDescriptorsTaken full;
        try {
            table.load(Addition);
            ADD_FAILURE() << "no error";
        } catch (const AppError &error) {
            EXPECT_EQ(error.text(), dir.scorePath() + u" kann nicht gelesen werden"_s);
        }
    }
    ASSERT_EQ(view.lines.size(), ScoreTable::Ranks);
    EXPECT_EQ(table.score(1), 0);
    table.enterScore(45, player);
    table.saveAndClose(Addition);
    const ScoreFile::Table saved = file.read(Addition);
    EXPECT_EQ(saved.scores[0], 50);
    EXPECT_EQ(saved.scores[1], 45);
    EXPECT_EQ(saved.scores[2], 40);
    EXPECT_EQ(saved.scores[3], 30);
}

#endif

} // namespace

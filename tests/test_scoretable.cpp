// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/apperror.h"
#include "highscore/bestliste.h"
#include "highscore/scorefile.h"
#include "highscore/scoretable.h"
#include "scorefiletesting.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The high-score window reduced to what the table operations use of it.
class FakeView : public ScoreTableView {
public:
    QStringList lines;
    int selected = -1;
    int selections = 0;
    QString heading;
    QString nameText;
    bool bestOnly = false;
    bool answerYes = true;
    int questions = 0;
    int closings = 0;

    int LineCount() const override { return int(lines.size()); }
    QString Line(int index) const override { return lines.at(index); }
    void InsertLine(int index, const QString &line) override
    {
        ASSERT_TRUE(index >= 0 && index <= lines.size()) << "Zeile kann nicht eingefügt werden";
        lines.insert(index, line);
    }
    void RemoveLine(int index) override
    {
        ASSERT_TRUE(index >= 0 && index < lines.size()) << "Listenindex überschreitet das Maximum";
        lines.removeAt(index);
    }
    void ClearLines() override { lines.clear(); }
    void SelectLine(int index) override
    {
        selected = index;
        ++selections;
    }
    void SetHeading(const QString &text) override { heading = text; }
    void SetNameText(const QString &text) override { nameText = text; }
    QString NameText() const override { return nameText; }
    bool BestOnly() const override { return bestOnly; }
    bool ConfirmClear() override
    {
        ++questions;
        return answerYes;
    }
    void CloseWindow() override { ++closings; }
};

const QString Addition = u"Zalvento 1/20 Addition"_s;
const QString Today = u"19.06.2005"_s;

class ScoreTableTest : public ::testing::Test {
protected:
    ScoreDirectory dir;
    ScoreFile file{dir.Path()};
    FakeView view;
    ScoreTable table{view, file, [] { return Today; }};

    void SetUp() override
    {
        PlayerName = u"Anna"_s;
        TableName = Addition;
        NewScore = 0;
    }
    void TearDown() override
    {
        PlayerName.clear();
        TableName.clear();
        NewScore = 0;
    }

    // Stores the scores as ranks 1, 2, ... of the table, then loads it.
    void LoadScores(const std::vector<qint32> &scores)
    {
        QStringList lines;
        for (std::size_t i = 0; i < scores.size(); ++i)
            lines.append(ScoreLine(scores[i], Today + u"\tP"_s + QString::number(i + 1)));
        file.Write(Addition, lines);
        table.Load();
    }

    std::vector<qint32> Scores() const
    {
        std::vector<qint32> scores;
        for (int r = 1; r <= ScoreTable::Ranks; ++r)
            scores.push_back(table.Score(r));
        return scores;
    }
};

TEST_F(ScoreTableTest, LoadShowsTheTableUnderItsNameAndForgetsTheLastEntry)
{
    LoadScores({30});
    NewScore = 40;
    table.EnterScore();
    ASSERT_EQ(table.NewIndexValue(), 0);
    table.Load();
    EXPECT_EQ(view.heading, Addition);
    EXPECT_EQ(table.NewIndexValue(), -1);
    ASSERT_EQ(view.lines.size(), ScoreTable::Ranks);
    EXPECT_EQ(view.lines[0], u" 0030\t19.06.2005\tP1"_s);
    EXPECT_EQ(view.lines[1], u" 0000\t"_s);
}

TEST_F(ScoreTableTest, LoadWithoutTableNameUsesZalvento)
{
    TableName.clear();
    file.Write(u"Zalvento"_s, {ScoreLine(9, u"d\tn")});
    table.Load();
    EXPECT_EQ(TableName, u"Zalvento"_s);
    EXPECT_EQ(view.heading, u"Zalvento"_s);
    EXPECT_EQ(table.Score(1), 9);
}

struct EntryCase {
    const char *name;
    std::vector<qint32> stored;
    qint32 newScore;
    int newIndex; // -1: no entry
};

void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << c.name;
}

class ScoreEntry : public ScoreTableTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ScoreEntry, GoesAboveTheFirstScoreNotHigher)
{
    const EntryCase &c = GetParam();
    LoadScores(c.stored);
    const std::vector<qint32> before = Scores();
    const QStringList linesBefore = view.lines;
    view.nameText = u"typed"_s;
    NewScore = c.newScore;

    table.EnterScore();

    EXPECT_EQ(view.nameText, u"Anna"_s) << "the name field shows PlayerName";
    EXPECT_EQ(table.NewIndexValue(), c.newIndex);
    if (c.newIndex < 0) {
        EXPECT_EQ(view.lines, linesBefore);
        EXPECT_EQ(Scores(), before);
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
    EXPECT_EQ(Scores(), scores);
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
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScoreTableTest, TwentyFirstLineStaysOnShowButIsNotSaved)
{
    LoadScores({100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82, 81});
    NewScore = 500;
    table.EnterScore();
    ASSERT_EQ(view.lines.size(), 21);
    const QStringList shown = view.lines;
    table.SaveAndClose();
    EXPECT_EQ(file.Read(Addition).lines, shown.first(ScoreTable::Ranks));
}

TEST_F(ScoreTableTest, EntryIntoAnEmptiedListIsItsOnlyLine)
{
    LoadScores({50, 40});
    view.bestOnly = false;
    table.Clear();
    NewScore = 7;
    table.EnterScore();
    EXPECT_EQ(view.lines, QStringList{u" 0007\t19.06.2005\tAnna"_s});
    EXPECT_EQ(table.NewIndexValue(), 0);
    EXPECT_EQ(table.Score(1), 7);
}

struct ClearCase {
    const char *name;
    bool answerYes;
    bool bestOnly;
    std::vector<qint32> stored;
    int shown;     // lines in the list before, as loaded (20) or as an earlier clearing left it
    int linesLeft; // lines in the list after
};

void PrintTo(const ClearCase &c, std::ostream *out)
{
    *out << c.name;
}

class ClearTable : public ScoreTableTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTable, AsksThenKeepsTheBestOrNothing)
{
    const ClearCase &c = GetParam();
    LoadScores(c.stored);
    while (view.lines.size() > c.shown)
        view.lines.removeLast();
    const QStringList before = view.lines;
    const std::vector<qint32> scoresBefore = Scores();
    view.answerYes = c.answerYes;
    view.bestOnly = c.bestOnly;

    table.Clear();

    EXPECT_EQ(view.questions, 1);
    EXPECT_EQ(view.lines, before.first(c.linesLeft));
    for (int r = 1; r <= ScoreTable::Ranks; ++r)
        EXPECT_EQ(table.Score(r), r <= c.linesLeft ? scoresBefore[r - 1] : 0) << "rank " << r;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClearTable,
    ::testing::Values(ClearCase{"NoKeepsEverything", false, false, {50, 40}, 20, 20},
                      ClearCase{"NoWithBestKeepsEverything", false, true, {50, 40}, 20, 20},
                      ClearCase{"YesRemovesEverything", true, false, {50, 40}, 20, 0},
                      ClearCase{"YesWithBestKeepsTheFirst", true, true, {50, 40}, 20, 1},
                      ClearCase{"YesWithBestOnOneLineChangesNothing", true, true, {50}, 1, 1},
                      ClearCase{"YesWithBestOnNoLineChangesNothing", true, true, {}, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScoreTableTest, SaveAfterClearingWritesTwentyEmptyValues)
{
    LoadScores({50, 40});
    table.Clear();
    table.SaveAndClose();
    const QByteArray expected = "[Zalvento 1/20 Addition]\r\n1=\r\n2=\r\n3=\r\n4=\r\n5=\r\n6=\r\n7=\r\n"
                                "8=\r\n9=\r\n10=\r\n11=\r\n12=\r\n13=\r\n14=\r\n15=\r\n16=\r\n17=\r\n"
                                "18=\r\n19=\r\n20=\r\n";
    EXPECT_EQ(dir.ScoreBytes(), expected);
}

struct AdoptCase {
    const char *name;
    const char16_t *newLineRest; // after the score's TAB, as entered
    const char16_t *typed;
    const char16_t *expected;
};

void PrintTo(const AdoptCase &c, std::ostream *out)
{
    *out << c.name;
}

class AdoptName : public ScoreTableTest, public ::testing::WithParamInterface<AdoptCase> {};

TEST_P(AdoptName, ReplacesTheNameOfTheNewEntryOnly)
{
    const AdoptCase &c = GetParam();
    LoadScores({50, 30});
    PlayerName = QString::fromUtf16(c.newLineRest).section(u'\t', 1);
    NewScore = 42;
    table.EnterScore();
    ASSERT_EQ(table.NewIndexValue(), 1);
    const int selections = view.selections;
    view.nameText = QString::fromUtf16(c.typed);

    table.AdoptName();

    EXPECT_EQ(PlayerName, QString::fromUtf16(c.typed));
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
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScoreTableTest, AdoptNameWithoutNewEntryOnlySetsPlayerName)
{
    LoadScores({50, 30});
    const QStringList before = view.lines;
    view.nameText = u"Bob"_s;
    table.AdoptName();
    EXPECT_EQ(PlayerName, u"Bob"_s);
    EXPECT_EQ(view.lines, before);
}

TEST_F(ScoreTableTest, AdoptNameAfterClearRenamesNothing)
{
    // Before, adopting a name after "Löschen" had removed the new entry failed
    // with a list-index error.
    for (const bool bestOnly : {true, false}) {
        LoadScores({50, 40, 30, 20});
        NewScore = 25;
        table.EnterScore();
        ASSERT_EQ(table.NewIndexValue(), 3);
        view.bestOnly = bestOnly;
        table.Clear();
        const QStringList cleared = view.lines;
        view.nameText = u"Bob"_s;

        EXPECT_NO_THROW(table.AdoptName());

        EXPECT_EQ(PlayerName, u"Bob"_s);
        EXPECT_EQ(view.lines, cleared);
    }
}

TEST_F(ScoreTableTest, AdoptNameAfterKeepingTheBestRenamesANewBest)
{
    LoadScores({50, 40});
    NewScore = 60;
    table.EnterScore();
    view.bestOnly = true;
    table.Clear();
    view.nameText = u"Bob"_s;
    table.AdoptName();
    EXPECT_EQ(view.lines, QStringList{u" 0060\t19.06.2005\tBob"_s});
}

TEST_F(ScoreTableTest, BadStoredScoreIsReportedAndEveryRankIsStillRead)
{
    // Before, reading stopped at a stored score that was not an integer: the
    // ranks after it were not shown, and the next save wrote them as empty.
    PutFile(dir.ScorePath(), "[Zalvento 1/20 Addition]\r\n1=0050\td\tA\r\n2=abc\td\tB\r\n"
                             "3=0030\td\tC\r\n4=0020\td\tD\r\n");
    try {
        table.Load();
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.Text(), u"'abc' ist kein gültiger Integerwert"_s);
    }
    ASSERT_EQ(view.lines.size(), ScoreTable::Ranks);
    EXPECT_EQ(view.lines[1], u" abc\td\tB"_s) << "the bad rank keeps its text";
    EXPECT_EQ(view.lines[3], u" 0020\td\tD"_s);
    EXPECT_EQ(table.Score(3), 30);
    EXPECT_EQ(table.Score(2), 0);

    NewScore = 25;
    table.EnterScore();
    EXPECT_EQ(table.NewIndexValue(), 1) << "a bad rank counts as empty";
    table.SaveAndClose();
    const ScoreFile::Table saved = file.Read(Addition);
    EXPECT_EQ(saved.lines.first(5), (QStringList{u" 0050\td\tA"_s, u" 0025\t19.06.2005\tAnna"_s,
                                                 u" abc\td\tB"_s, u" 0030\td\tC"_s, u" 0020\td\tD"_s}));
    EXPECT_EQ(saved.badScore, u"abc"_s);
}

TEST_F(ScoreTableTest, SaveWritesTheTableAndCloses)
{
    LoadScores({50});
    NewScore = 60;
    table.EnterScore();
    table.SaveAndClose();
    EXPECT_EQ(view.closings, 1);
    EXPECT_EQ(NewScore, 0);
    EXPECT_EQ(file.Read(Addition).lines.first(2), view.lines.first(2));
}

TEST_F(ScoreTableTest, FailedSaveLeavesTheFileWholeReportsAndStillCloses)
{
    // Before, the ranks were written one by one, so a write that failed part of
    // the way left a table that was half new and half old.
    LoadScores({50, 40, 30});
    const QByteArray before = dir.ScoreBytes();
    NewScore = 60;
    table.EnterScore();
    // A directory where the lock file belongs makes the save fail.
    ASSERT_TRUE(QFile::remove(dir.LockPath()));
    ASSERT_TRUE(QDir().mkdir(dir.LockPath()));
    try {
        table.SaveAndClose();
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.Text(), u"In "_s + dir.ScorePath() + u" kann nicht geschrieben werden"_s);
    }
    EXPECT_EQ(dir.ScoreBytes(), before);
    EXPECT_EQ(view.closings, 1);
    EXPECT_EQ(NewScore, 0);
}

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

TEST_F(ScoreTableTest, ReadErrorAtLoadIsReportedAndTheTableIsNeverSaved)
{
    // Before, a file that could not be read was taken for no file: the list
    // showed empty ranks and the next Schließen overwrote all stored ranks.
    if (Sanitized)
        GTEST_SKIP() << "no descriptors left would trip the sanitizer itself";
    LoadScores({50, 40, 30});
    const QByteArray before = dir.ScoreBytes();
    {
        const AllDescriptorsTaken full;
        try {
            table.Load();
            ADD_FAILURE() << "no error";
        } catch (const AppError &error) {
            EXPECT_EQ(error.Text(), dir.ScorePath() + u" kann nicht gelesen werden"_s);
        }
    }
    ASSERT_EQ(view.lines.size(), ScoreTable::Ranks);
    EXPECT_EQ(table.Score(1), 0);
    NewScore = 60;
    table.EnterScore();
    try {
        table.SaveAndClose();
        ADD_FAILURE() << "saved over the file";
    } catch (const AppError &error) {
        EXPECT_EQ(error.Text(), u"In "_s + dir.ScorePath() + u" kann nicht geschrieben werden"_s);
    }
    EXPECT_EQ(dir.ScoreBytes(), before);
    EXPECT_EQ(view.closings, 1);

    // The next showing that reads the file saves as usual.
    table.Load();
    EXPECT_EQ(table.Score(1), 50);
    NewScore = 45;
    table.EnterScore();
    table.SaveAndClose();
    EXPECT_EQ(file.Read(Addition).scores[1], 45);
}

} // namespace

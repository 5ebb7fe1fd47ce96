// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/apperror.h"
#include "scorefile/inifile.h"
#include "scorefile/scorefile.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <cstring>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

using ::PrintTo;

// Most tests use this section name. It must match the "[Zalvento 1/20 Addition]" headers written
// into the IniText strings below.
const QString Addition = u"Zalvento 1/20 Addition"_s;

// A score and the line scoreLine must build from it when the rest of the line is
// "19.06.2005\tAnna".
struct LineCase {
    qint32 score;
    const char *line;
};

// Names each parameterised case by its score in gtest's output.
void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.score;
}

class ScoreLineFormat : public ::testing::TestWithParam<LineCase> {};

TEST_P(ScoreLineFormat, PadsTheScoreWithZerosToFourCharacters)
{
    // After the leading blank, the score's text is padded on the left with zeros to four
    // characters, and longer texts are kept whole: 12 gives " 0012", 12345 gives " 12345". The
    // zeros go before a minus sign, so -5 gives " 00-5".
    EXPECT_EQ(scoreLine(GetParam().score, u"19.06.2005\tAnna"), QString::fromUtf8(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Table, ScoreLineFormat,
                         ::testing::Values(LineCase{0, " 0000\t19.06.2005\tAnna"},
                                           LineCase{12, " 0012\t19.06.2005\tAnna"},
                                           LineCase{100, " 0100\t19.06.2005\tAnna"},
                                           LineCase{12345, " 12345\t19.06.2005\tAnna"},
                                           LineCase{-5, " 00-5\t19.06.2005\tAnna"},
                                           LineCase{-1234, " -1234\t19.06.2005\tAnna"},
                                           LineCase{INT_MIN, " -2147483648\t19.06.2005\tAnna"}));

// One stored value of rank 1, with the score, line and bad-score text that reading it must yield.
struct StoredCase {
    const char *name;
    const char *stored; // the value of key "1", as it stands in the file
    qint32 score;
    const char *line;
    const char *badScore; // the text the conversion error names, or none
};

class StoredRank : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredRank, ReadsAsScoreAndLine)
{
    const StoredCase &c = GetParam();
    // Builds a file text of a single section in which only key "1" is set, with the CRLF line ends
    // that the Windows fixtures use.
    const IniText ini("[Zalvento 1/20 Addition]\r\n1=" + QByteArray(c.stored) + "\r\n");
    const ScoreFile::Table table = ScoreFile::readFrom(ini, Addition);
    EXPECT_EQ(table.scores[0], c.score);
    EXPECT_EQ(table.lines[0], QString::fromUtf8(c.line));
    // Only cases that name a bad score expect one. Every other case must report none, and the
    // stream prints the unexpected text if one appears.
    if (c.badScore)
        EXPECT_EQ(table.badScore, QString::fromUtf8(c.badScore));
    else
        EXPECT_FALSE(table.badScore.has_value()) << table.badScore->toStdString();
}

// A value without a tab reads as an empty rank " 0000\t". Hex may start with "$", "0x" or "X", and
// "$FFFFFFFF" wraps to -1. A score text that does not convert gives score 0, stays in the line as
// it was stored and is named in badScore. Surrounding quotes are dropped, so "\"\tx\"" reads as "
// \tx".
INSTANTIATE_TEST_SUITE_P(
    Table, StoredRank,
    ::testing::Values(
        StoredCase{"Missing", "", 0, " 0000\t", nullptr},
        StoredCase{"NoTabWord", "abc", 0, " 0000\t", nullptr},
        StoredCase{"NoTabNumber", "17", 0, " 0000\t", nullptr},
        StoredCase{"WithoutLeadingBlank", "0012\t19.06.2005\tAnna", 12, " 0012\t19.06.2005\tAnna", nullptr},
        StoredCase{"WithLeadingBlank", " 0012\t19.06.2005\tAnna", 12, " 0012\t19.06.2005\tAnna", nullptr},
        StoredCase{"RestKeptExactly", "7\t19.06.2005\tA\tB  C", 7, " 0007\t19.06.2005\tA\tB  C", nullptr},
        StoredCase{"EmptyNameLosesTrailingTab", "0042\t19.06.2005\t", 42, " 0042\t19.06.2005", nullptr},
        StoredCase{"EmptyRankStored", " 0000\t", 0, " 0000\t", nullptr},
        StoredCase{"FiveDigits", "12345\td\tn", 12345, " 12345\td\tn", nullptr},
        StoredCase{"Negative", "-5\td\tn", -5, " 00-5\td\tn", nullptr},
        StoredCase{"Plus", "+7\td", 7, " 0007\td", nullptr},
        StoredCase{"HexDollar", "$1F\td", 31, " 0031\td", nullptr},
        StoredCase{"HexZeroX", "0x1f\td", 31, " 0031\td", nullptr},
        StoredCase{"HexCapitalX", "X10\td", 16, " 0016\td", nullptr},
        StoredCase{"HexEightFIsMinusOne", "$FFFFFFFF\td", -1, " 00-1\td", nullptr},
        StoredCase{"Smallest", "-2147483648\td", INT_MIN, " -2147483648\td", nullptr},
        StoredCase{"DecimalTooLarge", "2147483648\td", 0, " 2147483648\td", "2147483648"},
        StoredCase{"HexNineDigits", "$100000000\td", 0, " $100000000\td", "$100000000"},
        StoredCase{"PaddedNegativeIsNoInteger", "00-5\td\tn", 0, " 00-5\td\tn", "00-5"},
        StoredCase{"BlankAfterDigits", "12 \td", 0, " 12 \td", "12 "},
        StoredCase{"Word", "abc\t19.06.2005\tBob", 0, " abc\t19.06.2005\tBob", "abc"},
        StoredCase{"EmptyScoreText", "\"\tx\"", 0, " \tx", ""}),
    CaseName);

TEST(ScoreFileRead, FirstBadScoreIsNamedAndEveryRankIsRead)
{
    // Ranks 2 and 4 hold scores that do not convert. Only the first, "abc", is named, yet the
    // ranks around and after it are still read.
    const IniText ini("[Zalvento 1/20 Addition]\r\n1=9\ta\r\n2=abc\tb\r\n3=5\tc\r\n4=x\td\r\n5=3\te\r\n");
    const ScoreFile::Table table = ScoreFile::readFrom(ini, Addition);
    EXPECT_EQ(table.badScore, u"abc"_s);
    EXPECT_EQ(table.scores[2], 5);
    EXPECT_EQ(table.scores[4], 3);
    // The bad rank keeps its stored text behind the leading blank.
    EXPECT_EQ(table.lines[3], u" x\td"_s);
    // The table has ScoreFile::Ranks lines even though the section holds only five keys.
    EXPECT_EQ(table.lines.size(), ScoreFile::Ranks);
}

// Members are initialised in declaration order, so dir exists before file takes its path. Each
// test gets a fresh directory.
class ScoreFileOnDisk : public ::testing::Test {
protected:
    ScoreDirectory dir;
    ScoreFile file{dir.path()};
};

TEST_F(ScoreFileOnDisk, PathIsTheDirectoryAndTheFileName)
{
    // Written with the system's own separators: backslashes on Windows.
    const QString expected = QDir::toNativeSeparators(u"/x/y/zurmspiele.ini"_s);
    // A trailing slash on the directory does not double the separator.
    EXPECT_EQ(ScoreFile(u"/x/y"_s).path(), expected);
    EXPECT_EQ(ScoreFile(u"/x/y/"_s).path(), expected);
}

TEST_F(ScoreFileOnDisk, NoFileReadsAsTwentyEmptyRanks)
{
    // A missing file is no error: every rank reads as " 0000\t" with score 0.
    const ScoreFile::Table table = file.read(Addition);
    EXPECT_EQ(table.lines, QStringList(ScoreFile::Ranks, u" 0000\t"_s));
    EXPECT_EQ(table.scores, (std::array<qint32, ScoreFile::Ranks>{}));
    EXPECT_FALSE(table.badScore.has_value());
}

TEST_F(ScoreFileOnDisk, WindowsWrittenFileReadsRight)
{
    putFile(dir.scorePath(), fixtureBytes("windows.ini"));
    const ScoreFile::Table table = file.read(Addition);
    // The third entry has no name, and its trailing tab is dropped on reading, as in the
    // EmptyNameLosesTrailingTab case.
    QStringList expected{u" 0042\t19.06.2005\tJürgen"_s, u" 0042\t18.06.2005\tBärbel"_s,
                         u" 0017\t18.06.2005"_s};
    while (expected.size() < ScoreFile::Ranks)
        expected.append(u" 0000\t"_s);
    EXPECT_EQ(table.lines, expected);
    EXPECT_EQ(table.scores[1], 42);
    EXPECT_EQ(table.scores[2], 17);
    EXPECT_EQ(file.read(u"zalvento 1/20 division"_s).lines.front(), u" 0003\t17.06.2005\tÖzlem"_s);
}

// A showing reads only its table's section, a piece of the file at a time:
// in every encoding, behind thousands of other sections (so that pieces end
// inside lines) and at the very end of the file, it reads as the whole file.
TEST_F(ScoreFileOnDisk, TableReadsTheSameInEveryEncodingAndPlace)
{
    const QByteArray windows = fixtureBytes("windows.ini");
    putFile(dir.scorePath(), windows);
    const QString other = u"zalvento 1/20 division"_s;
    // The plain Windows-1252 file gives the expected lines for both tables, and every variant
    // below must match them.
    const QStringList expected = file.read(Addition).lines;
    const QStringList expectedOther = file.read(other).lines;
    // Ensures the comparison is not between two empty tables, which would match whatever was read.
    ASSERT_NE(expected.front(), u" 0000\t"_s);

    QByteArray others;
    // 3000 other sections put the tables far into the file, past many pieces.
    for (int s = 0; s < 3000; ++s)
        others += "[Rechenprogramm " + QByteArray::number(s) + "]\r\n1= 0001\t01.01.2024\tx\r\n";
    const QString text = QString::fromLatin1(others + windows);
    // Each UTF-16 variant starts with its byte order mark.
    QByteArray utf16LE("\xFF\xFE"), utf16BE("\xFE\xFF");
    for (const char16_t unit : text.toStdU16String()) {
        // Each code unit is split into its low and high byte, in the order its endianness needs:
        // 'Z' (0x005A) becomes 5A 00 in LE and 00 5A in BE.
        utf16LE += char(unit & 0xFF) + QByteArray(1, char(unit >> 8));
        utf16BE += char(unit >> 8) + QByteArray(1, char(unit & 0xFF));
    }
    // The last variant ends with the division section and no CRLF after its last line, so the
    // final piece ends mid-line.
    const std::pair<const char *, QByteArray> files[] = {
        {"Windows-1252 behind other sections", others + windows},
        {"UTF-8", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE", utf16LE},
        {"UTF-16BE", utf16BE},
        {"last, without a final line break",
         others + "[Zalvento 1/20 Addition]\r\n1= 0042\t19.06.2005\tJ\xFCrgen\r\n2= 0042\t18.06.2005\tB\xE4rbel\r\n"
                  "3= 0017\t18.06.2005\r\n[zalvento 1/20 division]\r\n1= 0003\t17.06.2005\t\xD6zlem"},
    };
    // Every variant overwrites the same file, and both tables must read exactly as from the plain
    // file.
    for (const auto &[name, bytes] : files) {
        putFile(dir.scorePath(), bytes);
        EXPECT_EQ(file.read(Addition).lines, expected) << name;
        EXPECT_EQ(file.read(other).lines, expectedOther) << name;
    }
}

TEST_F(ScoreFileOnDisk, SavedWindowsFileDiffersOnlyInTheTablesKeys)
{
    const QByteArray before = fixtureBytes("windows.ini");
    putFile(dir.scorePath(), before);
    QStringList lines = file.read(Addition).lines;
    // Adds a 21st line at the front. The write keeps only the first twenty, so the old twentieth
    // rank falls off.
    lines.prepend(scoreLine(50, u"20.06.2005\tAnna"));
    ASSERT_EQ(lines.size(), 21);
    file.write(Addition, lines);

    const QByteArray after = dir.scoreBytes();
    EXPECT_EQ(after, fixtureBytes("windows-saved.ini"));
    // Line by line: only the lines "1=" to "20=" of the table's section changed.
    const QList<QByteArray> oldLines = before.split('\n');
    const QList<QByteArray> newLines = after.split('\n');
    ASSERT_EQ(oldLines.size(), newLines.size());
    const qsizetype header = oldLines.indexOf("[Zalvento 1/20 Addition]\r");
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        if (i > header && i <= header + ScoreFile::Ranks)
            EXPECT_TRUE(newLines[i].startsWith(QByteArray::number(i - header) + '='));
        else
            EXPECT_EQ(newLines[i], oldLines[i]) << "line " << i;
    }
}

// Modes, a umask and inode numbers are POSIX's: on Windows a new file takes
// its directory's access list, and test_scorefile_win.cpp checks the bytes
// and that an unchanged table leaves the file alone.
#ifndef Q_OS_WIN
TEST_F(ScoreFileOnDisk, NewFileHasExactBytesAndOnlyTheOwnersAccess)
{
    // A zero umask makes the 0600 mode the code's own choice, not the result of masking a wider
    // mode.
    const mode_t oldMask = ::umask(0);
    file.write(Addition, {u" 0042\t19.06.2005\tJürgen"_s});
    ::umask(oldMask);
    EXPECT_EQ(dir.scoreBytes(), fixtureBytes("new.ini"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.scorePath()).constData(), &status), 0);
    // The 07777 mask drops the file-type bits from st_mode.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

#endif

// A name with letters outside the code page came back from the file with
// "?" for them ("?ukasz"), where Windows stores and shows their best fit.
TEST_F(ScoreFileOnDisk, NameOutsideTheCodePageComesBackAsItsBestFit)
{
    file.write(Addition, {scoreLine(42, u"19.06.2005\tŁukasz, Çağla, 李")});
    // Ł and ğ come back as L and g, Ç is kept because the code page has it, and 李 has no best fit
    // and becomes "?".
    EXPECT_EQ(file.read(Addition).lines.front(), u" 0042\t19.06.2005\tLukasz, Çagla, ?"_s);
}

TEST_F(ScoreFileOnDisk, LinesAfterTheTwentiethAreNotWritten)
{
    QStringList lines;
    for (int i = 21; i >= 1; --i)
        lines.append(scoreLine(i, u"d\tn"));
    file.write(Addition, lines);
    const ScoreFile::Table table = file.read(Addition);
    EXPECT_EQ(table.lines, lines.first(ScoreFile::Ranks));
    EXPECT_FALSE(dir.scoreBytes().contains(" 0001\t")) << "the 21st line";
}

#ifndef Q_OS_WIN
TEST_F(ScoreFileOnDisk, UnchangedTableLeavesTheFileAlone)
{
    const QStringList lines{scoreLine(3, u"d\tn")};
    file.write(Addition, lines);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.scorePath()).constData(), &before), 0);
    // Writes the same single line again. An unchanged inode shows the file was not replaced.
    file.write(Addition, lines);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.scorePath()).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
}

TEST_F(ScoreFileOnDisk, SaveKeepsTheFilesPermissions)
{
    putFile(dir.scorePath(), "[Other]\r\nx=1\r\n");
    // The existing file gets mode 0640. The save must keep it rather than give the new-file mode
    // 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.scorePath()).constData(), 0640), 0);
    file.write(Addition, {scoreLine(3, u"d\tn")});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.scorePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

#endif

TEST_F(ScoreFileOnDisk, SaveKeepsWhatAnotherCopySavedSinceLoading)
{
    // A second ScoreFile on the same directory writes another table after the first one has read.
    ScoreFile other(dir.path());
    const QStringList mine = file.read(Addition).lines;
    other.write(u"Zalvento 1/20 Division"_s, {scoreLine(8, u"d\tOtto")});
    // The write must merge into the file as it stands on disk, so the Division table written in
    // between survives.
    file.write(Addition, mine);
    EXPECT_EQ(file.read(u"Zalvento 1/20 Division"_s).scores[0], 8);
}

// What Qt logs in one category while it lives.
class LoggedMessages {
public:
    // Installs collect as Qt's global handler and keeps the one it replaces. The category and
    // messages are static because a QtMessageHandler is a plain function with no object, so only
    // one LoggedMessages can collect at a time.
    explicit LoggedMessages(const char *category) : previous_(qInstallMessageHandler(collect))
    {
        category_ = category;
        messages_.clear();
    }
    // Puts the previous handler back. Copying is deleted so that this happens only once.
    ~LoggedMessages() { qInstallMessageHandler(previous_); }
    LoggedMessages(const LoggedMessages &) = delete;
    LoggedMessages &operator=(const LoggedMessages &) = delete;
    const QStringList &messages() const { return messages_; }

private:
    static void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // context.category can be null. Messages of other categories are dropped, not passed on to
        // the previous handler.
        if (context.category && std::strcmp(context.category, category_) == 0)
            messages_.append(message);
    }
    static inline const char *category_ = nullptr;
    static inline QStringList messages_;
    QtMessageHandler previous_;
};

// A directory on the way that is a file fails with ENOTDIR's text on POSIX
// systems; test_scorefile_win.cpp checks the Windows reason in the log.
#ifndef Q_OS_WIN
TEST_F(ScoreFileOnDisk, FailedSaveLogsTheSystemsReasonBesideTheUsersMessage)
{
    // A failed save said only "kann nicht geschrieben werden": why the system refused was lost.
    // A directory on the way that is a file: no save can make a directory there.
    putFile(dir.path() + u"/plain"_s, "a file");
    // "plain" is a regular file, so no directory "plain/missing" can be made, and the save fails
    // with ENOTDIR.
    const ScoreFile missing(dir.path() + u"/plain/missing"_s);
    // Starts collecting before the write so that its log message is caught.
    const LoggedMessages log("zalvento.scorefile");
    try {
        missing.write(Addition, {scoreLine(3, u"d\tn")});
        ADD_FAILURE() << "saved into a directory that cannot be there";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), u"In %1 kann nicht geschrieben werden"_s.arg(missing.path()));
    }
    // Exactly one message must be logged, and it must name both the path and the system's text for
    // ENOTDIR. It is checked even when the write did not throw.
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages()[0].contains(missing.path())) << log.messages()[0].toStdString();
    EXPECT_TRUE(log.messages()[0].contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << log.messages()[0].toStdString();
}

#endif

} // namespace

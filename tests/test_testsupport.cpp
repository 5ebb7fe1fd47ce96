// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using ::PrintTo;

TEST(Printers, AFailingStringComparisonPrintsTheText)
{
    // Before, most test files printed a failing QString as its UTF-16 code
    // units, "{ 2-byte object <61-00>, ... }", unless they happened to include
    // the printer.
    EXPECT_EQ(::testing::PrintToString(u"Jörg €"_s), "\"Jörg €\"");
    // A QStringList prints as a braced, comma-separated list of quoted strings.
    EXPECT_EQ(::testing::PrintToString(QStringList{u"a"_s, u"b"_s}), "{ \"a\", \"b\" }");
}

TEST(Printers, PointsAndRectanglesPrintInPixels)
{
    EXPECT_EQ(::testing::PrintToString(QPoint(561, -4)), "561,-4");
    // A rectangle prints as its top-left corner, then its width x height: QRect(1625, 4, 455, 447)
    // reads "1625,4 455x447".
    EXPECT_EQ(::testing::PrintToString(QRect(1625, 4, 455, 447)), "1625,4 455x447");
}

// One row of the byte-printer table: name becomes the test's name through CaseName, bytes is the
// input and printed is the expected text.
struct BytesCase {
    const char *name;
    QByteArray bytes;
    const char *printed;
};

class BytesPrinter : public ::testing::TestWithParam<BytesCase> {};

TEST_P(BytesPrinter, PrintsAStringLiteralThatReadsBackAsTheBytes)
{
    // Bytes print as a C string literal that reads back as the same bytes: controls and bytes
    // above 0x7F become \x escapes, and quote and backslash are escaped.
    EXPECT_EQ(::testing::PrintToString(GetParam().bytes), GetParam().printed);
}

// In NulInside, "b" is itself a hexadecimal digit, so the literal is split after \x00 just as it
// is after \xE4 before "1F".
INSTANTIATE_TEST_SUITE_P(
    Table, BytesPrinter,
    ::testing::Values(BytesCase{"Empty", QByteArray(), R"("")"},
                      BytesCase{"LineEndsAndTab", "[S]\r\n1=a\tb\n", R"("[S]\r\n1=a\tb\n")"},
                      BytesCase{"QuoteAndBackslash", "a\"b\\c", R"("a\"b\\c")"},
                      BytesCase{"Windows1252Letter", "J\xFCrgen", R"("J\xFCrgen")"},
                      BytesCase{"NulInside", QByteArray("a\0b", 3), R"("a\x00" "b")"},
                      // A hexadecimal digit after an escape would join it.
                      BytesCase{"HexDigitAfterEscape", "\xE4" "1F", R"("\xE4" "1F")"},
                      BytesCase{"OtherLetterAfterEscape", "\xE4g", R"("\xE4g")"}),
    CaseName);

TEST(Printers, ANamedCasePrintsAsItsNameAndNamesItsTest)
{
    const BytesCase c{"Named", {}, ""};
    EXPECT_EQ(::testing::PrintToString(c), "Named");
    // CaseName must give the case's name, not its index 0, as the test name.
    EXPECT_EQ(CaseName(::testing::TestParamInfo<BytesCase>(c, 0)), "Named");
}

TEST(ChildByName, FindsTheControlOfThatNameAndTypeOrThrows)
{
    QWidget window;
    auto *label = new QLabel(&window);
    label->setObjectName(u"P4"_s);
    EXPECT_EQ(child<QLabel>(window, u"P4"_s), label);
    EXPECT_THROW(child<QLabel>(window, u"P5"_s), std::runtime_error);
    // The label carries the name itself, but the search looks only below the widget it is given.
    EXPECT_THROW(child<QWidget>(*label, u"P4"_s), std::runtime_error) << "only children count";
}

TEST(FileBytesHelpers, PutFileWritesExactlyAndAMissingFileIsNoEmptyOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f"_s);
    // An unreadable file yields a marker text, so a missing file is told apart from an empty one.
    EXPECT_EQ(fileBytes(path), "<unreadable>");
    putFile(path, "long content");
    // Four bytes over a longer file must truncate it, and the NUL and CR LF stay as written.
    putFile(path, QByteArray("a\0\r\n", 4));
    EXPECT_EQ(fileBytes(path), QByteArray("a\0\r\n", 4));
    putFile(path, {});
    EXPECT_EQ(fileBytes(path), "");
    // putFile throws rather than create the missing directory.
    EXPECT_THROW(putFile(dir.filePath(u"missing/f"_s), "x"), std::runtime_error);
}

TEST(EnvironmentGuardScope, PutsBackWhatWasSetAndRemovesWhatWasNot)
{
    constexpr const char *Set = "ZALVENTO_TEST_SET";
    constexpr const char *Unset = "ZALVENTO_TEST_UNSET";
    qputenv(Set, "before");
    qunsetenv(Unset);
    {
        EnvironmentGuard environment;
        environment.set(Set, "during");
        // nullptr unsets the variable; leaving the scope must still bring back "before", the value
        // from before the first set.
        environment.set(Set, nullptr);
        environment.set(Unset, "during");
        EXPECT_FALSE(qEnvironmentVariableIsSet(Set));
        EXPECT_EQ(qgetenv(Unset), "during");
    }
    EXPECT_EQ(qgetenv(Set), "before");
    EXPECT_FALSE(qEnvironmentVariableIsSet(Unset));
    // The process environment is shared by later tests, so the variable is removed here.
    qunsetenv(Set);
}

// TZ is not set by this test, so it can only come from the build's settings for the run.
TEST(SuiteEnvironment, EveryTestRunsInTheTimeZoneTheBuildGivesIt)
{
    // Before, the build gave the discovered tests "QT_QPA_PLATFORM=offscreen;TZ=UTC"
    // as one property, which was split on its way: TZ and the time-out never
    // applied.
    EXPECT_EQ(qgetenv("TZ"), "UTC");
}

} // namespace

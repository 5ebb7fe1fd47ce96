// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/windows1252.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

using ::PrintTo;

struct CharCase {
    unsigned char byte;
    char16_t character;
};

void PrintTo(const CharCase &c, std::ostream *out)
{
    *out << "byte " << int(c.byte);
}

class Windows1252Char : public ::testing::TestWithParam<CharCase> {};

TEST_P(Windows1252Char, ByteAndCharacterStandForEachOther)
{
    const auto [byte, character] = GetParam();
    const char raw = char(byte);
    EXPECT_EQ(decodeWindows1252(QByteArrayView(&raw, 1)), QString(QChar(character)));
    EXPECT_EQ(encodeWindows1252(QString(QChar(character))), QByteArray(1, raw));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Windows1252Char,
    ::testing::Values(CharCase{'A', u'A'}, CharCase{0xE4, u'ä'}, CharCase{0xC4, u'Ä'},
                      CharCase{0xDF, u'ß'}, CharCase{0xFC, u'ü'}, CharCase{0x80, u'€'},
                      CharCase{0x84, u'„'}, CharCase{0x8A, u'Š'}, CharCase{0x93, u'“'},
                      CharCase{0x96, u'–'}, CharCase{0x9F, u'Ÿ'}, CharCase{0xA0, u'\u00A0'},
                      // undefined in the code page; kept as the control of the same number
                      CharCase{0x81, u'\u0081'}, CharCase{0x9D, u'\u009D'}));

TEST(Windows1252, EveryByteComesBackUnchanged)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(encodeWindows1252(decodeWindows1252(all)), all);
}

TEST(Windows1252, CharactersWithoutBestFitBecomeOneQuestionMarkEach)
{
    // U+0080 is a control that the code page does not hold (its byte 0x80 is €).
    EXPECT_EQ(encodeWindows1252(u"ж\u0080x😀ä李"), QByteArray("??x?\xE4?"));
}

struct BestFitCase {
    const char *name;
    const char16_t *text;
    const char *bytes;
};

class Windows1252BestFit : public ::testing::TestWithParam<BestFitCase> {};

// Names used to be stored with "?" for every letter the code page lacks
// ("Łukasz" as "?ukasz"), where Windows stores the letter without its mark.
TEST_P(Windows1252BestFit, StoresWhatWindowsStores)
{
    const BestFitCase &c = GetParam();
    EXPECT_EQ(encodeWindows1252(c.text), QByteArray(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Windows1252BestFit,
    ::testing::Values(
        BestFitCase{"PolishName", u"Łukasz", "Lukasz"},
        BestFitCase{"TurkishNameKeepsWhatTheCodePageHolds", u"Çağla", "\xC7" "agla"},
        BestFitCase{"LettersWithMarks", u"ŁłĞğİıŞşŌōĀā", "LlGgIiSsOoAa"},
        BestFitCase{"FirstAndLastOfTheTable", u"\u0100\u30FB", "A\xB7"},
        BestFitCase{"StrokedDIsEth", u"Đđ", "\xD0" "d"},
        BestFitCase{"CodePageLettersStay", u"ØøŒšŸ", "\xD8\xF8\x8C\x9A\x9F"},
        BestFitCase{"GreekAndSigns", u"Σβ∞≤", "S\xDF" "8="},
        BestFitCase{"Fullwidth", u"！Ａｚ～", "!Az~"},
        BestFitCase{"JustOutsideFullwidth", u"\uFF00\uFF5F", "??"},
        BestFitCase{"NotInTheTable", u"\u0132\u0138\u01B5", "???"},
        BestFitCase{"CombiningMarksOneByOne", u"e\u0301G\u0306", "e\xB4G?"}),
    CaseName);

TEST(Windows1252, FoldsCaseOfLettersAboveAscii)
{
    EXPECT_EQ(foldCaseWindows1252(0xC4), foldCaseWindows1252(0xE4)); // Ä ä
    EXPECT_EQ(foldCaseWindows1252(0x8A), foldCaseWindows1252(0x9A)); // Š š
    EXPECT_EQ(foldCaseWindows1252(0x9F), foldCaseWindows1252(0xFF)); // Ÿ ÿ
    EXPECT_EQ(foldCaseWindows1252('Q'), foldCaseWindows1252('q'));
    EXPECT_NE(foldCaseWindows1252(0xD7), foldCaseWindows1252(0xF7)); // × ÷ are no pair
    EXPECT_NE(foldCaseWindows1252(0xDF), foldCaseWindows1252('s'));
}

} // namespace

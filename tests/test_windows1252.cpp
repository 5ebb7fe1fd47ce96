// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/windows1252.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(DecodeWindows1252(QByteArrayView(&raw, 1)), QString(QChar(character)));
    EXPECT_EQ(EncodeWindows1252(QString(QChar(character))), QByteArray(1, raw));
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
    EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
}

TEST(Windows1252, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach)
{
    // U+0080 is a control that the code page does not hold (its byte 0x80 is €).
    EXPECT_EQ(EncodeWindows1252(u"Ω\u0080x😀ä"), QByteArray("??x?\xE4"));
}

TEST(Windows1252, FoldsCaseOfLettersAboveAscii)
{
    EXPECT_EQ(FoldCaseWindows1252(0xC4), FoldCaseWindows1252(0xE4)); // Ä ä
    EXPECT_EQ(FoldCaseWindows1252(0x8A), FoldCaseWindows1252(0x9A)); // Š š
    EXPECT_EQ(FoldCaseWindows1252(0x9F), FoldCaseWindows1252(0xFF)); // Ÿ ÿ
    EXPECT_EQ(FoldCaseWindows1252('Q'), FoldCaseWindows1252('q'));
    EXPECT_NE(FoldCaseWindows1252(0xD7), FoldCaseWindows1252(0xF7)); // × ÷ are no pair
    EXPECT_NE(FoldCaseWindows1252(0xDF), FoldCaseWindows1252('s'));
}

} // namespace

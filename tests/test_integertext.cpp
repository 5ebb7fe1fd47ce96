// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/integertext.h"
#include "testsupport.h"

#include <QString>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Smallest qint32, -2147483648; the cases use it for "-2147483648", which both readers take as it
// is, and for "2147483648", which answerValue wraps into the sign bit while textToInteger refuses
// it.
constexpr qint32 Min = std::numeric_limits<qint32>::min();

// A text and the value it reads as; a case prints as its text.
template <class Value>
struct TextCase {
    const char16_t *text;
    Value value;
};

// Declared in the namespace of TextCase, so gtest finds it by argument-dependent lookup and a
// failing case prints as its text; the text is handed on to the global PrintTo for QString.
template <class Value>
void PrintTo(const TextCase<Value> &c, std::ostream *os)
{
    ::PrintTo(QString::fromUtf16(c.text), os);
}

using AnswerCase = TextCase<qint32>;

class AnswerValueTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerValueTest, ReadsWhatTheAnswerFieldHolds)
{
    // answerValue yields a number for any text: on a conversion error the digits read so far are
    // kept without their sign ("-12a" gives 12), and text with no digits, such as "-" or "0x",
    // gives 0.
    EXPECT_EQ(answerValue(QStringView(GetParam().text)), GetParam().value)
        << QString::fromUtf16(GetParam().text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerValueTest,
    ::testing::Values(
        AnswerCase{u"12", 12}, AnswerCase{u"  12", 12}, AnswerCase{u"+12", 12}, AnswerCase{u"-12", -12},
        AnswerCase{u"007", 7}, AnswerCase{u"$1F", 31}, AnswerCase{u"x1f", 31}, AnswerCase{u"X1F", 31},
        AnswerCase{u"0x10", 16}, AnswerCase{u"0X10", 16}, AnswerCase{u"-$10", -16},
        // A conversion error keeps what was read, without its sign.
        AnswerCase{u"12a", 12}, AnswerCase{u"-12a", 12}, AnswerCase{u"12 ", 12}, AnswerCase{u"1 2", 1},
        AnswerCase{u"a", 0}, AnswerCase{u"-", 0}, AnswerCase{u" ", 0}, AnswerCase{u"0x", 0},
        AnswerCase{u"$", 0},
        // Too long for 32 bits: the leading digits, or a negative value.
        AnswerCase{u"99999999999", 999999999}, AnswerCase{u"2147483647", 2147483647},
        AnswerCase{u"2147483648", Min}, AnswerCase{u"-2147483648", Min},
        AnswerCase{u"$FFFFFFFF", -1}, AnswerCase{u"$123456789", 0x12345678}));

using ScoreCase = TextCase<std::optional<qint32>>;

class TextToIntegerTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(TextToIntegerTest, AcceptsOnlyAWholeNumber)
{
    // textToInteger gives nullopt unless the whole text is one number: leading blanks and zeros
    // are taken, but trailing blanks, a sign after digits ("00-5"), an exponent, non-ASCII digits
    // and values outside 32 bits are refused.
    EXPECT_EQ(textToInteger(QStringView(GetParam().text)), GetParam().value)
        << QString::fromUtf16(GetParam().text).toStdString();
}

// Hex text up to 32 bits wraps into qint32: "$FFFFFFFF" is -1, so "-$FFFFFFFF" is 1; "$100000000"
// needs a 33rd bit and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntegerTest,
    ::testing::Values(
        ScoreCase{u"12", 12}, ScoreCase{u" 0012", 12}, ScoreCase{u"+7", 7}, ScoreCase{u"-5", -5},
        ScoreCase{u"0x1A", 26}, ScoreCase{u"X1a", 26}, ScoreCase{u"$FFFFFFFF", -1},
        ScoreCase{u"$0FFFFFFFF", -1}, ScoreCase{u"-$FFFFFFFF", 1},
        ScoreCase{u"2147483647", 2147483647}, ScoreCase{u"-2147483648", Min},
        ScoreCase{u"", std::nullopt}, ScoreCase{u"  ", std::nullopt}, ScoreCase{u"-", std::nullopt},
        ScoreCase{u"$", std::nullopt}, ScoreCase{u"12 ", std::nullopt}, ScoreCase{u"00-5", std::nullopt},
        ScoreCase{u"1e3", std::nullopt}, ScoreCase{u"2147483648", std::nullopt},
        ScoreCase{u"-2147483649", std::nullopt}, ScoreCase{u"$100000000", std::nullopt},
        ScoreCase{u"\u0661\u0662", std::nullopt}));

} // namespace

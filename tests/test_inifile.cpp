// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/inifile.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>

using namespace Qt::StringLiterals;

using namespace std::string_literals;

namespace {

using ::PrintTo;

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString valueOf(const std::string &file, const QString &section, const QString &key)
{
    return IniText(bytes(file)).values(section, {key}).front();
}

// What a showing reads: the section kept from the file handed in pieces of
// `size` bytes, or the whole text where the reader asks for it.
QString valueReadInPieces(const std::string &file, const QString &section, const QString &key, std::size_t size)
{
    IniSectionReader reader(section);
    for (std::size_t at = 0; at < file.size(); at += size) {
        if (!reader.take(QByteArrayView(file.data() + at, qsizetype(std::min(size, file.size() - at)))))
            break;
    }
    if (reader.wantsWholeText())
        return valueOf(file, section, key);
    return reader.finish().values(section, {key}).front();
}

struct ReadCase {
    const char *name;
    std::string file;
    const char16_t *section;
    const char16_t *key;
    QString value;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsTheValueAsWindowsDoes)
{
    const ReadCase &c = GetParam();
    const QString section = QString::fromUtf16(c.section);
    const QString key = QString::fromUtf16(c.key);
    EXPECT_EQ(valueOf(c.file, section, key), c.value);
    // Pieces that split marks, line breaks and headers anywhere.
    for (const std::size_t size : {1, 2, 3, 5, 4096})
        EXPECT_EQ(valueReadInPieces(c.file, section, key, size), c.value) << "in pieces of " << size;
}

TEST(IniSectionReader, WantsNothingAfterTheSectionAndKeepsNotTheRest)
{
    IniSectionReader reader(u"S");
    EXPECT_TRUE(reader.take("[T]\r\n1=t\r\n[S]\r\n1=s\r\n"));
    EXPECT_FALSE(reader.take("[U]\r\n1=u\r\n"));
    const IniText kept = reader.finish();
    EXPECT_EQ(kept.values(u"S", {"1"}).front(), "s");
    EXPECT_EQ(kept.values(u"T", {"1"}).front(), "");
    EXPECT_FALSE(kept.writable());
}

TEST(IniSectionReader, NextHeaderSplitAcrossTwoPiecesEndsTheSection)
{
    // A break inside the next section's header, with that section's whole key
    // line in the second piece, must end the section as the header does in one
    // piece: the other section's "2" is not ours. Every place of the break.
    const std::string file = "[S]\r\n1=a\r\n[T]\r\n2=t\r\n[S]\r\n2=late\r\n";
    for (std::size_t split = 1; split < file.size(); ++split) {
        IniSectionReader reader(u"S");
        if (reader.take(QByteArrayView(file.data(), qsizetype(split))))
            reader.take(QByteArrayView(file.data() + split, qsizetype(file.size() - split)));
        const IniText kept = reader.finish();
        EXPECT_EQ(kept.values(u"S", {u"1"_s, u"2"_s}), (QStringList{u"a"_s, QString()})) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniRead,
    ::testing::Values(
        ReadCase{"CrLfLines", "[S]\r\n1=a\r\n2=b\r\n", u"S", u"2", "b"},
        ReadCase{"LfLines", "[S]\n1=a\n2=b\n", u"S", u"2", "b"},
        ReadCase{"CrLines", "[S]\r1=a\r2=b", u"S", u"2", "b"},
        ReadCase{"TrimsLinesNamesAndValues", " \t[ S ] \r\n  1  =  a b \t\r\n", u"S", u"1", "a b"},
        ReadCase{"TrimsVtFfAndCtrlZ", "[S]\r\n1=\x1A\va\f\x1A\r\n", u"S", u"1", "a"},
        ReadCase{"SectionIgnoresCase", "[zALVENTO]\r\n1=x\r\n", u"Zalvento", u"1", "x"},
        ReadCase{"SectionIgnoresCaseOfUmlauts", "[\xC4RGER]\r\n1=x\r\n", u"ärger", u"1", "x"},
        ReadCase{"KeyIgnoresCase", "[S]\r\nName=x\r\n", u"S", u"NAME", "x"},
        ReadCase{"FirstSectionWins", "[S]\r\n1=first\r\n[s]\r\n1=second\r\n2=b\r\n", u"S", u"2", ""},
        ReadCase{"FirstKeyWins", "[S]\r\n1=first\r\n1=second\r\n", u"S", u"1", "first"},
        ReadCase{"CommentIsNoKey", "[S]\r\n;1=c\r\n", u"S", u"1", ""},
        ReadCase{"HashIsNoComment", "[S]\r\n#1=x\r\n", u"S", u"#1", "x"},
        ReadCase{"NoInlineComment", "[S]\r\n1=a ; b\r\n", u"S", u"1", "a ; b"},
        ReadCase{"SplitsAtFirstEquals", "[S]\r\n1=a=b\r\n", u"S", u"1", "a=b"},
        ReadCase{"LineWithoutEqualsIsKeyWithEmptyValue", "[S]\r\n1\r\n", u"S", u"1", ""},
        // A line without "=" used to be passed over, so a later "1=x" was read
        // where Windows reads the first line of the key, empty.
        ReadCase{"LineWithoutEqualsHidesLaterKey", "[S]\r\n \t1 \r\n1=x\r\n", u"S", u"1", ""},
        ReadCase{"LineWithoutEqualsOfOtherKey", "[S]\r\n2\r\n\r\n1=x\r\n", u"S", u"1", "x"},
        // A NUL used to count as part of a name, so "2\0z=b" was no key "2",
        // where Windows compares names as C strings.
        ReadCase{"KeyNameEndsAtNul", "[S]\r\n2\0z=b\r\n2=c\r\n"s, u"S", u"2", "b"},
        ReadCase{"BlankBeforeNulStaysInName", "[S]\r\n2 \0z=b\r\n2=c\r\n"s, u"S", u"2", "c"},
        ReadCase{"SectionNameEndsAtNul", "[S\0x]\r\n1=a\r\n[S]\r\n1=b\r\n"s, u"S", u"1", "a"},
        ReadCase{"Utf8KeyNameEndsAtNul", "\xEF\xBB\xBF[S]\r\n1\0\xC3\xA4=a\r\n1=b\r\n"s, u"S", u"1", "a"},
        ReadCase{"DoubleQuotesDropped", "[S]\r\n1=\" q \"\r\n", u"S", u"1", " q "},
        ReadCase{"SingleQuotesDropped", "[S]\r\n1='q'\r\n", u"S", u"1", "q"},
        ReadCase{"UnmatchedQuotesKept", "[S]\r\n1=\"q'\r\n", u"S", u"1", "\"q'"},
        ReadCase{"LoneQuoteKept", "[S]\r\n1=\"\r\n", u"S", u"1", "\""},
        ReadCase{"HeaderEndsAtLastBracket", "[a]b]\r\n1=x\r\n", u"a]b", u"1", "x"},
        ReadCase{"BracketWithoutCloseIsNoHeader", "[T]\r\n[S\r\n1=x\r\n", u"T", u"1", "x"},
        ReadCase{"BracketInsideValueIsNoHeader", "[T]\r\n1=[S]\r\n[S]\r\n1=y\r\n", u"S", u"1", "y"},
        ReadCase{"KeyBeforeAnySectionIsInNone", "1=x\r\n[S]\r\n", u"S", u"1", ""},
        ReadCase{"MissingSection", "[T]\r\n1=x\r\n", u"S", u"1", ""},
        ReadCase{"EmptyFile", "", u"S", u"1", ""},
        ReadCase{"ValuesAreWindows1252", "[S]\r\n1=J\xFCrgen \x80\r\n", u"S", u"1", u"Jürgen €"_s},
        ReadCase{"NulIsAnOrdinaryByte", "[S]\r\n1=a\0b\r\n"s, u"S", u"1", QString::fromUtf16(u"a\0b", 3)},
        ReadCase{"Utf8MarkReadsUtf8", "\xEF\xBB\xBF[\xC3\x84]\r\n1=\xC3\xA4\r\n", u"ä", u"1", u"ä"_s},
        ReadCase{"Utf8SectionIgnoresCase", "\xEF\xBB\xBF[zALVENTO]\r\n1=x\r\n", u"Zalvento", u"1", "x"},
        ReadCase{"Utf8KelvinSignMatchesK", "\xEF\xBB\xBF[\xE2\x84\xAA]\r\n1=x\r\n[k]\r\n1=y\r\n", u"k", u"1", "x"},
        ReadCase{"Utf16LEMarkReadsUtf16", "\xFF\xFE[\0S\0]\0\r\0\n\0001\0=\0\xE4\0"s, u"s", u"1", u"ä"_s},
        ReadCase{"Utf16BEMarkReadsUtf16", "\xFE\xFF\0[\0S\0]\0\n\0001\0=\0\xE4"s, u"S", u"1", u"ä"_s}),
    CaseName);

// Line breaks are searched for some bytes at a time, so a break has to be
// found wherever it falls, in short lines and long ones, whichever break the
// file uses.
TEST(IniLongLines, ValueReadsWholeAtEveryLengthWithEveryBreak)
{
    for (const std::string lineBreak : {"\r\n", "\n", "\r"}) {
        for (int length = 0; length <= 400; ++length) {
            const std::string value(std::size_t(length), 'v');
            const std::string file = "[S]" + lineBreak + "1=" + value + lineBreak + "2=w" + lineBreak;
            EXPECT_EQ(IniText(bytes(file)).values(u"S", QStringList{u"1"_s, u"2"_s}),
                      (QStringList{QString::fromStdString(value), u"w"_s}))
                << "length " << length << ", break " << (lineBreak == "\n" ? "LF" : lineBreak == "\r" ? "CR" : "CRLF");
        }
    }
}

struct WriteCase {
    const char *name;
    std::string before;
    QStringList values; // of keys "1", "2", ... in section "S"
    std::string after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyTheKeysGiven)
{
    const WriteCase &c = GetParam();
    QStringList keys;
    for (int k = 1; k <= c.values.size(); ++k)
        keys.append(QString::number(k));
    const IniText ini(bytes(c.before));
    ASSERT_TRUE(ini.writable());
    const auto written = ini.withValues(u"S", keys, c.values);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->joined().toStdString(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniWrite,
    ::testing::Values(
        WriteCase{"ReplacesInPlace",
                  "; c\r\n[A]\r\nx=1\r\n\r\n[S]\r\n1=old\r\n2 = old2 \r\n\r\n[B]\nz=2",
                  {"new", "n2"},
                  "; c\r\n[A]\r\nx=1\r\n\r\n[S]\r\n1=new\r\n2 =n2\r\n\r\n[B]\nz=2"},
        WriteCase{"NewKeyFollowsLastKeyBeforeBlankLines", "[S]\r\n1=a\r\n\r\n[B]\r\n", {"a", "b"},
                  "[S]\r\n1=a\r\n2=b\r\n\r\n[B]\r\n"},
        WriteCase{"NewKeyFollowsHeaderOfSectionWithoutKeys", "[S]\r\n; note\r\n[B]", {"a"},
                  "[S]\r\n1=a\r\n; note\r\n[B]"},
        WriteCase{"KeysInAnyOrder", "[S]\r\n2=x\r\n1=y", {"a", "b", "c"},
                  "[S]\r\n2=b\r\n1=a\r\n3=c\r\n"},
        WriteCase{"NewSectionAtEnd", "[A]\r\nx=1\r\n", {"a"}, "[A]\r\nx=1\r\n[S]\r\n1=a\r\n"},
        WriteCase{"NewSectionAfterMissingFinalNewline", "[A]\r\nx=1", {"a"},
                  "[A]\r\nx=1\r\n[S]\r\n1=a\r\n"},
        WriteCase{"MissingFinalNewlineStays", "[S]\r\n1=a", {"b"}, "[S]\r\n1=b"},
        WriteCase{"LfLinesStayLf", "[S]\n1=a\n[B]\n", {"a", "b"}, "[S]\n1=a\n2=b\r\n[B]\n"},
        WriteCase{"NewFile", "", {"a", ""}, "[S]\r\n1=a\r\n2=\r\n"},
        WriteCase{"WritesGoToFirstSection", "[s]\r\n1=a\r\n[S]\r\n1=b\r\n", {"c"},
                  "[s]\r\n1=c\r\n[S]\r\n1=b\r\n"},
        WriteCase{"QuotedValueReplacedWhole", "[S]\r\n1=\"a\"\r\n", {"b"}, "[S]\r\n1=b\r\n"},
        WriteCase{"LineBreaksAndNulBecomeBlanks", "", {QString::fromUtf16(u"a\r\n[X]\0b", 8)},
                  "[S]\r\n1=a  [X] b\r\n"},
        WriteCase{"Windows1252Bytes", "", {u"Jürgen €ж"_s}, "[S]\r\n1=J\xFCrgen \x80?\r\n"},
        // Letters outside the code page used to be stored as "?" ("?ukasz"),
        // where Windows stores their best fit.
        WriteCase{"NameOutsideCodePageTakesBestFit", "[S]\r\n1=x\r\n", {u"Łukasz Çağla"_s},
                  "[S]\r\n1=Lukasz \xC7" "agla\r\n"},
        // A key line without "=" was left as it was and the value added below
        // it, where Windows programs still read the first line, empty.
        WriteCase{"LineWithoutEqualsGetsTheValueInPlace", "[S]\r\n 1 \t\r\n1=old\r\n", {"new"},
                  "[S]\r\n 1=new\r\n1=old\r\n"},
        WriteCase{"LineWithoutEqualsGetsEmptyValue", "[S]\r\n1\n2=b", {"", "b"}, "[S]\r\n1=\n2=b"},
        // A key name with a NUL was no match, so its stale value stayed for
        // Windows programs to read while ours went below.
        WriteCase{"KeyNameWithNulReplacedInPlace", "[S]\r\n2\0z=old\r\n"s, {"a", "b"},
                  "[S]\r\n2\0z=b\r\n1=a\r\n"s},
        WriteCase{"SectionNameWithNulIsTheSection", "[S\0x]\r\n1=old\r\n"s, {"a"}, "[S\0x]\r\n1=a\r\n"s},
        WriteCase{"Utf8MarkWritesUtf8", "\xEF\xBB\xBF[S]\r\n1=x\r\n", {u"ä"_s},
                  "\xEF\xBB\xBF[S]\r\n1=\xC3\xA4\r\n"},
        WriteCase{"Utf16LEMarkWritesUtf16", "\xFF\xFE[\0S\0]\0\n\0001\0=\0x\0"s, {u"ä€"_s},
                  "\xFF\xFE[\0S\0]\0\n\0001\0=\0\xE4\0\xAC\x20"s},
        WriteCase{"Utf16BEMarkWritesUtf16BE", "\xFE\xFF\0[\0S\0]\0\n\0001\0=\0x"s, {u"ä€"_s},
                  "\xFE\xFF\0[\0S\0]\0\n\0001\0=\0\xE4\x20\xAC"s},
        // Characters beyond the first 65,536 take a pair of surrogates, in
        // the old text kept and in the new one made.
        WriteCase{"Utf16BEPairsKeptAndMade", "\xFE\xFF\xD8\x3D\xDE\x00\0\n\0[\0S\0]\0\n\0001\0=\0x"s,
                  {u"\U0001F600ß"_s},
                  "\xFE\xFF\xD8\x3D\xDE\x00\0\n\0[\0S\0]\0\n\0001\0=\xD8\x3D\xDE\x00\0\xDF"s}),
    CaseName);

TEST(IniText, NothingToWriteWhenValuesAreAlreadyStored)
{
    const IniText ini(bytes("[S]\r\n1=a\r\n2=\r\n"));
    EXPECT_FALSE(ini.withValues(u"s", {"1", "2"}, {"a", ""}).has_value());
}

TEST(IniText, Utf16ThatWouldNotComeBackIsNotWritable)
{
    EXPECT_FALSE(IniText(bytes("\xFF\xFE[\0S\0]"s)).writable()) << "odd byte";
    EXPECT_FALSE(IniText(bytes("\xFF\xFE[\0\x00\xD8]\0"s)).writable()) << "lone surrogate";
    EXPECT_TRUE(IniText(bytes("\xFF\xFE[\0S\0]\0"s)).writable());
}

TEST(IniText, SectionNameWithLineBreakCannotStartASection)
{
    const IniText ini(bytes("[A]\r\nx=1\r\n"));
    const auto written = ini.withValues(u"A]\r\n[B", {"1"}, {"v"});
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->joined().toStdString(), "[A]\r\nx=1\r\n[A]  [B]\r\n1=v\r\n");
    EXPECT_EQ(IniText(written->joined()).values(u"A", {"x"}).front(), "1");
}

} // namespace

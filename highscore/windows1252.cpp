// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/windows1252.h"

#include <QList>
#include <array>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> HighControls = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

char16_t CharOf(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : char16_t(byte);
}

// The byte for a character, or '?' when the code page has none.
char ByteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const QChar lower = QChar(CharOf(static_cast<unsigned char>(b))).toLower();
        const char folded = ByteOf(lower.unicode());
        // A lower case that the code page lacks (none today) leaves the byte as it is.
        table[b] = folded == '?' && lower != u'?' ? static_cast<unsigned char>(b)
                                                  : static_cast<unsigned char>(folded);
    }
    return table;
}

} // namespace

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(CharOf(static_cast<unsigned char>(byte)));
    return text;
}

QByteArray EncodeWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        bytes.append(ByteOf(c));
    return bytes;
}

unsigned char FoldCaseWindows1252(unsigned char byte)
{
    static const std::array<unsigned char, 256> table = MakeFoldTable();
    return table[byte];
}

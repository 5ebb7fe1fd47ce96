// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/windows1252.h"

#include <QList>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> HighControls = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

char16_t charOf(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : char16_t(byte);
}

// The byte that stands for a character in the code page, if there is one.
std::optional<char> exactByteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == c)
            return char(0x80 + i);
    }
    return std::nullopt;
}

struct BestFit {
    char16_t character;
    char byte;
};

// Windows' best fit for characters that the code page lacks, from the
// vendor's published table for code page 1252 (bestfit1252.txt among the
// Unicode consortium's vendor mappings), less the characters the code page
// holds and the fullwidth forms, which follow one rule below. Letters lose
// the marks that the code page has no letter for (Ł, Ğ, ı, Ō become L, G, i,
// O); some Greek letters, signs, spaces, small digits and box lines become a
// look-alike. Windows converts text to the code page so unless told not to,
// so this is what a program there stores for the same name.
constexpr auto BestFits = std::to_array<BestFit>({
    {0x0100, 'A'}, {0x0101, 'a'}, {0x0102, 'A'}, {0x0103, 'a'}, {0x0104, 'A'}, {0x0105, 'a'},
    {0x0106, 'C'}, {0x0107, 'c'}, {0x0108, 'C'}, {0x0109, 'c'}, {0x010A, 'C'}, {0x010B, 'c'},
    {0x010C, 'C'}, {0x010D, 'c'}, {0x010E, 'D'}, {0x010F, 'd'}, {0x0110, '\xD0'}, {0x0111, 'd'},
    {0x0112, 'E'}, {0x0113, 'e'}, {0x0114, 'E'}, {0x0115, 'e'}, {0x0116, 'E'}, {0x0117, 'e'},
    {0x0118, 'E'}, {0x0119, 'e'}, {0x011A, 'E'}, {0x011B, 'e'}, {0x011C, 'G'}, {0x011D, 'g'},
    {0x011E, 'G'}, {0x011F, 'g'}, {0x0120, 'G'}, {0x0121, 'g'}, {0x0122, 'G'}, {0x0123, 'g'},
    {0x0124, 'H'}, {0x0125, 'h'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0128, 'I'}, {0x0129, 'i'},
    {0x012A, 'I'}, {0x012B, 'i'}, {0x012C, 'I'}, {0x012D, 'i'}, {0x012E, 'I'}, {0x012F, 'i'},
    {0x0130, 'I'}, {0x0131, 'i'}, {0x0134, 'J'}, {0x0135, 'j'}, {0x0136, 'K'}, {0x0137, 'k'},
    {0x0139, 'L'}, {0x013A, 'l'}, {0x013B, 'L'}, {0x013C, 'l'}, {0x013D, 'L'}, {0x013E, 'l'},
    {0x0141, 'L'}, {0x0142, 'l'}, {0x0143, 'N'}, {0x0144, 'n'}, {0x0145, 'N'}, {0x0146, 'n'},
    {0x0147, 'N'}, {0x0148, 'n'}, {0x014C, 'O'}, {0x014D, 'o'}, {0x014E, 'O'}, {0x014F, 'o'},
    {0x0150, 'O'}, {0x0151, 'o'}, {0x0154, 'R'}, {0x0155, 'r'}, {0x0156, 'R'}, {0x0157, 'r'},
    {0x0158, 'R'}, {0x0159, 'r'}, {0x015A, 'S'}, {0x015B, 's'}, {0x015C, 'S'}, {0x015D, 's'},
    {0x015E, 'S'}, {0x015F, 's'}, {0x0162, 'T'}, {0x0163, 't'}, {0x0164, 'T'}, {0x0165, 't'},
    {0x0166, 'T'}, {0x0167, 't'}, {0x0168, 'U'}, {0x0169, 'u'}, {0x016A, 'U'}, {0x016B, 'u'},
    {0x016C, 'U'}, {0x016D, 'u'}, {0x016E, 'U'}, {0x016F, 'u'}, {0x0170, 'U'}, {0x0171, 'u'},
    {0x0172, 'U'}, {0x0173, 'u'}, {0x0174, 'W'}, {0x0175, 'w'}, {0x0176, 'Y'}, {0x0177, 'y'},
    {0x0179, 'Z'}, {0x017A, 'z'}, {0x017B, 'Z'}, {0x017C, 'z'}, {0x0180, 'b'}, {0x0189, '\xD0'},
    {0x0191, '\x83'}, {0x0197, 'I'}, {0x019A, 'l'}, {0x019F, 'O'}, {0x01A0, 'O'}, {0x01A1, 'o'},
    {0x01AB, 't'}, {0x01AE, 'T'}, {0x01AF, 'U'}, {0x01B0, 'u'}, {0x01B6, 'z'}, {0x01C0, '|'},
    {0x01C3, '!'}, {0x01CD, 'A'}, {0x01CE, 'a'}, {0x01CF, 'I'}, {0x01D0, 'i'}, {0x01D1, 'O'},
    {0x01D2, 'o'}, {0x01D3, 'U'}, {0x01D4, 'u'}, {0x01D5, 'U'}, {0x01D6, 'u'}, {0x01D7, 'U'},
    {0x01D8, 'u'}, {0x01D9, 'U'}, {0x01DA, 'u'}, {0x01DB, 'U'}, {0x01DC, 'u'}, {0x01DE, 'A'},
    {0x01DF, 'a'}, {0x01E4, 'G'}, {0x01E5, 'g'}, {0x01E6, 'G'}, {0x01E7, 'g'}, {0x01E8, 'K'},
    {0x01E9, 'k'}, {0x01EA, 'O'}, {0x01EB, 'o'}, {0x01EC, 'O'}, {0x01ED, 'o'}, {0x01F0, 'j'},
    {0x0261, 'g'}, {0x02B9, '\''}, {0x02BA, '"'}, {0x02BC, '\''}, {0x02C4, '^'}, {0x02C8, '\''},
    {0x02C9, '\xAF'}, {0x02CA, '\xB4'}, {0x02CB, '`'}, {0x02CD, '_'}, {0x02DA, '\xB0'}, {0x0300, '`'},
    {0x0301, '\xB4'}, {0x0302, '^'}, {0x0303, '~'}, {0x0304, '\xAF'}, {0x0305, '\xAF'}, {0x0308, '\xA8'},
    {0x030A, '\xB0'}, {0x030E, '"'}, {0x0327, '\xB8'}, {0x0331, '_'}, {0x0332, '_'}, {0x037E, ';'},
    {0x0393, 'G'}, {0x0398, 'T'}, {0x03A3, 'S'}, {0x03A6, 'F'}, {0x03A9, 'O'}, {0x03B1, 'a'},
    {0x03B2, '\xDF'}, {0x03B4, 'd'}, {0x03B5, 'e'}, {0x03BC, '\xB5'}, {0x03C0, 'p'}, {0x03C3, 's'},
    {0x03C4, 't'}, {0x03C6, 'f'}, {0x04BB, 'h'}, {0x0589, ':'}, {0x066A, '%'}, {0x2000, ' '},
    {0x2001, ' '}, {0x2002, ' '}, {0x2003, ' '}, {0x2004, ' '}, {0x2005, ' '}, {0x2006, ' '},
    {0x2010, '-'}, {0x2011, '-'}, {0x2017, '='}, {0x2024, '\xB7'}, {0x2032, '\''}, {0x2035, '`'},
    {0x2044, '/'}, {0x2070, '\xB0'}, {0x2074, '4'}, {0x2075, '5'}, {0x2076, '6'}, {0x2077, '7'},
    {0x2078, '8'}, {0x207F, 'n'}, {0x2080, '0'}, {0x2081, '1'}, {0x2082, '2'}, {0x2083, '3'},
    {0x2084, '4'}, {0x2085, '5'}, {0x2086, '6'}, {0x2087, '7'}, {0x2088, '8'}, {0x2089, '9'},
    {0x20A1, '\xA2'}, {0x20A4, '\xA3'}, {0x20A7, 'P'}, {0x2102, 'C'}, {0x2107, 'E'}, {0x210A, 'g'},
    {0x210B, 'H'}, {0x210C, 'H'}, {0x210D, 'H'}, {0x210E, 'h'}, {0x2110, 'I'}, {0x2111, 'I'},
    {0x2112, 'L'}, {0x2113, 'l'}, {0x2115, 'N'}, {0x2118, 'P'}, {0x2119, 'P'}, {0x211A, 'Q'},
    {0x211B, 'R'}, {0x211C, 'R'}, {0x211D, 'R'}, {0x2124, 'Z'}, {0x2128, 'Z'}, {0x212A, 'K'},
    {0x212B, '\xC5'}, {0x212C, 'B'}, {0x212D, 'C'}, {0x212E, 'e'}, {0x212F, 'e'}, {0x2130, 'E'},
    {0x2131, 'F'}, {0x2133, 'M'}, {0x2134, 'o'}, {0x2205, '\xD8'}, {0x2212, '-'}, {0x2213, '\xB1'},
    {0x2215, '/'}, {0x2216, '\\'}, {0x2217, '*'}, {0x2218, '\xB0'}, {0x2219, '\xB7'}, {0x221A, 'v'},
    {0x221E, '8'}, {0x2223, '|'}, {0x2229, 'n'}, {0x2236, ':'}, {0x223C, '~'}, {0x2248, '\x98'},
    {0x2261, '='}, {0x2264, '='}, {0x2265, '='}, {0x226A, '\xAB'}, {0x226B, '\xBB'}, {0x22C5, '\xB7'},
    {0x2302, '\xA6'}, {0x2303, '^'}, {0x2310, '\xAC'}, {0x2320, '('}, {0x2321, ')'}, {0x2329, '<'},
    {0x232A, '>'}, {0x2500, '-'}, {0x2502, '\xA6'}, {0x250C, '+'}, {0x2510, '+'}, {0x2514, '+'},
    {0x2518, '+'}, {0x251C, '+'}, {0x2524, '\xA6'}, {0x252C, '-'}, {0x2534, '-'}, {0x253C, '+'},
    {0x2550, '-'}, {0x2551, '\xA6'}, {0x2552, '+'}, {0x2553, '+'}, {0x2554, '+'}, {0x2555, '+'},
    {0x2556, '+'}, {0x2557, '+'}, {0x2558, '+'}, {0x2559, '+'}, {0x255A, '+'}, {0x255B, '+'},
    {0x255C, '+'}, {0x255D, '+'}, {0x255E, '\xA6'}, {0x255F, '\xA6'}, {0x2560, '\xA6'}, {0x2561, '\xA6'},
    {0x2562, '\xA6'}, {0x2563, '\xA6'}, {0x2564, '-'}, {0x2565, '-'}, {0x2566, '-'}, {0x2567, '-'},
    {0x2568, '-'}, {0x2569, '-'}, {0x256A, '+'}, {0x256B, '+'}, {0x256C, '+'}, {0x2580, '\xAF'},
    {0x2584, '_'}, {0x2588, '\xA6'}, {0x258C, '\xA6'}, {0x2590, '\xA6'}, {0x2591, '\xA6'}, {0x2592, '\xA6'},
    {0x2593, '\xA6'}, {0x25A0, '\xA6'}, {0x263C, '\xA4'}, {0x2758, '|'}, {0x3000, ' '}, {0x3008, '<'},
    {0x3009, '>'}, {0x300A, '\xAB'}, {0x300B, '\xBB'}, {0x301A, '['}, {0x301B, ']'}, {0x30FB, '\xB7'},
});
static_assert(std::ranges::is_sorted(BestFits, {}, &BestFit::character));

// The fullwidth forms of "!" to "~" become the ASCII characters themselves.
constexpr char32_t FullwidthFirst = 0xFF01;
constexpr char32_t FullwidthLast = 0xFF5E;
constexpr char32_t FullwidthOffset = 0xFF01 - 0x21;

// The byte Windows stores for a character: its own, its best fit, or "?".
char byteOf(char32_t c)
{
    if (const auto exact = exactByteOf(c))
        return *exact;
    if (c >= FullwidthFirst && c <= FullwidthLast)
        return char(c - FullwidthOffset);
    const auto fit = std::ranges::lower_bound(BestFits, c, {}, &BestFit::character);
    return fit != BestFits.end() && fit->character == c ? fit->byte : '?';
}

std::array<unsigned char, 256> makeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const QChar lower = QChar(charOf(static_cast<unsigned char>(b))).toLower();
        // A lower case that the code page lacks (none today) leaves the byte as it is.
        table[b] = static_cast<unsigned char>(exactByteOf(lower.unicode()).value_or(char(b)));
    }
    return table;
}

} // namespace

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(charOf(static_cast<unsigned char>(byte)));
    return text;
}

QByteArray encodeWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        bytes.append(byteOf(c));
    return bytes;
}

unsigned char foldCaseWindows1252(unsigned char byte)
{
    static const std::array<unsigned char, 256> table = makeFoldTable();
    return table[byte];
}

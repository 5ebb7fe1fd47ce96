// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/integertext.h"

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

IntegerScan scanInteger(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k < n ? text[k].unicode() : char16_t(0); };

    while (at(i) == u' ')
        ++i;
    bool negative = false;
    if (at(i) == u'-') {
        negative = true;
        ++i;
    } else if (at(i) == u'+') {
        ++i;
    }

    // The digits are gathered as an unsigned 32-bit pattern; the checks below
    // stop before a digit that would not fit.
    quint32 value = 0;
    bool anyDigit = false;
    const bool hex = at(i) == u'$' || at(i) == u'x' || at(i) == u'X'
                     || (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X'));
    if (hex) {
        i += at(i) == u'0' ? 2 : 1;
        for (; i < n; ++i) {
            const int digit = hexDigit(text[i]);
            if (digit < 0 || value > 0x0FFFFFFFu)
                return {qint32(value), false};
            value = (value << 4) | quint32(digit);
            anyDigit = true;
        }
    } else {
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9' || value > 214748364u)
                return {qint32(value), false};
            value = value * 10 + (c - u'0');
            anyDigit = true;
            // Past 2147483647 only -2147483648 itself is a valid decimal number.
            if (value > 0x7FFFFFFFu && !(negative && value == 0x80000000u && i + 1 == n))
                return {qint32(value), false};
        }
    }
    if (!anyDigit)
        return {0, false};
    // Negating in unsigned arithmetic keeps -2147483648 and hex patterns exact.
    return {qint32(negative ? 0u - value : value), true};
}

std::optional<qint32> textToInteger(QStringView text)
{
    const IntegerScan scan = scanInteger(text);
    if (!scan.complete)
        return std::nullopt;
    return scan.value;
}

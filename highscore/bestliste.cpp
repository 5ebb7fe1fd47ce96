// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/bestliste.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

QString PlayerName;
QString TableName;
qint32 NewScore = 0;

namespace {

// Rounds the decimal digits of a fixed-point text in place to `decimals`
// places, halves away from zero. `exact` holds the value's exact expansion
// (a double has at most 1074 fractional digits), so a 5 followed by nothing
// but zeros is a true tie and everything else rounds to the nearer side.
std::string roundAwayFromZero(std::string exact, int decimals)
{
    const auto point = exact.find('.');
    const auto keep = point + 1 + static_cast<std::size_t>(decimals);
    const bool up = keep < exact.size() && exact[keep] >= '5';
    exact.resize(decimals > 0 ? keep : point);
    if (!up)
        return exact;
    // Carry from the last kept digit leftwards; a carry out of the first digit
    // adds a new leading "1".
    std::size_t i = exact.size();
    while (i > 0) {
        --i;
        char &c = exact[i];
        if (c == '.')
            continue;
        if (c == '-')
            break;
        if (c != '9') {
            ++c;
            return exact;
        }
        c = '0';
    }
    const std::size_t firstDigit = exact[0] == '-' ? 1 : 0;
    exact.insert(firstDigit, 1, '1');
    return exact;
}

} // namespace

QString FloatToText(double value, int width, int decimals)
{
    decimals = std::clamp(decimals, 0, 18);
    std::string text;
    if (!std::isfinite(value)) {
        text = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    } else {
        static constexpr int ExactDigits = 1100;
        std::array<char, 1500> buffer{};
        const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                             std::chars_format::fixed, ExactDigits);
        text = roundAwayFromZero(std::string(buffer.data(), ec == std::errc() ? end : buffer.data()),
                                 decimals);
    }
    QString result = QString::fromLatin1(text.data(), qsizetype(text.size()));
    if (result.size() < width)
        result = result.rightJustified(width, u' ');
    if (decimals > 0) {
        while (result.size() >= 2 && result.endsWith(u'0'))
            result.chop(1);
        if (result.size() >= 2 && result.endsWith(u'.'))
            result.chop(1);
    }
    if (result == u"-0")
        result = QStringLiteral("0");
    return result;
}

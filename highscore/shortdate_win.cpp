// SPDX-License-Identifier: GPL-3.0-or-later
// Dates as the user writes them on Windows: the short date format that the
// user chose in the region settings (19.06.2005 under German settings).
#include "highscore/shortdate.h"

#include <windows.h>

#include <array>

QString shortDateText(QDate date)
{
    if (!date.isValid() || date.year() < 1601 || date.year() > 30827)
        return {};
    SYSTEMTIME time{};
    time.wYear = WORD(date.year());
    time.wMonth = WORD(date.month());
    time.wDay = WORD(date.day());
    time.wDayOfWeek = WORD(date.dayOfWeek() % 7);
    std::array<wchar_t, 256> buffer{};
    const int length = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer.data(),
                                       int(buffer.size()), nullptr);
    // The length counts the terminating zero.
    return length > 0 ? QString::fromWCharArray(buffer.data(), length - 1) : QString();
}

QString todayText()
{
    return shortDateText(QDate::currentDate());
}

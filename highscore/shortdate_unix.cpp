// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/shortdate.h"

#include <QStringDecoder>
#include <array>
#include <clocale>
#include <ctime>
#include <langinfo.h>

namespace {

// The user's LC_TIME locale, read from the environment on every call, with
// LC_CTYPE for the character set of the text. Freed when it goes.
class UserTimeLocale {
public:
    UserTimeLocale()
    {
        // Asks first for time and character set from the environment; if that pair cannot be made,
        // asks for time alone, and then falls back to the C locale.
        locale_ = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", nullptr);
        if (!locale_)
            locale_ = ::newlocale(LC_TIME_MASK, "", nullptr);
        if (!locale_)
            locale_ = ::newlocale(LC_ALL_MASK, "C", nullptr);
    }
    UserTimeLocale(const UserTimeLocale &) = delete;
    UserTimeLocale &operator=(const UserTimeLocale &) = delete;
    ~UserTimeLocale()
    {
        if (locale_)
            ::freelocale(locale_);
    }
    locale_t get() const { return locale_; }

private:
    locale_t locale_ = nullptr;
};

} // namespace

QString shortDateText(QDate date)
{
    const UserTimeLocale locale;
    if (!locale.get() || !date.isValid())
        return {};
    std::tm time{};
    // tm counts years from 1900 and months from 0, so 19 June 2005 becomes tm_year 105 and tm_mon
    // 5.
    time.tm_year = date.year() - 1900;
    time.tm_mon = date.month() - 1;
    time.tm_mday = date.day();
    // Qt numbers Monday 1 to Sunday 7, while tm wants Sunday 0, so % 7 maps 7 to 0 and leaves 1 to
    // 6 alone.
    time.tm_wday = date.dayOfWeek() % 7;
    time.tm_yday = date.dayOfYear() - 1;
    time.tm_isdst = -1;
    std::array<char, 256> buffer{};
    // strftime_l returns 0 when the text does not fit in 256 bytes, and the result is then an
    // empty string.
    const std::size_t length = ::strftime_l(buffer.data(), buffer.size(), "%x", &time, locale.get());
    const QByteArrayView bytes(buffer.data(), qsizetype(length));
    // Decodes in the locale's character set; a set name that Qt does not know falls back to
    // Latin-1.
    QStringDecoder decoder(::nl_langinfo_l(CODESET, locale.get()));
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QString todayText()
{
    return shortDateText(QDate::currentDate());
}

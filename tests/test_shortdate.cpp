// SPDX-License-Identifier: GPL-3.0-or-later
// Left out of the Windows build: it names the POSIX locale through LC_ALL and
// LC_TIME; Windows takes the short date format from the user's region
// settings, which a test cannot set for itself.
#include "highscore/shortdate.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using ::PrintTo;

struct LocaleCase {
    const char *name;
    const char *builds; // the locale the case needs built, if any
    const char *lcAll;
    const char *lcTime;
    const char *lang;
    const char *date; // of 19 June 2005
};

class ShortDate : public ::testing::TestWithParam<LocaleCase> {
protected:
    // The locales are built from the system's locale sources into the build
    // tree, so the tests need no locale installed system-wide. Building one
    // takes seconds, so each is built once and shared by the test processes.
    static QString localeDirectory() { return QStringLiteral(ZALVENTO_TEST_LOCALES); }

    static bool build(const QString &name)
    {
        const QString path = localeDirectory() + u'/' + name + QStringLiteral(".UTF-8");
        if (QFileInfo::exists(path))
            return true;
        // Built beside its place and renamed into it, so that a test process
        // running at the same time never reads half a locale.
        const QString building = path + QStringLiteral(".building-%1").arg(QCoreApplication::applicationPid());
        if (!QDir().mkpath(localeDirectory())
            || QProcess::execute(QStringLiteral("localedef"),
                                 {QStringLiteral("-i"), name, QStringLiteral("-f"), QStringLiteral("UTF-8"), building})
                   != 0)
            return false;
        if (!QDir().rename(building, path))
            QDir(building).removeRecursively(); // another process was first
        return QFileInfo::exists(path);
    }
};

TEST_P(ShortDate, FollowsTheUsersTimeLocale)
{
    const LocaleCase &c = GetParam();
    if (c.builds) {
        ASSERT_TRUE(build(QString::fromLatin1(c.builds)))
            << "localedef could not build " << c.builds << ".UTF-8 (Debian package locales)";
    }
    EnvironmentGuard environment;
    environment.set("LOCPATH", QFile::encodeName(localeDirectory()).constData());
    environment.set("LC_ALL", c.lcAll);
    environment.set("LC_TIME", c.lcTime);
    environment.set("LANG", c.lang);
    EXPECT_EQ(shortDateText(QDate(2005, 6, 19)), QString::fromUtf8(c.date));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortDate,
    ::testing::Values(LocaleCase{"GermanEverywhere", "de_DE", "de_DE.UTF-8", nullptr, nullptr, "19.06.2005"},
                      LocaleCase{"GermanTimeOnly", "de_DE", nullptr, "de_DE.UTF-8", "C", "19.06.2005"},
                      LocaleCase{"GermanLang", "de_DE", nullptr, nullptr, "de_DE.UTF-8", "19.06.2005"},
                      LocaleCase{"AllOverridesTime", "de_DE", "C", "de_DE.UTF-8", nullptr, "06/19/05"},
                      LocaleCase{"MissingLocaleFallsBackToC", nullptr, "xx_XX.UTF-8", nullptr, nullptr,
                                 "06/19/05"},
                      // A date that is not ASCII comes out in the locale's own character set.
                      LocaleCase{"JapaneseEverywhere", "ja_JP", "ja_JP.UTF-8", nullptr, nullptr,
                                 "2005年06月19日"}),
    CaseName);

} // namespace

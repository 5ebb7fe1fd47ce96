// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/shortdate.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Sets an environment variable (or removes it) for the life of the object.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char *name, const char *value) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentSetting()
    {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    std::optional<QByteArray> old_;
};

struct LocaleCase {
    const char *name;
    const char *builds; // the locale the case needs built, if any
    const char *lcAll;
    const char *lcTime;
    const char *lang;
    const char *date; // of 19 June 2005
};

void PrintTo(const LocaleCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShortDate : public ::testing::TestWithParam<LocaleCase> {
protected:
    static void SetUpTestSuite() { locales_ = std::make_unique<QTemporaryDir>(); }
    static void TearDownTestSuite() { locales_.reset(); }

    // Builds a UTF-8 locale from the system's locale sources into a directory
    // of the tests' own, so the tests need no locale installed system-wide.
    // Each case builds only what it needs: building one takes a second.
    static bool Build(const QString &name)
    {
        const QString path = locales_->filePath(name + QStringLiteral(".UTF-8"));
        return QFileInfo::exists(path)
               || QProcess::execute(QStringLiteral("localedef"),
                                    {QStringLiteral("-i"), name, QStringLiteral("-f"), QStringLiteral("UTF-8"), path})
                      == 0;
    }

    static inline std::unique_ptr<QTemporaryDir> locales_;
};

TEST_P(ShortDate, FollowsTheUsersTimeLocale)
{
    const LocaleCase &c = GetParam();
    if (c.builds) {
        ASSERT_TRUE(Build(QString::fromLatin1(c.builds)))
            << "localedef could not build " << c.builds << ".UTF-8 (Debian package locales)";
    }
    const EnvironmentSetting path("LOCPATH", QFile::encodeName(locales_->path()).constData());
    const EnvironmentSetting all("LC_ALL", c.lcAll);
    const EnvironmentSetting time("LC_TIME", c.lcTime);
    const EnvironmentSetting lang("LANG", c.lang);
    EXPECT_EQ(ShortDateText(QDate(2005, 6, 19)), QString::fromUtf8(c.date));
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
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/shortdate.h"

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
    // A German locale built from the system's locale sources into a directory
    // of the tests' own, so the tests need no locale installed system-wide.
    static void SetUpTestSuite()
    {
        locales_ = std::make_unique<QTemporaryDir>();
        const int code = QProcess::execute(QStringLiteral("localedef"),
                                           {QStringLiteral("-i"), QStringLiteral("de_DE"),
                                            QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                            locales_->filePath(QStringLiteral("de_DE.UTF-8"))});
        built_ = code == 0;
    }
    static void TearDownTestSuite() { locales_.reset(); }

    static inline std::unique_ptr<QTemporaryDir> locales_;
    static inline bool built_ = false;
};

TEST_P(ShortDate, FollowsTheUsersTimeLocale)
{
    ASSERT_TRUE(built_) << "localedef could not build de_DE.UTF-8 (Debian package locales)";
    const LocaleCase &c = GetParam();
    const EnvironmentSetting path("LOCPATH", QFile::encodeName(locales_->path()).constData());
    const EnvironmentSetting all("LC_ALL", c.lcAll);
    const EnvironmentSetting time("LC_TIME", c.lcTime);
    const EnvironmentSetting lang("LANG", c.lang);
    EXPECT_EQ(ShortDateText(QDate(2005, 6, 19)), QString::fromUtf8(c.date));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortDate,
    ::testing::Values(LocaleCase{"GermanEverywhere", "de_DE.UTF-8", nullptr, nullptr, "19.06.2005"},
                      LocaleCase{"GermanTimeOnly", nullptr, "de_DE.UTF-8", "C", "19.06.2005"},
                      LocaleCase{"GermanLang", nullptr, nullptr, "de_DE.UTF-8", "19.06.2005"},
                      LocaleCase{"AllOverridesTime", "C", "de_DE.UTF-8", nullptr, "06/19/05"},
                      LocaleCase{"MissingLocaleFallsBackToC", "xx_XX.UTF-8", nullptr, nullptr,
                                 "06/19/05"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

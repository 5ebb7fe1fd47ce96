// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/bestliste.h"
#include "highscore/scorefile.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct TempDirCase {
    const char *name;
    const char *tmpdir; // none: TMPDIR not set
    const char *expected;
};

void PrintTo(const TempDirCase &c, std::ostream *out)
{
    *out << c.name;
}

class TempDir : public ::testing::TestWithParam<TempDirCase> {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet("TMPDIR"))
            saved_ = qgetenv("TMPDIR");
    }
    void TearDown() override
    {
        if (saved_)
            qputenv("TMPDIR", *saved_);
        else
            qunsetenv("TMPDIR");
    }

private:
    std::optional<QByteArray> saved_;
};

TEST_P(TempDir, EndsWithASeparator)
{
    const TempDirCase &c = GetParam();
    if (c.tmpdir)
        qputenv("TMPDIR", c.tmpdir);
    else
        qunsetenv("TMPDIR");
    EXPECT_EQ(GetTempDir(), QString::fromUtf8(c.expected));
    EXPECT_EQ(ScoreFile(GetTempDir()).Path(), QString::fromUtf8(c.expected) + "zurmspiele.ini");
}

INSTANTIATE_TEST_SUITE_P(Table, TempDir,
                         ::testing::Values(TempDirCase{"Unset", nullptr, "/tmp/"},
                                           TempDirCase{"Empty", "", "/tmp/"},
                                           TempDirCase{"WithoutSeparator", "/var/tmp", "/var/tmp/"},
                                           TempDirCase{"WithSeparator", "/home/a/tmp/", "/home/a/tmp/"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Left out of the Windows build: these are the POSIX rules for the directory
// (TMPDIR, XDG_DATA_HOME, the home directory); Windows asks GetTempPathW
// (test_scorefile_win.cpp).
#include "highscore/bestliste.h"
#include "scorefile/scorefile.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using ::PrintTo;

// "@" in a value stands for a fresh directory of the test's own.
struct TempDirCase {
    const char *name;
    const char *tmpdir; // none: not set
    const char *xdgDataHome;
    const char *home;
    const char *expected;
    const char *made; // a directory that the first save must make with mode 0700, or none
};

class TempDir : public ::testing::TestWithParam<TempDirCase> {
protected:
    QByteArray resolved(const char *value) const
    {
        return value ? QByteArray(value).replace('@', QFile::encodeName(root_.path())) : QByteArray();
    }
    void set(const char *name, const char *value)
    {
        const QByteArray path = resolved(value);
        environment_.set(name, value ? path.constData() : nullptr);
    }

private:
    QTemporaryDir root_;
    EnvironmentGuard environment_;
};

TEST_P(TempDir, IsTheUsersOwnDirectoryEndingWithASeparator)
{
    // Before, an unset TMPDIR meant the shared /tmp: emptied at every boot,
    // and owned by whichever user saved first.
    const TempDirCase &c = GetParam();
    set("TMPDIR", c.tmpdir);
    set("XDG_DATA_HOME", c.xdgDataHome);
    set("HOME", c.home);
    const QByteArray expected = resolved(c.expected);
    EXPECT_EQ(GetTempDir(), expected);
    const ScoreFile file(GetTempDir());
    EXPECT_EQ(file.path(), QFile::decodeName(expected) + u"zurmspiele.ini"_s);
    if (c.made) {
        // Before, the directory was made at start-up, though nothing might
        // ever be saved; it is made by the first save.
        struct stat status {};
        ASSERT_NE(::stat(resolved(c.made).constData(), &status), 0) << "made before any save: " << c.made;
        file.write(u"Zalvento"_s, {scoreLine(42, u"19.06.2005\tAnna"_s)});
        ASSERT_EQ(::stat(resolved(c.made).constData(), &status), 0) << "not made: " << c.made;
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TempDir,
    ::testing::Values(
        TempDirCase{"TmpdirWithoutSeparator", "/var/tmp", "@/data", "@", "/var/tmp/", nullptr},
        TempDirCase{"TmpdirWithSeparator", "/home/a/tmp/", nullptr, "@", "/home/a/tmp/", nullptr},
        TempDirCase{"TmpdirNotUtf8KeptAsBytes", "/tmp/\xFF\xE4x", nullptr, "@", "/tmp/\xFF\xE4x/", nullptr},
        TempDirCase{"DataHome", nullptr, "@/data", "@", "@/data/", "@/data"},
        TempDirCase{"EmptyTmpdirMeansDataHome", "", "@/data/", "@", "@/data/", "@/data"},
        TempDirCase{"RelativeTmpdirMeansDataHome", "tmp", "@/data", "@", "@/data/", "@/data"},
        TempDirCase{"DataHomeMadeWithItsParents", nullptr, "@/a/b/c", "@", "@/a/b/c/", "@/a/b"},
        TempDirCase{"HomeLocalShare", nullptr, nullptr, "@/home", "@/home/.local/share/", "@/home/.local/share"},
        TempDirCase{"RelativeDataHomeMeansHome", nullptr, "data", "@", "@/.local/share/", "@/.local"},
        TempDirCase{"EmptyDataHomeMeansHome", nullptr, "", "@", "@/.local/share/", "@/.local/share"}),
    CaseName);

TEST(TempDirUmask, DirectoryIsMadeUsableUnderARestrictiveUmask)
{
    // A directory that the first save made under umask 0277 would have no write right for its
    // owner, so no score file could go in it.
    QTemporaryDir root;
    EnvironmentGuard environment;
    environment.set("TMPDIR", nullptr);
    const QByteArray data = QFile::encodeName(root.path()) + "/x/data";
    environment.set("XDG_DATA_HOME", data.constData());
    const mode_t old = ::umask(0277);
    const QByteArray directory = GetTempDir();
    ScoreFile(directory).write(u"Zalvento"_s, {scoreLine(42, u"19.06.2005\tAnna"_s)});
    ::umask(old);
    struct stat status {};
    ASSERT_EQ(::stat(data.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(directory, data + '/');
}

TEST(TempDirBytes, ScoresGoToTheDirectoryNamedByTheExactBytes)
{
    // A TMPDIR that is not valid UTF-8 was turned into another directory,
    // with U+FFFD in place of its bytes, which another user could make first.
    ScoreDirectory parent;
    const QByteArray odd = QFile::encodeName(parent.path()) + "/spiele\xE4\xFF";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    EnvironmentGuard environment;
    environment.set("TMPDIR", odd.constData());
    ScoreFile file(GetTempDir());
    file.write(u"Zalvento"_s, {scoreLine(42, u"19.06.2005\tAnna"_s)});
    struct stat status {};
    EXPECT_EQ(::stat((odd + "/zurmspiele.ini").constData(), &status), 0) << "not saved where TMPDIR says";
    EXPECT_EQ(file.read(u"Zalvento"_s).scores[0], 42);
    const QByteArray mangled = QFile::encodeName(QFile::decodeName(odd));
    EXPECT_NE(::stat(mangled.constData(), &status), 0) << "a directory of another name was used";
    // QTemporaryDir cannot name what is in the directory, so it goes by its bytes.
    ::unlink((odd + "/zurmspiele.ini").constData());
    ::unlink((odd + "/zurmspiele.ini.lock").constData());
    EXPECT_EQ(::rmdir(odd.constData()), 0) << "something else was left in it";
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Left out of the Windows build: a class directory is a POSIX group's setgid
// directory; on Windows a share's access lists decide, and every plain file
// there is used (test_scorefile_win.cpp).
// One table for a whole class: a directory that the admin made for a group
// (setgid, not world-writable) shares its score file between the group's
// members; everywhere else only our own files are used.
#include "scorefile/apperror.h"
#include "scorefile/fileowners.h"
#include "scorefile/inifile.h"
#include "scorefile/scorefile.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using ::PrintTo;

struct DirectoryCase {
    const char *name;
    mode_t mode;
    bool ownGroup; // the directory's group is one of ours
    bool isClassDirectory;
};

class DirectoryRule : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryRule, SharesOnlyASetgidGroupDirectoryOfOurs)
{
    const DirectoryCase &c = GetParam();
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path());
    if (!c.ownGroup) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can give a directory a group it is not in";
        ASSERT_EQ(::chown(path.constData(), 0, 65534), 0);
    }
    ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
    const FileOwners owners = ownersIn(path + '/');
    EXPECT_EQ(owners.classGroup.has_value(), c.isClassDirectory);
    EXPECT_EQ(owners.newFilePermissions(), c.isClassDirectory ? 0660u : 0600u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectoryRule,
    ::testing::Values(DirectoryCase{"ClassDirectory", 02770, true, true},
                      DirectoryCase{"ClassDirectoryOthersMayEnter", 02775, true, true},
                      DirectoryCase{"WithoutSetgid", 0770, true, false},
                      DirectoryCase{"WorldWritable", 02777, true, false},
                      DirectoryCase{"WorldWritableSticky", 03777, true, false},
                      DirectoryCase{"GroupMayNotWrite", 02750, true, false},
                      DirectoryCase{"PrivateDirectory", 0700, true, false},
                      DirectoryCase{"GroupWeAreNotIn", 02770, false, false}),
    CaseName);

struct FileCase {
    const char *name;
    bool inClassDirectory;
    bool ownFile;
    bool classGroup; // the file's group is the directory's
    mode_t mode;
    bool accepted;
};

class FileRule : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileRule, AcceptsAMembersFileOnlyWhereTheClassMayReadIt)
{
    const FileCase &c = GetParam();
    constexpr uid_t Me = 1000, Other = 1001;
    constexpr gid_t Class = 500, Elsewhere = 501;
    const FileOwners owners(Me, c.inClassDirectory ? std::optional<gid_t>(Class) : std::nullopt);
    struct stat status {};
    status.st_mode = S_IFREG | c.mode;
    status.st_uid = c.ownFile ? Me : Other;
    status.st_gid = c.classGroup ? Class : Elsewhere;
    EXPECT_EQ(owners.accept(status), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileRule,
    ::testing::Values(FileCase{"OwnFileAnywhere", false, true, false, 0600, true},
                      FileCase{"OthersFileOutsideAClassDirectory", false, false, true, 0660, false},
                      FileCase{"MembersFileTheClassMayWrite", true, false, true, 0660, true},
                      // A save replaces the file whole, which the directory
                      // allows: a copy that the teacher restored as root,
                      // readable by the class, is the class's table.
                      FileCase{"MembersFileTheClassMayOnlyRead", true, false, true, 0640, true},
                      FileCase{"MembersFileOnlyItsOwnerMayRead", true, false, true, 0600, false},
                      FileCase{"MembersFileOfAnotherGroup", true, false, false, 0666, false},
                      FileCase{"OwnFileInAClassDirectory", true, true, true, 0600, true}),
    CaseName);

// Pupils as the kernel sees them: user and group numbers need no accounts.
constexpr gid_t ClassGroup = 47110;
constexpr uid_t Anna = 47111, Ben = 47112, Outsider = 47113;
constexpr gid_t OutsiderGroup = 47113;

// Runs `work` as `user` with the group `group`, in a child process; its exit
// code, or 128 plus the signal.
int as(uid_t user, gid_t group, const std::function<int()> &work)
{
    return exitCode(forked([&] {
        if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0
            || ::setresuid(user, user, user) != 0)
            return 97;
        ::umask(077);
        return work();
    }));
}

const QString Table = u"Zalvento 1/20 Addition"_s;

// Enters `score` under `name`, as a window would, and saves; 0 when saved.
int enter(const QString &directory, int score, const QString &name)
{
    ScoreFile file(directory);
    const ScoreFile::Table table = file.read(Table);
    if (table.readError)
        return 2;
    TableChanges changes(table.lines);
    const auto at = std::count_if(table.scores.begin(), table.scores.end(), [&](qint32 s) { return s > score; });
    changes.enter(score, scoreLine(score, u"19.06.2005\t"_s + name), at);
    try {
        file.save(Table, changes);
    } catch (const AppError &) {
        return 3;
    }
    return 0;
}

class ClassDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "other users need root to be played";
        // The admin's recipe: install -d -m 2770 -g klasse5a DIR, below a
        // directory that everyone may enter.
        ASSERT_EQ(::chmod(QFile::encodeName(parent.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkdir(path));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, ClassGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 02770), 0);
    }

    QTemporaryDir parent;
    QString path = parent.filePath(u"klasse5a"_s);
};

TEST_F(ClassDirectory, MembersKeepEachOthersEntriesAndAnOutsiderChangesNothing)
{
    // Before, the second pupil's game refused the file the first one made,
    // and one table could not be shared between users at all.
    ASSERT_EQ(as(Anna, ClassGroup, [&] { return enter(path, 30, u"Anna"_s); }), 0);
    ASSERT_EQ(as(Ben, ClassGroup, [&] { return enter(path, 40, u"Ben"_s); }), 0);
    ASSERT_EQ(as(Anna, ClassGroup, [&] { return enter(path, 20, u"Anna"_s); }), 0);

    const QString file = path + u"/zurmspiele.ini"_s;
    const ScoreFile::Table table = ScoreFile::readFrom(IniText(fileBytes(file)), Table);
    EXPECT_EQ(table.scores[0], 40);
    EXPECT_EQ(table.scores[1], 30);
    EXPECT_EQ(table.scores[2], 20);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_gid, ClassGroup);
    EXPECT_EQ(status.st_mode & 0777, 0660u) << "the class must read and write it whatever the umask";

    const QByteArray before = fileBytes(file);
    EXPECT_EQ(as(Outsider, OutsiderGroup, [&] { return enter(path, 99, u"Eve"_s); }), 2);
    EXPECT_EQ(fileBytes(file), before);
}

TEST_F(ClassDirectory, LinkPlantedByAMemberIsNeitherReadNorWritten)
{
    const QString victim = parent.filePath(u"victim"_s);
    putFile(victim, "[Zalvento 1/20 Addition]\r\n1= 0099\td\tVictim\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0666), 0);
    ASSERT_EQ(as(Ben, ClassGroup, [&] {
                  return QFile::link(victim, path + u"/zurmspiele.ini"_s) ? 0 : 1;
              }),
              0);
    // Said when the list opens, and never saved over.
    EXPECT_EQ(as(Anna, ClassGroup, [&] { return enter(path, 30, u"Anna"_s); }), 2);
    EXPECT_EQ(fileBytes(victim), "[Zalvento 1/20 Addition]\r\n1= 0099\td\tVictim\r\n");
}

TEST_F(ClassDirectory, WorldWritableDirectoryKeepsTheOwnFileRule)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 03777), 0);
    ASSERT_EQ(as(Anna, ClassGroup, [&] { return enter(path, 30, u"Anna"_s); }), 0);
    const QByteArray annas = fileBytes(path + u"/zurmspiele.ini"_s);
    EXPECT_NE(as(Ben, ClassGroup, [&] { return enter(path, 40, u"Ben"_s); }), 0);
    EXPECT_EQ(fileBytes(path + u"/zurmspiele.ini"_s), annas);
}

} // namespace

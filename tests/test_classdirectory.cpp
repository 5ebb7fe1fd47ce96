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
#include <cstdlib>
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

// What a pupil's game meets in a directory the admin set up: the list opens
// (with a message, where the file cannot be used), the entry is saved or the
// save fails with a message that names the cause, and the entry is saved once
// the teacher has done what the message says.
enum class Setup {
    RestoredAsRoot,      // cp backup as root: root:klasse 0640
    LeftOwnerOnly,       // an older copy under umask 077: anna:klasse 0600
    LockFileOwnerOnly,   // anna's zurmspiele.ini.lock 0600
    WorldReadable,       // an older copy made it 0644
    Sticky,              // install -d -m 3770
    WithoutSetgid,       // shared through the group's bits (or ACLs), no setgid
};

struct SetupCase {
    const char *name;
    Setup setup;
    const char16_t *told; // in the message at load or save; empty when none
    const char *mend;     // the teacher's command from the message, run on the path; empty when none
};

class AdminSetup : public ClassDirectory, public ::testing::WithParamInterface<SetupCase> {};

// Enters `score` as `name` like a window, also after a load that failed, and
// saves; what the player was told, one message a line, then "saved" or
// "kept" (the save failed and the list stays open with the entry).
QString enterAndTell(const QString &directory, int score, const QString &name)
{
    ScoreFile file(directory);
    const ScoreFile::Table table = file.read(Table);
    QString told = table.readError.value_or(QString());
    TableChanges changes(table.lines);
    const auto at = std::count_if(table.scores.begin(), table.scores.end(), [&](qint32 s) { return s > score; });
    changes.enter(score, scoreLine(score, u"19.06.2005\t"_s + name), at);
    try {
        file.save(Table, changes);
        return told + u"\nsaved"_s;
    } catch (const AppError &error) {
        return told + u'\n' + error.text() + u"\nkept"_s;
    }
}

// `enterAndTell` as `user` in the class, through a pipe from the child.
QString enterAs(uid_t user, const QString &directory, int score, const QString &name)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const int code = as(user, ClassGroup, [&] {
        const QByteArray told = enterAndTell(directory, score, name).toUtf8();
        return ::write(pipe[1], told.constData(), std::size_t(told.size())) == told.size() ? 0 : 1;
    });
    ::close(pipe[1]);
    QByteArray told(1 << 16, Qt::Uninitialized);
    const ssize_t got = ::read(pipe[0], told.data(), std::size_t(told.size()));
    ::close(pipe[0]);
    return code == 0 && got > 0 ? QString::fromUtf8(told.first(got)) : u"child failed: "_s + QString::number(code);
}

TEST_P(AdminSetup, PupilsEntryIsSavedOrNamedAndKeptUntilTheTeacherMendsIt)
{
    // Before, each of these gave the pupil's entry up with "… ist keine eigene
    // Datei …" or "… kann nicht gelesen werden", a world-readable file stayed
    // world-readable after a save, and a sticky directory failed every save
    // but the owner's with the bare write error.
    const SetupCase &c = GetParam();
    const QString file = path + u"/zurmspiele.ini"_s;
    ASSERT_EQ(enterAs(Anna, path, 30, u"Anna"_s), u"\nsaved"_s);
    const QByteArray native = QFile::encodeName(file);
    switch (c.setup) {
    case Setup::RestoredAsRoot: {
        const QByteArray backup = fileBytes(file);
        ASSERT_TRUE(QFile::remove(file));
        putFile(file, backup);
        ASSERT_EQ(::chown(native.constData(), 0, ClassGroup), 0);
        ASSERT_EQ(::chmod(native.constData(), 0640), 0);
        break;
    }
    case Setup::LeftOwnerOnly:
        ASSERT_EQ(::chmod(native.constData(), 0600), 0);
        break;
    case Setup::LockFileOwnerOnly:
        ASSERT_EQ(::chmod(QFile::encodeName(file + u".lock"_s).constData(), 0600), 0);
        break;
    case Setup::WorldReadable:
        ASSERT_EQ(::chmod(native.constData(), 0644), 0);
        break;
    case Setup::Sticky:
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 03770), 0);
        break;
    case Setup::WithoutSetgid:
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0770), 0);
        break;
    }
    const QByteArray before = fileBytes(file);
    const QString told = enterAs(Ben, path, 40, u"Ben"_s);
    const QString expected = QString::fromUtf16(c.told).replace(u"%1"_s, file).replace(u"%2"_s, path);
    if (expected.isEmpty()) {
        EXPECT_EQ(told, u"\nsaved"_s);
    } else {
        EXPECT_TRUE(told.contains(expected)) << told.toStdString();
        EXPECT_TRUE(told.endsWith(u"\nkept"_s)) << told.toStdString();
        EXPECT_EQ(fileBytes(file), before);
        const QString mend = QString::fromLatin1(c.mend).replace(u"%1"_s, file).replace(u"%2"_s, path);
        ASSERT_EQ(std::system(qPrintable(mend)), 0) << mend.toStdString();
        EXPECT_EQ(enterAs(Ben, path, 40, u"Ben"_s), u"\nsaved"_s);
    }
    const ScoreFile::Table table = ScoreFile::readFrom(IniText(fileBytes(file)), Table);
    EXPECT_EQ(table.scores[0], 40);
    EXPECT_EQ(table.scores[1], 30);
    struct stat status {};
    ASSERT_EQ(::stat(native.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0660u) << "a saved file is the class's and nobody else's";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdminSetup,
    ::testing::Values(
        SetupCase{"RestoredAsRoot", Setup::RestoredAsRoot, u"", ""},
        SetupCase{"LeftOwnerOnlyByAnOlderCopy", Setup::LeftOwnerOnly,
                  u"%1 kann von der Klasse nicht gelesen werden, nur von 47111. Die Lehrkraft kann das mit „chmod 660 %1“ beheben",
                  "chmod 660 %1"},
        SetupCase{"LockFileOwnerOnly", Setup::LockFileOwnerOnly, u"", ""},
        SetupCase{"WorldReadableByAnOlderCopy", Setup::WorldReadable, u"", ""},
        SetupCase{"StickyClassDirectory", Setup::Sticky,
                  u"Im Klassenverzeichnis %2 ist das Sticky-Bit gesetzt: Dort darf nur ersetzen, wem eine Datei gehört. "
                  u"Die Lehrkraft kann es mit „chmod -t %2“ entfernen",
                  "chmod -t %2"},
        SetupCase{"SharedWithoutSetgid", Setup::WithoutSetgid,
                  u"%1 gehört 47111 und wird nicht gelesen. Soll eine Klasse die Liste teilen, braucht %2 das "
                  u"Setgid-Bit: Die Lehrkraft kann es mit „chmod g+s %2“ setzen",
                  "chmod g+s %2"}),
    CaseName);

TEST_F(ClassDirectory, WorldWritableDirectoryKeepsTheOwnFileRule)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 03777), 0);
    ASSERT_EQ(as(Anna, ClassGroup, [&] { return enter(path, 30, u"Anna"_s); }), 0);
    const QByteArray annas = fileBytes(path + u"/zurmspiele.ini"_s);
    EXPECT_NE(as(Ben, ClassGroup, [&] { return enter(path, 40, u"Ben"_s); }), 0);
    EXPECT_EQ(fileBytes(path + u"/zurmspiele.ini"_s), annas);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The score file lives in a directory that every user can write to, is shared
// with other running copies, and must survive failures: these tests plant
// hostile things at its paths, make writes fail, kill a writer and let several
// processes save at once.
#include "highscore/apperror.h"
#include "highscore/scorefile.h"
#include "scorefiletesting.h"

#include <QDir>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Addition = u"Zalvento 1/20 Addition"_s;
const QByteArray Foreign = "; kept as it is\r\n[Andere Anwendung]\r\nFenster=12,40\r\n\r\n";
constexpr uid_t Nobody = 65534;

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

QString WriteError(const QString &path)
{
    return u"In "_s + path + u" kann nicht geschrieben werden"_s;
}

// Runs `work` in a child process and gives its exit code, or 128 plus the
// signal that ended it. The child leaves through _exit, so nothing of the
// test process (its temporary directories, its QApplication) is torn down
// twice.
int InChild(const std::function<int()> &work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = work();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

QStringList TableOf(int score, const QString &name)
{
    return {ScoreLine(score, u"19.06.2005\t"_s + name)};
}

enum class Place { ScorePath, LockPath };
enum class Thing { Link, DanglingLink, Directory, Pipe, OtherUsersFile };

struct HostileCase {
    const char *name;
    Place place;
    Thing thing;
};

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

class HostilePath : public ::testing::TestWithParam<HostileCase> {
protected:
    ScoreDirectory dir;
    QTemporaryDir victimDir;
    QString victim = victimDir.filePath(u"victim"_s);
    QString missingVictim = victimDir.filePath(u"created"_s);
};

TEST_P(HostilePath, IsNeitherReadNorWrittenAndTheSaveFails)
{
    const HostileCase &c = GetParam();
    const QByteArray precious = "precious\r\n[Zalvento 1/20 Addition]\r\n1=0099\td\tEve\r\n";
    PutFile(victim, precious);
    const QByteArray ours = "[Zalvento 1/20 Addition]\r\n1=0007\td\tme\r\n";
    if (c.place == Place::LockPath)
        PutFile(dir.ScorePath(), ours);
    const QString path = c.place == Place::ScorePath ? dir.ScorePath() : dir.LockPath();
    switch (c.thing) {
    case Thing::Link:
        ASSERT_EQ(::symlink(Native(victim).constData(), Native(path).constData()), 0);
        break;
    case Thing::DanglingLink:
        ASSERT_EQ(::symlink(Native(missingVictim).constData(), Native(path).constData()), 0);
        break;
    case Thing::Directory:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    case Thing::Pipe:
        ASSERT_EQ(::mkfifo(Native(path).constData(), 0600), 0);
        break;
    case Thing::OtherUsersFile:
        PutFile(path, precious);
        if (const uid_t other = ::geteuid() == Nobody ? 0 : Nobody;
            ::chown(Native(path).constData(), other, other) != 0)
            GTEST_SKIP() << "only root can give a file to another user";
        break;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(Native(path).constData(), &before), 0);

    ScoreFile file(dir.Path(), 200ms);
    const ScoreFile::Table table = file.Read(Addition);
    EXPECT_EQ(table.scores[0], c.place == Place::LockPath ? 7 : 0) << "read as our table";
    try {
        file.Write(Addition, TableOf(42, u"Mallory"_s));
        ADD_FAILURE() << "the save went through";
    } catch (const AppError &error) {
        EXPECT_EQ(error.Text(), WriteError(dir.ScorePath()));
    }

    EXPECT_EQ(FileBytes(victim), precious);
    EXPECT_FALSE(QFile::exists(missingVictim));
    struct stat after {};
    ASSERT_EQ(::lstat(Native(path).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (c.thing == Thing::OtherUsersFile) {
        EXPECT_EQ(FileBytes(path), precious);
    }
    if (c.place == Place::LockPath) {
        EXPECT_EQ(dir.ScoreBytes(), ours);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostilePath,
    ::testing::Values(HostileCase{"LinkAtScorePath", Place::ScorePath, Thing::Link},
                      HostileCase{"DanglingLinkAtScorePath", Place::ScorePath, Thing::DanglingLink},
                      HostileCase{"DirectoryAtScorePath", Place::ScorePath, Thing::Directory},
                      HostileCase{"PipeAtScorePath", Place::ScorePath, Thing::Pipe},
                      HostileCase{"OtherUsersFileAtScorePath", Place::ScorePath, Thing::OtherUsersFile},
                      HostileCase{"LinkAtLockPath", Place::LockPath, Thing::Link},
                      HostileCase{"DanglingLinkAtLockPath", Place::LockPath, Thing::DanglingLink},
                      HostileCase{"DirectoryAtLockPath", Place::LockPath, Thing::Directory},
                      HostileCase{"PipeAtLockPath", Place::LockPath, Thing::Pipe},
                      HostileCase{"OtherUsersFileAtLockPath", Place::LockPath, Thing::OtherUsersFile}),
    [](const auto &info) { return std::string(info.param.name); });

class ScoreFileFailure : public ::testing::Test {
protected:
    ScoreDirectory dir;
};

TEST_F(ScoreFileFailure, DirectoryThatIsARegularFileFailsTheSave)
{
    const QString plain = dir.Path() + u"/plain"_s;
    PutFile(plain, "not a directory");
    ScoreFile file(plain);
    EXPECT_EQ(file.Read(Addition).scores[0], 0);
    try {
        file.Write(Addition, TableOf(42, u"Anna"_s));
        ADD_FAILURE() << "the save went through";
    } catch (const AppError &error) {
        EXPECT_EQ(error.Text(), WriteError(plain + u"/zurmspiele.ini"_s));
    }
    EXPECT_EQ(FileBytes(plain), "not a directory");
}

TEST_F(ScoreFileFailure, HugeFileReadsAsEmptyRanksAndIsNotRewritten)
{
    // A file far larger than any score file (sparse, so it costs no disk).
    PutFile(dir.ScorePath(), "[Zalvento 1/20 Addition]\r\n1=0042\td\tAnna\r\n");
    constexpr off_t Huge = off_t(1) << 30;
    ASSERT_EQ(::truncate(Native(dir.ScorePath()).constData(), Huge), 0);
    ScoreFile file(dir.Path());
    EXPECT_EQ(file.Read(Addition).scores[0], 0);
    EXPECT_THROW(file.Write(Addition, TableOf(7, u"Bob"_s)), AppError);
    struct stat status {};
    ASSERT_EQ(::stat(Native(dir.ScorePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_size, Huge);
}

TEST_F(ScoreFileFailure, WriteCutShortByAFileSizeLimitLeavesTheFileAsItWas)
{
    const QByteArray before = Foreign + "[Zalvento 1/20 Addition]\r\n1=0007\td\tme\r\n";
    PutFile(dir.ScorePath(), before);
    ScoreFile file(dir.Path());
    const int code = InChild([&] {
        // Without the signal ignored the limit would kill the process instead
        // of failing the write.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        try {
            file.Write(Addition, TableOf(42, u"Anna"_s));
        } catch (const AppError &error) {
            return error.Text() == WriteError(dir.ScorePath()) ? 0 : 3;
        }
        return 1;
    });
    EXPECT_EQ(code, 0) << "1: saved despite the limit, 3: another message";
    EXPECT_EQ(dir.ScoreBytes(), before);
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({u"zurmspiele.ini"_s, u"zurmspiele.ini.lock"_s}))
        << "the half-written new file was left behind";
}

TEST_F(ScoreFileFailure, LockHeldByAnotherProcessFailsTheSaveAfterTheWait)
{
    PutFile(dir.ScorePath(), Foreign);
    const int held = ::open(Native(dir.LockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ScoreFile file(dir.Path(), 50ms);
    EXPECT_THROW(file.Write(Addition, TableOf(42, u"Anna"_s)), AppError);
    EXPECT_EQ(dir.ScoreBytes(), Foreign);
    ::close(held);
    file.Write(Addition, TableOf(42, u"Anna"_s));
    EXPECT_EQ(file.Read(Addition).scores[0], 42);
}

TEST_F(ScoreFileFailure, WriterKilledInTheMiddleLeavesTheOldOrTheNewFileWhole)
{
    // A large other section makes every save take a while, so that the kill
    // mostly lands inside one.
    QByteArray big = Foreign + "[Gross]\r\n";
    for (int i = 0; big.size() < (2 << 20); ++i)
        big += "k" + QByteArray::number(i) + "=" + QByteArray(60, 'x') + "\r\n";
    PutFile(dir.ScorePath(), big);
    ScoreFile file(dir.Path());
    file.Write(Addition, TableOf(1, u"A"_s));
    const QByteArray versionA = dir.ScoreBytes();
    file.Write(Addition, TableOf(2, u"B"_s));
    const QByteArray versionB = dir.ScoreBytes();

    for (int saves = 1; saves <= 4; ++saves) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(ready[0]);
            for (int i = 0; i < 100000; ++i) {
                try {
                    file.Write(Addition, i % 2 ? TableOf(2, u"B"_s) : TableOf(1, u"A"_s));
                } catch (...) {
                    ::_exit(1);
                }
                if (::write(ready[1], "s", 1) != 1)
                    ::_exit(2);
            }
            ::_exit(0);
        }
        ASSERT_GT(writer, 0);
        ::close(ready[1]);
        char done = 0;
        for (int i = 0; i < saves; ++i)
            ASSERT_EQ(::read(ready[0], &done, 1), 1) << "the writer stopped by itself";
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ::close(ready[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        const QByteArray now = dir.ScoreBytes();
        EXPECT_TRUE(now == versionA || now == versionB) << "torn file after " << saves << " saves";
    }
    // The dead writer's lock went with it.
    ScoreFile patient(dir.Path(), 1s);
    patient.Write(Addition, TableOf(3, u"C"_s));
    EXPECT_EQ(patient.Read(Addition).scores[0], 3);
}

TEST_F(ScoreFileFailure, ProcessesSavingAtOnceLoseNothingOfEachOther)
{
    PutFile(dir.ScorePath(), Foreign);
    constexpr int Processes = 3;
    constexpr int Saves = 15;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            // All begin together, when the test closes the pipe.
            if (::read(start[0], &go, 1) != 0)
                ::_exit(2);
            ScoreFile file(dir.Path(), 10s);
            const QString table = u"Zalvento Prozess %1"_s.arg(p);
            for (int n = 1; n <= Saves; ++n) {
                try {
                    file.Write(table, TableOf(n, table));
                } catch (...) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    ScoreFile file(dir.Path());
    for (int p = 0; p < Processes; ++p)
        EXPECT_EQ(file.Read(u"Zalvento Prozess %1"_s.arg(p)).scores[0], Saves) << "process " << p;
    EXPECT_TRUE(dir.ScoreBytes().startsWith(Foreign));
    EXPECT_EQ(dir.ScoreBytes().count("[Zalvento Prozess "), Processes);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Left out of the Windows build: it plants Unix users' files, symbolic links,
// pipes and modes, limits a process's file size and descriptors, and forks
// writers; test_scorefile_win.cpp holds the Windows twins (reparse points, a
// file held open by another program, a replace that fails).
// The score file lives in a directory that every user can write to, is shared
// with other running copies, and must survive failures: these tests plant
// hostile things at its paths, make writes fail, kill a writer and let several
// processes save at once.
#include "scorefile/apperror.h"
#include "scorefile/holder.h"
#include "scorefile/ownfile.h"
#include "scorefile/scorefile.h"
#include "scorefile/serverlock.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using ::PrintTo;

const QString Addition = u"Zalvento 1/20 Addition"_s;
const QByteArray Foreign = "; kept as it is\r\n[Andere Anwendung]\r\nFenster=12,40\r\n\r\n";
constexpr uid_t Nobody = 65534;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString writeError(const QString &path)
{
    return u"In "_s + path + u" kann nicht geschrieben werden"_s;
}

// Runs `work` in a child process and gives its exit code, or 128 plus the
// signal that ended it.
int inChild(const std::function<int()> &work)
{
    return exitCode(forked(work));
}

QStringList tableOf(int score, const QString &name)
{
    return {scoreLine(score, u"19.06.2005\t"_s + name)};
}

enum class Place { ScorePath, LockPath };
enum class Thing { Link, DanglingLink, Directory, Pipe, OtherUsersFile };

struct HostileCase {
    const char *name;
    Place place;
    Thing thing;
};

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
    putFile(victim, precious);
    const QByteArray ours = "[Zalvento 1/20 Addition]\r\n1=0007\td\tme\r\n";
    if (c.place == Place::LockPath)
        putFile(dir.scorePath(), ours);
    const QString path = c.place == Place::ScorePath ? dir.scorePath() : dir.lockPath();
    switch (c.thing) {
    case Thing::Link:
        ASSERT_EQ(::symlink(native(victim).constData(), native(path).constData()), 0);
        break;
    case Thing::DanglingLink:
        ASSERT_EQ(::symlink(native(missingVictim).constData(), native(path).constData()), 0);
        break;
    case Thing::Directory:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    case Thing::Pipe:
        ASSERT_EQ(::mkfifo(native(path).constData(), 0600), 0);
        break;
    case Thing::OtherUsersFile:
        putFile(path, precious);
        if (const uid_t other = ::geteuid() == Nobody ? 0 : Nobody;
            ::chown(native(path).constData(), other, other) != 0)
            GTEST_SKIP() << "only root can give a file to another user";
        break;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(native(path).constData(), &before), 0);

    ScoreFile file(dir.path(), 200ms);
    const ScoreFile::Table table = file.read(Addition);
    EXPECT_EQ(table.scores[0], c.place == Place::LockPath ? 7 : 0) << "read as our table";
    // Before, a thing that is not ours at the file's place read as empty
    // ranks without a word, as if the player's scores had been wiped.
    if (c.place == Place::ScorePath)
        EXPECT_EQ(table.readError, dir.scorePath() + u" ist keine eigene Datei und wird nicht gelesen"_s);
    else
        EXPECT_EQ(table.readError, std::nullopt);
    try {
        file.write(Addition, tableOf(42, u"Mallory"_s));
        ADD_FAILURE() << "the save went through";
    } catch (const AppError &error) {
        // A thing at the lock file's place keeps every save out: the message
        // names it, so that the teacher can remove it.
        if (c.place == Place::ScorePath)
            EXPECT_EQ(error.text(), writeError(dir.scorePath()));
        else
            EXPECT_EQ(error.text(), writeError(dir.scorePath()) + u". "_s + dir.lockPath()
                                        + u" ist keine Sperrdatei des Spiels und steht im Weg. Die Lehrkraft kann es löschen"_s);
    }

    EXPECT_EQ(fileBytes(victim), precious);
    EXPECT_FALSE(QFile::exists(missingVictim));
    struct stat after {};
    ASSERT_EQ(::lstat(native(path).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (c.thing == Thing::OtherUsersFile) {
        EXPECT_EQ(fileBytes(path), precious);
    }
    if (c.place == Place::LockPath) {
        EXPECT_EQ(dir.scoreBytes(), ours);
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
    CaseName);

class ScoreFileFailure : public ::testing::Test {
protected:
    ScoreDirectory dir;
    QTemporaryDir victimDir;
    QString victimPath() const { return victimDir.filePath(u"victim"_s); }
};

TEST_F(ScoreFileFailure, DirectoryThatIsARegularFileFailsTheSave)
{
    const QString plain = dir.path() + u"/plain"_s;
    putFile(plain, "not a directory");
    ScoreFile file(plain);
    EXPECT_EQ(file.read(Addition).scores[0], 0);
    try {
        file.write(Addition, tableOf(42, u"Anna"_s));
        ADD_FAILURE() << "the save went through";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), writeError(plain + u"/zurmspiele.ini"_s));
    }
    EXPECT_EQ(fileBytes(plain), "not a directory");
}

TEST_F(ScoreFileFailure, HugeFileReadsAsEmptyRanksAndIsNotRewritten)
{
    // Before, files up to 512 MiB were read whole: a UTF-16 file of 480 MiB
    // took about 2 GB of memory and 3 s on the window's thread. No score file
    // comes near 128 MiB (100,000 tables take about 70 MiB).
    for (const off_t huge : {off_t(129) << 20, off_t(1) << 30}) {
        // Sparse, so it costs no disk.
        putFile(dir.scorePath(), "[Zalvento 1/20 Addition]\r\n1=0042\td\tAnna\r\n");
        ASSERT_EQ(::truncate(native(dir.scorePath()).constData(), huge), 0);
        ScoreFile file(dir.path());
        const ScoreFile::Table table = file.read(Addition);
        EXPECT_EQ(table.scores[0], 0) << huge;
        EXPECT_EQ(table.readError, dir.scorePath() + u" ist zu groß und wird nicht gelesen"_s) << huge;
        EXPECT_THROW(file.write(Addition, tableOf(7, u"Bob"_s)), AppError) << huge;
        struct stat status {};
        ASSERT_EQ(::stat(native(dir.scorePath()).constData(), &status), 0);
        EXPECT_EQ(status.st_size, huge);
    }
}

TEST_F(ScoreFileFailure, WriteCutShortByAFileSizeLimitLeavesTheFileAsItWas)
{
    const QByteArray before = Foreign + "[Zalvento 1/20 Addition]\r\n1=0007\td\tme\r\n";
    putFile(dir.scorePath(), before);
    ScoreFile file(dir.path());
    const int code = inChild([&] {
        // Before, the limit killed the program with SIGXFSZ (exit 153) in the
        // middle of the save, leaving its new file behind; the program now
        // ignores the signal at start, so the write fails with EFBIG.
        prepareFileSystem();
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        try {
            file.write(Addition, tableOf(42, u"Anna"_s));
        } catch (const AppError &error) {
            return error.text() == writeError(dir.scorePath()) ? 0 : 3;
        }
        return 1;
    });
    EXPECT_EQ(code, 0) << "1: saved despite the limit, 3: another message";
    EXPECT_EQ(dir.scoreBytes(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({u"zurmspiele.ini"_s, u"zurmspiele.ini.lock"_s}))
        << "the half-written new file was left behind";
}

TEST(WritePieces, WritesCutShortByASignalGoOnWhereTheyStopped)
{
    // The new file's pieces go out in gathering writes; a write that a signal
    // cuts short must go on inside the piece where it stopped. A pipe that a
    // slow reader drains and a timer's signals every 200 us cut most of them.
    std::vector<QByteArray> stored;
    for (const int size : {0, 70000, 1, 0, 100003, 3})
        stored.push_back(QByteArray(size, Qt::Uninitialized));
    quint32 next = 1;
    for (QByteArray &piece : stored)
        for (char &c : piece)
            c = char((next = next * 1103515245u + 12345u) >> 24);
    const std::vector<QByteArrayView> pieces(stored.begin(), stored.end());
    const QByteArray expected = std::accumulate(stored.begin(), stored.end(), QByteArray());

    EXPECT_EQ(inChild([&] {
                  int ends[2];
                  if (::pipe(ends) != 0)
                      return 2;
                  struct sigaction tick {};
                  tick.sa_handler = [](int) {};
                  ::sigaction(SIGALRM, &tick, nullptr); // without SA_RESTART: a blocked write returns short
                  std::signal(SIGPIPE, SIG_IGN);
                  sigset_t alarm;
                  sigemptyset(&alarm);
                  sigaddset(&alarm, SIGALRM);
                  ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
                  QByteArray received;
                  std::thread reader([&] {
                      char buffer[4096];
                      for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
                          received.append(buffer, got);
                          if (received.size() > expected.size())
                              break; // more than was written: the writer fails on the closed pipe
                          std::this_thread::sleep_for(50us);
                      }
                      ::close(ends[0]);
                  });
                  ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
                  const itimerval every{{0, 200}, {0, 200}};
                  ::setitimer(ITIMER_REAL, &every, nullptr);
                  bool written = true;
                  try {
                      writeAll(ends[1], pieces, "pipe");
                  } catch (const FileRefused &) {
                      written = false;
                  }
                  const itimerval off{};
                  ::setitimer(ITIMER_REAL, &off, nullptr);
                  ::close(ends[1]);
                  reader.join();
                  return !written ? 3 : received == expected ? 0 : 1;
              }),
              0)
        << "1: other bytes arrived, 3: the write failed (more bytes than written arrived)";
}

TEST_F(ScoreFileFailure, LockHeldByAnotherProcessFailsTheSaveAfterTheWait)
{
    putFile(dir.scorePath(), Foreign);
    const int held = ::open(native(dir.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ScoreFile file(dir.path(), 50ms);
    EXPECT_THROW(file.write(Addition, tableOf(42, u"Anna"_s)), AppError);
    EXPECT_EQ(dir.scoreBytes(), Foreign);
    ::close(held);
    file.write(Addition, tableOf(42, u"Anna"_s));
    EXPECT_EQ(file.read(Addition).scores[0], 42);
}

// A child that takes the local lock (and, with `serverLockToo`, the lock
// across computers as well), says so, and holds them until it is killed: a
// copy of the game stopped with Ctrl-Z, or an older copy that takes only the
// local lock, for `holdFor` at most.
pid_t lockHolder(const ScoreDirectory &dir, bool serverLockToo, std::chrono::milliseconds holdFor = 1h)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = forked([&] {
        ::close(ready[0]);
        const int held = ::open(native(dir.lockPath()).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (held < 0 || ::flock(held, LOCK_EX) != 0)
            return 1;
        std::optional<ServerLock> serverLock;
        HolderWatch watch(native(dir.scorePath()));
        if (serverLockToo)
            serverLock.emplace(native(dir.scorePath()), watch, ServerLock::Clock::now() + 1s);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            return 1;
        std::this_thread::sleep_for(holdFor);
        return 0;
    });
    ::close(ready[1]);
    char byte = 0;
    const bool holding = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return holding ? pid : -1;
}

TEST_F(ScoreFileFailure, OlderCopyThatTakesOnlyTheLocalLockIsWaitedFor)
{
    // Older copies of the game take only the local lock: while one holds it,
    // a save waits, however long a lock across computers may be missing.
    putFile(dir.scorePath(), Foreign);
    const pid_t older = lockHolder(dir, false, 800ms);
    ASSERT_GT(older, 0);
    const auto started = std::chrono::steady_clock::now();
    ScoreFile(dir.path()).write(Addition, tableOf(42, u"Anna"_s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms) << "the save went on beside the older copy";
    EXPECT_EQ(exitCode(older), 0);
}

struct StoppedCase {
    const char *name;
    bool serverLockToo;
};

class StoppedCopy : public ::testing::TestWithParam<StoppedCase> {
protected:
    ScoreDirectory dir;
};

TEST_P(StoppedCopy, ThatHoldsTheLocalLockCostsTheOthersOneSilence)
{
    // Before, a copy stopped while it held the local lock made every later
    // save of the computer fail: the local wait gave up after one silence,
    // the wait for the other lock started a silence of its own, and the
    // save's deadline came first; without its other lock nothing ever went
    // stale. Each failed try left a thread and a descriptor behind.
    putFile(dir.scorePath(), Foreign);
    const pid_t stopped = lockHolder(dir, GetParam().serverLockToo);
    ASSERT_GT(stopped, 0);
    ::kill(stopped, SIGSTOP);
    const auto staleAfter = 400ms;
    ScoreFile file(dir.path(), 700ms, staleAfter);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(file.write(Addition, tableOf(42, u"Anna"_s)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, staleAfter);
    EXPECT_EQ(file.read(Addition).scores[0], 42);
    ::kill(stopped, SIGKILL);
    ::kill(stopped, SIGCONT);
    exitCode(stopped);
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedCopy,
                         ::testing::Values(StoppedCase{"WithoutItsOtherLock", false},
                                           StoppedCase{"WithItsOtherLock", true}),
                         CaseName);

int entriesIn(const char *directory)
{
    return int(QDir(QString::fromLatin1(directory)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

TEST_F(ScoreFileFailure, WaitThatGivesUpLeavesNoThreadOrDescriptorBehind)
{
    // Before, every wait that gave up left its thread blocked in flock, with
    // its descriptor, for as long as the holder kept the lock.
    const pid_t holder = lockHolder(dir, false);
    ASSERT_GT(holder, 0);
    const int threads = entriesIn("/proc/self/task");
    const int descriptors = entriesIn("/proc/self/fd");
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_THROW(FileLock(native(dir.lockPath()), 50ms), FileRefused);
    EXPECT_EQ(FileLock(native(dir.lockPath()), 5s, {}, [] { return true; }).held(), false);
    EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
    ::kill(holder, SIGKILL);
    exitCode(holder);
}

TEST_F(ScoreFileFailure, LockHeldTooLongIsNamedWithTheComputerThatHoldsIt)
{
    // Within what a class's members may do to each other, one of them can
    // keep the lock taken; before, the player and the teacher only ever saw
    // the bare write error.
    putFile(dir.scorePath(), Foreign);
    ASSERT_TRUE(QDir().mkdir(dir.scorePath() + u".holder"_s));
    putFile(dir.scorePath() + u".holder/holder"_s, "host=pc-raum-3\npid=0000000001\nnonce=0123456789abcdef\n");
    // A silent lock stands for ten seconds by default: a save that waits a
    // second and a half does not break it.
    try {
        ScoreFile(dir.path(), 1500ms).write(Addition, tableOf(42, u"Anna"_s));
        ADD_FAILURE() << "the save went through";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), writeError(dir.scorePath()) + u". Ein anderes Spiel hält die Sperre "_s + dir.scorePath()
                                    + u".holder seit 2 Sekunden (Rechner „pc-raum-3“). Bleibt sie, kann die Lehrkraft "
                                      u"sie löschen"_s);
    }
    EXPECT_EQ(dir.scoreBytes(), Foreign);
}

struct ForkCase {
    const char *name;
    bool waiterGaveUp; // else the lock was had at once, and is let go
};

class LockAcrossFork : public ::testing::TestWithParam<ForkCase> {
protected:
    ScoreDirectory dir;
};

TEST_P(LockAcrossFork, ChildForkedMeanwhileDoesNotKeepTheLock)
{
    // Before, a lock went only when its descriptor was closed, and a child
    // forked meanwhile held a copy of it: the lock of a save that was over,
    // or that a waiter that gave up got later, stayed with the child, and
    // every other copy's save timed out.
    const QByteArray lockPath = native(dir.lockPath());
    int ready[2];
    int release[2];
    int keep[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(keep), 0);
    std::optional<FileLock> held;
    pid_t holder = -1;
    if (GetParam().waiterGaveUp) {
        holder = forked([&] {
            const FileLock lock(lockPath, 1s);
            char byte = 0;
            return ::write(ready[1], "r", 1) == 1 && ::read(release[0], &byte, 1) == 1 ? 0 : 2;
        });
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        // The waiting goes on in a thread after the wait is over.
        EXPECT_THROW(FileLock(lockPath, 50ms), FileRefused);
    } else {
        held.emplace(lockPath, 1s);
    }
    const pid_t keeper = forked([&] {
        char byte = 0;
        return ::read(keep[0], &byte, 1) == 1 ? 0 : 2;
    });
    if (holder > 0) {
        EXPECT_EQ(::write(release[1], "g", 1), 1);
        EXPECT_EQ(exitCode(holder), 0);
    } else {
        held.reset();
    }

    EXPECT_NO_THROW(FileLock(lockPath, 2s)) << "the forked child kept the lock";

    EXPECT_EQ(::write(keep[1], "g", 1), 1);
    EXPECT_EQ(exitCode(keeper), 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1], keep[0], keep[1]})
        ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Table, LockAcrossFork,
                         ::testing::Values(ForkCase{"LockLetGo", false}, ForkCase{"WaiterGaveUp", true}),
                         CaseName);

TEST_F(ScoreFileFailure, SaveThatWouldPassTheSizeCapIsRefusedAndTheFileKept)
{
    // Before, a file 100 bytes under the 128 MiB that reading accepts grew past
    // it with one save: from then on every table read as empty ranks and every
    // save failed.
    constexpr off_t Cap = off_t(128) << 20;
    // Another program's comment line, sparse (NUL bytes) so that it costs no
    // disk, and a line break at its end.
    putFile(dir.scorePath(), "[Andere Anwendung]\r\n;");
    ASSERT_EQ(::truncate(native(dir.scorePath()).constData(), Cap - 100 - 2), 0);
    {
        QFile end(dir.scorePath());
        ASSERT_TRUE(end.open(QIODevice::Append));
        ASSERT_EQ(end.write("\r\n"), 2);
    }
    struct stat before {};
    ASSERT_EQ(::stat(native(dir.scorePath()).constData(), &before), 0);
    ScoreFile file(dir.path());
    EXPECT_EQ(file.read(Addition).readError, std::nullopt);
    try {
        file.write(Addition, tableOf(42, u"Anna"_s));
        ADD_FAILURE() << "saved past the cap";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), writeError(dir.scorePath()));
    }
    struct stat after {};
    ASSERT_EQ(::stat(native(dir.scorePath()).constData(), &after), 0);
    EXPECT_EQ(after.st_size, Cap - 100);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
}

TEST_F(ScoreFileFailure, WaitingSaverIsServedWhileOthersSaveBackToBack)
{
    // Two other processes save back to back, each taking the lock as the
    // other lets it go, and pause a moment after a save, as a saver does when
    // it goes back to its window. A blocking wait is woken each time the lock
    // is let go and races the other waiter for it, so it is served within a
    // few milliseconds and the second allowed leaves a wide margin.
    //
    // flock does not hand the lock over in turn: a process that took it again
    // in the very instant it let it go would win against every waiter woken
    // for it, and on a loaded machine such a waiter once missed the second.
    std::vector<pid_t> busy;
    for (int k = 0; k < 2; ++k) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(native(dir.lockPath()).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            for (;;) {
                ::flock(fd, LOCK_EX);
                const auto until = std::chrono::steady_clock::now() + 2ms;
                while (std::chrono::steady_clock::now() < until) {
                }
                ::flock(fd, LOCK_UN);
                std::this_thread::sleep_for(1ms);
            }
        }
        ASSERT_GT(child, 0);
        busy.push_back(child);
    }
    int served = 0;
    for (int i = 0; i < 20; ++i) {
        try {
            const FileLock lock(native(dir.lockPath()), 1s);
            ++served;
        } catch (const FileRefused &) {
        }
    }
    for (const pid_t child : busy) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(served, 20);
}

TEST_F(ScoreFileFailure, WriterKilledInTheMiddleLeavesTheOldOrTheNewFileWhole)
{
    // A large other section makes every save take a while, so that the kill
    // mostly lands inside one.
    QByteArray big = Foreign + "[Gross]\r\n";
    for (int i = 0; big.size() < (2 << 20); ++i)
        big += "k" + QByteArray::number(i) + "=" + QByteArray(60, 'x') + "\r\n";
    putFile(dir.scorePath(), big);
    ScoreFile file(dir.path());
    file.write(Addition, tableOf(1, u"A"_s));
    const QByteArray versionA = dir.scoreBytes();
    file.write(Addition, tableOf(2, u"B"_s));
    const QByteArray versionB = dir.scoreBytes();

    for (int saves = 1; saves <= 4; ++saves) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(ready[0]);
            for (int i = 0; i < 100000; ++i) {
                try {
                    file.write(Addition, i % 2 ? tableOf(2, u"B"_s) : tableOf(1, u"A"_s));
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

        const QByteArray now = dir.scoreBytes();
        EXPECT_TRUE(now == versionA || now == versionB) << "torn file after " << saves << " saves";
    }
    // The dead writer's lock went with it.
    ScoreFile patient(dir.path(), 1s);
    patient.write(Addition, tableOf(3, u"C"_s));
    EXPECT_EQ(patient.read(Addition).scores[0], 3);
    // Before, every killed save left its half-written new file behind: 300
    // kills left 186 files of 369 MB.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({u"zurmspiele.ini"_s, u"zurmspiele.ini.lock"_s}));
}

TEST_F(ScoreFileFailure, SaveRemovesOnlyOurOwnStaleNewFiles)
{
    // Before, new files of killed saves stayed for good. Now a save removes
    // them under the lock, but nothing else that merely looks alike. The
    // killed save left its lock too, which the next save breaks.
    ASSERT_EQ(inChild([&] {
                  static std::optional<ServerLock> kept;
                  HolderWatch watch(native(dir.scorePath()));
                  kept.emplace(native(dir.scorePath()), watch, ServerLock::Clock::now() + 1s);
                  return 0;
              }),
              0);
    ASSERT_TRUE(QFile::exists(dir.scorePath() + u".holder"_s));
    putFile(dir.scorePath(), Foreign);
    putFile(victimPath(), "precious");
    const QString stale = dir.scorePath() + u".tmp-0123456789abcdef"_s;
    putFile(stale, "half a table");
    const QStringList kept{u"zurmspiele.ini.bak"_s, u"zurmspiele.ini.tmp-0123456789abcdeg"_s,
                           u"zurmspiele.ini.tmp-0123456789abcde"_s, u"zurmspiele.ini.tmp-fedcba9876543210"_s,
                           u"zurmspiele.ini.tmp-00000000000000aa"_s};
    for (const QString &name : kept.first(3))
        putFile(dir.path() + u'/' + name, "someone else's");
    ASSERT_EQ(::symlink(native(victimPath()).constData(), native(dir.path() + u'/' + kept[3]).constData()), 0);
    const QString foreignStale = dir.path() + u'/' + kept[4];
    putFile(foreignStale, "another user's");
    const bool chowned = ::chown(native(foreignStale).constData(), Nobody, Nobody) == 0;
    if (!chowned) {
        ASSERT_TRUE(QFile::remove(foreignStale));
    }
    // A copy killed just after it made its lock's holder file, before it
    // wrote it, left the empty file in the lock it was making; that lock
    // stayed for good. One that names a live holder is that holder's.
    const QString killedMaker = dir.scorePath() + u".tmp-00000000000000bb"_s;
    ASSERT_TRUE(QDir().mkdir(killedMaker));
    putFile(killedMaker + u"/holder"_s, "");
    const QString liveMaker = dir.path() + u"/zurmspiele.ini.tmp-00000000000000cc"_s;
    ASSERT_TRUE(QDir().mkdir(liveMaker));
    putFile(liveMaker + u"/holder"_s, thisHolder() + "nonce=00000000000000cc\n");

    ScoreFile(dir.path()).write(Addition, tableOf(42, u"Anna"_s));

    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QFile::exists(killedMaker));
    EXPECT_TRUE(QFile::exists(liveMaker + u"/holder"_s));
    for (const QString &name : kept.first(chowned ? 5 : 4))
        EXPECT_TRUE(QFileInfo(dir.path() + u'/' + name).isSymLink() || QFile::exists(dir.path() + u'/' + name))
            << name.toStdString();
    EXPECT_EQ(fileBytes(victimPath()), "precious");
}

struct UmaskCase {
    const char *name;
    mode_t umask;
};

class RestrictiveUmask : public ::testing::TestWithParam<UmaskCase> {
protected:
    ScoreDirectory dir;
};

// Runs `work` in a child process as an ordinary user, since root may open any
// file, with `dir` handed to that user.
int asOrdinaryUser(const ScoreDirectory &dir, const std::function<int()> &work)
{
    return inChild([&] {
        if (::geteuid() == 0) {
            if (::chown(native(dir.path()).constData(), Nobody, Nobody) != 0 || ::setgid(Nobody) != 0
                || ::setuid(Nobody) != 0)
                return 2;
        }
        return work();
    });
}

// Saves the scores `from` to `to` one after another, reading each back: 0,
// or 10 + the score whose save failed, or 20 + the score not read back.
int saveInTurn(ScoreFile &file, int from, int to)
{
    for (int score = from; score <= to; ++score) {
        try {
            file.write(Addition, tableOf(score, u"Anna"_s));
        } catch (const AppError &) {
            return 10 + score;
        }
        if (file.read(Addition).scores[0] != score)
            return 20 + score;
    }
    return 0;
}

TEST_P(RestrictiveUmask, EverySaveSucceedsAndSoDoLaterOnes)
{
    // Before, the lock file that the first save made lacked its owner's read
    // right under umask 0400, 0477 or 0777 (mode 0200 or 0000), and every later
    // save failed to open it, under any umask.
    const int code = asOrdinaryUser(dir, [&] {
        ::umask(GetParam().umask);
        ScoreFile file(dir.path(), 1s);
        if (const int failed = saveInTurn(file, 1, 3))
            return failed;
        ::umask(022);
        return saveInTurn(file, 4, 5);
    });
    EXPECT_EQ(code, 0) << "1x: save x failed, 2x: save x was not read back";
    struct stat status {};
    ASSERT_EQ(::stat(native(dir.lockPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0600, 0600u) << "the lock file lacks its owner's rights";
}

INSTANTIATE_TEST_SUITE_P(Table, RestrictiveUmask,
                         ::testing::Values(UmaskCase{"NoWriteForAnyone", 0222}, UmaskCase{"OwnerReadOnly", 0277},
                                           UmaskCase{"NoReadForTheOwner", 0400},
                                           UmaskCase{"OwnerWriteOnly", 0477}, UmaskCase{"NothingForAnyone", 0777}),
                         CaseName);

TEST_F(ScoreFileFailure, OwnLockFileWithoutRightsIsRepairedAtTheNextSave)
{
    // Before, a lock file of ours that its owner could not open (left by a
    // save under umask 0777) failed every save for good.
    putFile(dir.lockPath(), "");
    ASSERT_EQ(::chmod(native(dir.lockPath()).constData(), 0), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(native(dir.lockPath()).constData(), Nobody, Nobody), 0);
    }
    const int code = asOrdinaryUser(dir, [&] {
        ScoreFile file(dir.path(), 1s);
        return saveInTurn(file, 1, 2);
    });
    EXPECT_EQ(code, 0) << "1x: save x failed, 2x: save x was not read back";
    struct stat status {};
    ASSERT_EQ(::stat(native(dir.lockPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

enum class Opened { ScoreFile, LockFile };

struct OwnerCase {
    const char *name;
    Opened opened;
    bool expectedOwnerIsOther;
};

class OwnerCheck : public ::testing::TestWithParam<OwnerCase> {
protected:
    ScoreDirectory dir;
};

TEST_P(OwnerCheck, AcceptsOnlyTheExpectedOwnersFile)
{
    // The check is handed the owner it expects, so that it is tried for every
    // developer and not only where the tests run as root and can give a file
    // to another user.
    const OwnerCase &c = GetParam();
    const QString path = c.opened == Opened::ScoreFile ? dir.scorePath() : dir.lockPath();
    putFile(path, "");
    const uid_t owner = c.expectedOwnerIsOther ? ::geteuid() + 1 : ::geteuid();
    const auto open = [&] {
        if (c.opened == Opened::ScoreFile)
            openOwnFile(native(path), OpenMode::Existing, owner);
        else
            FileLock(native(path), 50ms, owner);
    };
    if (c.expectedOwnerIsOther)
        EXPECT_THROW(open(), FileRefused);
    else
        EXPECT_NO_THROW(open());
}

INSTANTIATE_TEST_SUITE_P(Table, OwnerCheck,
                         ::testing::Values(OwnerCase{"ScoreFileOfOurs", Opened::ScoreFile, false},
                                           OwnerCase{"ScoreFileOfAnother", Opened::ScoreFile, true},
                                           OwnerCase{"LockFileOfOurs", Opened::LockFile, false},
                                           OwnerCase{"LockFileOfAnother", Opened::LockFile, true}),
                         CaseName);

TEST_F(ScoreFileFailure, ProcessesSavingAtOnceLoseNothingOfEachOther)
{
    putFile(dir.scorePath(), Foreign);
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
            ScoreFile file(dir.path(), 10s);
            const QString table = u"Zalvento Prozess %1"_s.arg(p);
            for (int n = 1; n <= Saves; ++n) {
                try {
                    file.write(table, tableOf(n, table));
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

    ScoreFile file(dir.path());
    for (int p = 0; p < Processes; ++p)
        EXPECT_EQ(file.read(u"Zalvento Prozess %1"_s.arg(p)).scores[0], Saves) << "process " << p;
    EXPECT_TRUE(dir.scoreBytes().startsWith(Foreign));
    EXPECT_EQ(dir.scoreBytes().count("[Zalvento Prozess "), Processes);
}

} // namespace

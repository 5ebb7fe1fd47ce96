// SPDX-License-Identifier: GPL-3.0-or-later
// Left out of the Windows build: its holders are forked processes, stopped
// and killed by POSIX signals; test_scorefile_win.cpp takes the lock of a
// Windows process that has ended.
// The lock that holds across computers: a directory renamed into place beside
// the score file. One holder at a time; a holder that died or stopped is
// broken within a bounded time, a stopped holder that wakes up knows it lost
// and cannot put its new file in place, and letting go never takes anything
// of the next holder's.
#include "scorefile/holder.h"
#include "scorefile/ownfile.h"
#include "scorefile/serverlock.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using ::PrintTo;
using Clock = ServerLock::Clock;

class ServerLockTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray scorePath = QFile::encodeName(dir.filePath(u"zurmspiele.ini"_s));
    QString lockPath = dir.filePath(u"zurmspiele.ini.holder"_s);

    // Takes the lock as a save does, with a watch of its own.
    std::unique_ptr<ServerLock> take(std::chrono::milliseconds wait, std::chrono::milliseconds staleAfter = 10s,
                                     Permissions permissions = 0644)
    {
        HolderWatch watch(scorePath, staleAfter);
        return std::make_unique<ServerLock>(scorePath, watch, Clock::now() + wait, permissions);
    }

    QStringList leftInDirectory() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // A child that takes the lock, says so through a pipe and then waits to
    // be stopped or killed.
    pid_t holderChild()
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = forked([&] {
            ::close(ready[0]);
            const auto lock = take(5s);
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                return 1;
            ::pause();
            return 0;
        });
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        return pid;
    }
};

TEST_F(ServerLockTest, SecondHolderWaitsAndTakesTheLockWhenTheFirstLetsGo)
{
    auto first = take(1s);
    EXPECT_THROW(take(100ms), LockHeld);
    EXPECT_TRUE(first->stillHeld());
    first.reset();
    EXPECT_EQ(leftInDirectory(), QStringList()) << "the lock or a waiter's prepared lock stayed behind";
    const auto second = take(100ms);
    EXPECT_TRUE(second->stillHeld());
}

TEST_F(ServerLockTest, LockNamesItsHolderAndBearsItsMark)
{
    const auto lock = take(1s, 10s, 0660);
    EXPECT_EQ(fileBytes(lockPath + u"/holder"_s), lock->token());
    const HolderLines holder = holderLines(lock->token());
    EXPECT_EQ(holder.pid, QByteArray::number(::getpid()).rightJustified(10, '0'));
    EXPECT_EQ(holder.host, thisHost());
    EXPECT_EQ(holder.nonce, lock->tag());
    EXPECT_FALSE(holder.pidns.isEmpty());
    EXPECT_TRUE(QFile::exists(lockPath + u"/nonce-"_s + QString::fromLatin1(lock->tag())));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // A class directory's group reads who holds the lock, and may break it.
    EXPECT_EQ(status.st_mode & 0777, 0770u);
    ASSERT_EQ(::stat(QFile::encodeName(lockPath + u"/holder"_s).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0660u);
}

TEST_F(ServerLockTest, KilledHolderOnThisComputerIsBrokenAtOnce)
{
    // A killed game leaves its lock behind; waiting ten seconds for it would
    // stall every other copy on the computer.
    const pid_t holder = holderChild();
    ::kill(holder, SIGKILL);
    ASSERT_EQ(exitCode(holder), 128 + SIGKILL);
    const auto started = Clock::now();
    const auto lock = take(2s, 60s);
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_TRUE(lock->stillHeld());
}

TEST_F(ServerLockTest, StoppedHolderIsBrokenOnlyAfterItStaysSilentAndThenKnowsItLost)
{
    // Before, a stopped holder kept every other copy out until its wait ran
    // out, and the entry was thrown away.
    const pid_t holder = holderChild();
    ::kill(holder, SIGSTOP);
    const auto staleAfter = 300ms;
    EXPECT_THROW(take(150ms, staleAfter), LockHeld);
    const auto started = Clock::now();
    const auto lock = take(3s, staleAfter);
    EXPECT_GE(Clock::now() - started, staleAfter);
    EXPECT_TRUE(lock->stillHeld());
    ::kill(holder, SIGKILL);
    ::kill(holder, SIGCONT);
    exitCode(holder);
}

TEST_F(ServerLockTest, SilentHolderStandsForTenSecondsByDefault)
{
    // A lock whose holder hung is broken after ten seconds of silence: a
    // save that takes longer than a second over a slow server is no hung one.
    const auto other = take(1s);
    HolderWatch watch(scorePath);
    EXPECT_THROW(ServerLock(scorePath, watch, Clock::now() + 1500ms), LockHeld);
    EXPECT_TRUE(other->stillHeld());
}

TEST_F(ServerLockTest, BrokenHolderLetsGoOfNothingOfTheNewHolders)
{
    // Before, a holder that woke up after its lock was broken removed the
    // lock of the copy that broke it while that copy was still saving, and a
    // third copy got in.
    auto stale = take(1s);
    // Another computer's waiter, with a short patience, breaks the silent lock.
    const auto breaker = take(2s, 100ms);
    EXPECT_FALSE(stale->stillHeld());
    stale.reset();
    EXPECT_TRUE(breaker->stillHeld());
    EXPECT_EQ(fileBytes(lockPath + u"/holder"_s), breaker->token());
    EXPECT_THROW(take(100ms), LockHeld);
}

TEST_F(ServerLockTest, HolderThatStallsAfterItsLastQuestionCannotPutItsFileInPlace)
{
    // The holder asks whether the lock is still its own and then stalls (a
    // network drop, Ctrl-Z) for longer than a lock stands. Before, its rename
    // landed after the copy that broke its lock had saved, and wiped that
    // copy's entry, although both were told "saved".
    putFile(QFile::decodeName(scorePath), "[Tabelle]\r\n1=alt\r\n");
    auto stalled = take(1s);
    std::unique_ptr<ServerLock> breaker;
    const QByteArray content = "[Tabelle]\r\n1=vom Angehaltenen\r\n";
    try {
        replaceFile(scorePath, {content}, 0600, stalled->tag(), false, [&] {
            const bool mine = stalled->stillHeld();
            // The stall: another computer breaks the lock and saves.
            breaker = take(2s, 100ms);
            putFile(QFile::decodeName(scorePath), "[Tabelle]\r\n1=vom Brecher\r\n");
            return mine;
        });
        FAIL() << "the stalled holder put its file in place";
    } catch (const FileRefused &refused) {
        EXPECT_NE(std::string(refused.what()).find("lock lost"), std::string::npos) << refused.what();
    }
    EXPECT_EQ(fileBytes(QFile::decodeName(scorePath)), "[Tabelle]\r\n1=vom Brecher\r\n");
    stalled.reset();
    EXPECT_TRUE(breaker->stillHeld());
}

TEST_F(ServerLockTest, HolderThatStalledBeforeItMadeItsNewFileLearnsItLostBeforeItsRename)
{
    // The holder stalls after it took the lock and before it makes its new
    // file (a read over a slow server, say), and another computer breaks the
    // lock and saves meanwhile. There is no new file yet that the breaker
    // could take away: only the holder's question before its rename keeps
    // the breaker's entry, and the stalled holder's new file goes.
    putFile(QFile::decodeName(scorePath), "[Tabelle]\r\n1=alt\r\n");
    auto stalled = take(1s);
    const auto breaker = take(2s, 100ms);
    putFile(QFile::decodeName(scorePath), "[Tabelle]\r\n1=vom Brecher\r\n");
    try {
        replaceFile(scorePath, {QByteArrayView("[Tabelle]\r\n1=vom Angehaltenen\r\n")}, 0600, stalled->tag(), false,
                    [&] { return stalled->stillHeld(); });
        FAIL() << "the stalled holder put its file in place";
    } catch (const FileRefused &refused) {
        EXPECT_NE(std::string(refused.what()).find("lock lost"), std::string::npos) << refused.what();
    }
    EXPECT_EQ(fileBytes(QFile::decodeName(scorePath)), "[Tabelle]\r\n1=vom Brecher\r\n");
    EXPECT_EQ(leftInDirectory(), QStringList({u"zurmspiele.ini"_s, u"zurmspiele.ini.holder"_s}));
    stalled.reset();
    EXPECT_TRUE(breaker->stillHeld());
}

TEST_F(ServerLockTest, HolderWhoseNameKeepsChangingIsNotBroken)
{
    // Another computer's holder whose file changes is alive: its lock stands.
    // Its lock directory stays as it is while the file inside is rewritten,
    // so only the file's content tells that it lives.
    ASSERT_TRUE(QDir().mkdir(lockPath));
    const QString name = lockPath + u"/holder"_s;
    putFile(name, "host=elsewhere\npid=0000000001\nround=00000\n");
    const pid_t writer = forked([&] {
        for (int round = 0;; ++round) {
            QFile file(name);
            if (!file.open(QIODevice::ReadWrite))
                return 1;
            file.write("host=elsewhere\npid=0000000001\nround=" + QByteArray::number(round % 2).rightJustified(5, '0')
                       + '\n');
            file.close();
            // Two contents in turn, slowly enough that each is seen twice in
            // a row: a watch that kept the clock of its first look would judge
            // the holder stale whenever the first content is back.
            ::usleep(100000);
        }
        return 0;
    });
    EXPECT_THROW(take(1000ms, 300ms), LockHeld);
    ::kill(writer, SIGKILL);
    exitCode(writer);
}

TEST_F(ServerLockTest, LockDatedFarIntoTheFutureIsJudgedLikeAnyOther)
{
    // Any member of a class may date its own files as it likes (touch -d
    // 2300-01-01). Before, a lock dated on or after 2262-04-12 overflowed the
    // product of seconds and nanoseconds that a waiter kept of what it saw,
    // and the sanitizers' build aborted.
    ASSERT_TRUE(QDir().mkdir(lockPath));
    putFile(lockPath + u"/holder"_s, "host=elsewhere\npid=0000000001\n");
    const timespec farAhead[2] = {{10413792000, 999999999}, {10413792000, 999999999}};
    for (const QString &path : {lockPath + u"/holder"_s, lockPath})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), farAhead, AT_SYMLINK_NOFOLLOW), 0);
    const auto lock = take(2s, 100ms);
    EXPECT_TRUE(lock->stillHeld());
}

TEST_F(ServerLockTest, LockOfAnOlderCopyIsHeldAndBrokenLikeOurs)
{
    // Older copies of the game make the lock as a plain file that names its
    // holder: it keeps this copy out while it lives, and goes when it is stale.
    putFile(lockPath, "host=elsewhere\nboot=x\npid=0000000001\nstart=00000000000000000001\nnonce=0123456789abcdef\n");
    EXPECT_THROW(take(150ms, 10s), LockHeld);
    const auto lock = take(1s, 100ms);
    EXPECT_TRUE(lock->stillHeld());
    EXPECT_TRUE(QFileInfo(lockPath).isDir());
}

TEST_F(ServerLockTest, LinkAtTheLocksPlaceIsNeverFollowed)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(u"victim"_s);
    ASSERT_TRUE(QDir().mkdir(victim));
    putFile(victim + u"/holder"_s, "precious");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(lockPath).constData()), 0);
    {
        const auto lock = take(2s, 100ms);
        EXPECT_TRUE(lock->stillHeld());
    }
    EXPECT_EQ(fileBytes(victim + u"/holder"_s), "precious");
    EXPECT_EQ(QDir(victim).entryList(QDir::Files | QDir::Hidden), QStringList{u"holder"_s});
}

TEST_F(ServerLockTest, DirectoryThatCannotBeMadeFailsWithTheSystemsError)
{
    const QByteArray nowhere = QFile::encodeName(dir.filePath(u"missing/zurmspiele.ini"_s));
    try {
        HolderWatch watch(nowhere);
        ServerLock lock(nowhere, watch, Clock::now() + 1s);
        FAIL() << "no lock in a missing directory";
    } catch (const FileRefused &refused) {
        EXPECT_EQ(refused.systemError(), ENOENT);
    }
}

// Whether a holder is judged gone at once, by its process, or left to the
// silence rule. A process number says something only on the computer, boot
// and process namespace that it was given in.
enum class Process { Dead, Live, Reused };
enum class Where { Here, OtherHost, OtherBoot, OtherNamespace };

struct GoneCase {
    const char *name;
    Process process;
    Where where;
    bool gone;
};

class HolderGone : public ::testing::TestWithParam<GoneCase> {};

QByteArray holderText(pid_t pid, Where where)
{
    HolderLines me = holderLines(thisHolder());
    if (where == Where::OtherHost)
        me.host = "ein-anderer-pc";
    if (where == Where::OtherBoot)
        me.boot = "00000000-0000-0000-0000-000000000000";
    if (where == Where::OtherNamespace)
        me.pidns = "00000000000000000001";
    const HolderLines named = holderLines(thisHolder());
    return "host=" + me.host + "\nboot=" + me.boot + "\npidns=" + me.pidns + "\npid="
           + QByteArray::number(pid).rightJustified(10, '0') + "\nstart=" + (pid == ::getpid() ? named.start : me.start)
           + "\nnonce=0123456789abcdef\n";
}

TEST_P(HolderGone, IsJudgedByItsProcessOnlyWhereItsNumberMeansIt)
{
    const GoneCase &c = GetParam();
    pid_t pid = ::getpid();
    if (c.process == Process::Dead) {
        pid = forked([] { return 0; });
        ASSERT_EQ(exitCode(pid), 0);
    }
    QByteArray content = holderText(pid, c.where);
    if (c.process == Process::Reused)
        content.replace("\nstart=", "\nstart=9");
    EXPECT_EQ(holderIsGoneFromHere(content), c.gone);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HolderGone,
    ::testing::Values(GoneCase{"DeadHere", Process::Dead, Where::Here, true},
                      GoneCase{"LiveHere", Process::Live, Where::Here, false},
                      GoneCase{"NumberUsedAgainHere", Process::Reused, Where::Here, true},
                      GoneCase{"DeadOnAnotherComputer", Process::Dead, Where::OtherHost, false},
                      // A computer with the same name after another boot: its
                      // numbers name other processes.
                      GoneCase{"DeadOfAnotherBoot", Process::Dead, Where::OtherBoot, false},
                      // Before, copies in PID namespaces of their own (as
                      // Flatpak runs apps) broke each other's live locks.
                      GoneCase{"LiveInAnotherNamespace", Process::Live, Where::OtherNamespace, false},
                      GoneCase{"DeadInAnotherNamespace", Process::Dead, Where::OtherNamespace, false}),
    CaseName);

TEST(HolderGoneOfAnotherUser, LiveProcessThatMayNotBeSignalledIsThere)
{
    // A waiter may not signal another user's process (EPERM): that process
    // lives, and its lock stands.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can look as another user";
    const QByteArray content = holderText(::getpid(), Where::Here);
    const pid_t looker = forked([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 2;
        return holderIsGoneFromHere(content) ? 1 : 0;
    });
    EXPECT_EQ(exitCode(looker), 0) << "a live process of another user was taken for gone";
}

TEST(HolderGoneText, ThatIsStillBeingWrittenSaysNothing)
{
    const pid_t pid = forked([] { return 0; });
    ASSERT_EQ(exitCode(pid), 0);
    const QByteArray content = holderText(pid, Where::Here);
    EXPECT_FALSE(holderIsGoneFromHere(content.first(content.indexOf("\nnonce=") + 8)));
}

} // namespace

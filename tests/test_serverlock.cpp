// SPDX-License-Identifier: GPL-3.0-or-later
// Left out of the Windows build: its holders are forked processes, stopped
// and killed by POSIX signals; test_scorefile_win.cpp takes the holder file
// of a Windows process that has ended.
// The lock that holds across computers: a file made exclusively beside the
// score file. One holder at a time; a holder that died or stopped is broken
// within a bounded time, and a stopped holder that wakes up knows it lost.
#include "scorefile/ownfile.h"
#include "scorefile/serverlock.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Clock = ServerLock::Clock;

class ServerLockTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("zurmspiele.ini.holder")));

    // A child that takes the lock, says so through a pipe and then waits to
    // be stopped or killed.
    pid_t holderChild()
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = forked([&] {
            ::close(ready[0]);
            ServerLock lock(path, Clock::now() + 5s);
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
    auto first = std::make_unique<ServerLock>(path, Clock::now() + 1s);
    EXPECT_THROW(ServerLock(path, Clock::now() + 100ms), FileRefused);
    EXPECT_TRUE(first->stillHeld());
    first.reset();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path)));
    const ServerLock second(path, Clock::now() + 100ms);
    EXPECT_TRUE(second.stillHeld());
}

TEST_F(ServerLockTest, FileNamesItsHolderAndKeepsNoLinkTarget)
{
    const ServerLock lock(path, Clock::now() + 1s, 0660);
    const QByteArray content = fileBytes(QFile::decodeName(path));
    EXPECT_EQ(content, lock.token());
    EXPECT_TRUE(content.contains("\npid=" + QByteArray::number(::getpid()).rightJustified(10, '0') + '\n'));
    EXPECT_TRUE(content.startsWith("host="));
    struct stat status {};
    ASSERT_EQ(::stat(path.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0660u);
}

TEST_F(ServerLockTest, KilledHolderOnThisComputerIsBrokenAtOnce)
{
    // A killed game leaves its file behind; waiting ten seconds for it would
    // stall every other copy on the computer.
    const pid_t holder = holderChild();
    ::kill(holder, SIGKILL);
    ASSERT_EQ(exitCode(holder), 128 + SIGKILL);
    const auto started = Clock::now();
    const ServerLock lock(path, Clock::now() + 2s, 0644, 60s);
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_TRUE(lock.stillHeld());
}

TEST_F(ServerLockTest, StoppedHolderIsBrokenOnlyAfterItStaysSilentAndThenKnowsItLost)
{
    // Before, a stopped holder kept every other copy out until its wait ran
    // out, and the entry was thrown away.
    const pid_t holder = holderChild();
    ::kill(holder, SIGSTOP);
    const auto staleAfter = 300ms;
    EXPECT_THROW(ServerLock(path, Clock::now() + 150ms, 0644, staleAfter), FileRefused);
    const auto started = Clock::now();
    const ServerLock lock(path, Clock::now() + 3s, 0644, staleAfter);
    EXPECT_GE(Clock::now() - started, staleAfter);
    EXPECT_TRUE(lock.stillHeld());
    ::kill(holder, SIGKILL);
    ::kill(holder, SIGCONT);
    exitCode(holder);
}

TEST_F(ServerLockTest, BrokenHolderNoLongerHoldsAndLeavesTheNewHoldersFile)
{
    auto stale = std::make_unique<ServerLock>(path, Clock::now() + 1s);
    // Another computer's waiter, with a short patience, breaks the silent lock.
    const ServerLock breaker(path, Clock::now() + 2s, 0644, 100ms);
    EXPECT_FALSE(stale->stillHeld());
    stale.reset();
    EXPECT_TRUE(breaker.stillHeld());
}

TEST_F(ServerLockTest, ForeignHolderThatKeepsChangingIsNotBroken)
{
    // Another computer's holder whose file changes is alive: its lock stands.
    putFile(QFile::decodeName(path), "host=elsewhere\npid=1\n");
    const pid_t writer = forked([&] {
        for (int round = 0;; ++round) {
            putFile(QFile::decodeName(path), "host=elsewhere\npid=1\nround=" + QByteArray::number(round) + '\n');
            ::usleep(20000);
        }
        return 0;
    });
    EXPECT_THROW(ServerLock(path, Clock::now() + 400ms, 0644, 150ms), FileRefused);
    ::kill(writer, SIGKILL);
    exitCode(writer);
}

TEST_F(ServerLockTest, LinkAtTheLocksPlaceIsNeverFollowed)
{
    const QString victim = dir.filePath(QStringLiteral("victim"));
    putFile(victim, "precious");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), path.constData()), 0);
    {
        const ServerLock lock(path, Clock::now() + 2s, 0644, 100ms);
        EXPECT_TRUE(lock.stillHeld());
    }
    EXPECT_EQ(fileBytes(victim), "precious");
}

TEST_F(ServerLockTest, DirectoryThatCannotBeMadeFailsWithTheSystemsError)
{
    const QByteArray nowhere = QFile::encodeName(dir.filePath(QStringLiteral("missing/zurmspiele.ini.holder")));
    try {
        ServerLock lock(nowhere, Clock::now() + 1s);
        FAIL() << "no lock in a missing directory";
    } catch (const FileRefused &refused) {
        EXPECT_EQ(refused.systemError(), ENOENT);
    }
}

} // namespace

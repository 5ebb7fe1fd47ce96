// SPDX-License-Identifier: GPL-3.0-or-later
// Left out of the Windows build: strace makes the system calls fail, and
// there is no strace for a Windows program.
// Each system call of a load and a save made to fail in turn, from outside the
// process: strace runs a small program that loads the table, enters a score
// and saves, and makes one call of the score file's fail with one error. An
// interrupted call is made again; any other failure leaves the file as it was
// (a failed load is never saved over it: its entry goes into the file as the
// save reads it), the user is told, and no new file is left behind.
#include "scorefile/scorefile.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using ::PrintTo;

const QByteArray Foreign = "; kept as it is\r\n[Andere Anwendung]\r\nFenster=12,40\r\n\r\n";
const QByteArray Stored = Foreign + "[Zalvento]\r\n1= 0050\td\tA\r\n";

enum class Outcome {
    Saved,          // the new score is in the file, nobody is told anything
    NotRead,        // told that the file cannot be read; the entry still goes into the file as the save reads it
    NotWritten,     // told that the file cannot be written; file as it was
    WrittenNotSure, // the new file is in place, but its directory could not be flushed: told so
};

struct InjectionCase {
    const char *name;
    const char *call;
    const char *error;
    int when; // the how-manieth such call fails
    // Counted among the calls on the score file, its lock file and its
    // directory only (strace -P); otherwise among the calls from the save's
    // taking of the lock on.
    bool onScorePathsOnly;
    Outcome outcome;
};

// Open calls on the score paths, in order: the load's open of the file; the
// save's open of the lock file, of the file under the lock, of the directory,
// and the directory's new unnamed file. Reads: two at load, two under the lock.
constexpr int LoadOpen = 1, LockOpen = 2, LockedOpen = 3, NewFileOpen = 5;
constexpr int LoadRead = 1, LockedRead = 3;

bool straceWorks()
{
    QProcess strace;
    strace.start(u"strace"_s, {u"-o"_s, u"/dev/null"_s, u"true"_s});
    return strace.waitForFinished(10000) && strace.exitStatus() == QProcess::NormalExit && strace.exitCode() == 0;
}

// The leak checker of a sanitizer build traces the process itself, which it
// cannot while strace does.
QProcessEnvironment probeEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ASAN_OPTIONS"_s, environment.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
    return environment;
}

// Runs the probe under strace with `inject` as its injection, counted among
// the calls on the score paths only when `onScorePathsOnly`.
void runProbe(QProcess &probe, const ScoreDirectory &dir, const QString &inject, bool onScorePathsOnly)
{
    QStringList arguments{u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s};
    if (onScorePathsOnly)
        arguments << u"-P"_s << dir.path() << u"-P"_s << dir.scorePath() << u"-P"_s << dir.lockPath();
    arguments << u"-e"_s << u"inject="_s + inject << QStringLiteral(ZALVENTO_PROBE) << dir.path();
    probe.setProcessEnvironment(probeEnvironment());
    probe.start(u"strace"_s, arguments);
    probe.waitForFinished(30000);
}

// One load, entry and save by the probe, untraced; what the user was told.
QString saveOnce(const ScoreDirectory &dir)
{
    QProcess probe;
    probe.start(QStringLiteral(ZALVENTO_PROBE), {dir.path()});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput());
}

// How many `call`s the probe makes before its save takes the lock: none in a
// plain build, but a sanitizer's runtime writes on its own at start. Counted
// once per call, in a traced run without injection.
int callsBeforeTheSave(const QString &call)
{
    static std::map<QString, int> counted;
    if (const auto known = counted.find(call); known != counted.end())
        return known->second;
    ScoreDirectory scratch;
    putFile(scratch.scorePath(), Stored);
    const QString trace = scratch.path() + u"/trace"_s;
    QProcess probe;
    probe.setProcessEnvironment(probeEnvironment());
    probe.start(u"strace"_s, {u"-f"_s, u"-qq"_s, u"-o"_s, trace, u"-e"_s, u"trace=flock,"_s + call,
                              QStringLiteral(ZALVENTO_PROBE), scratch.path()});
    probe.waitForFinished(30000);
    int before = 0;
    for (const QByteArray &line : fileBytes(trace).split('\n')) {
        if (line.contains("flock("))
            break;
        if (line.contains(call.toLatin1() + '('))
            ++before;
    }
    return counted[call] = before;
}

QStringList leftInDirectory(const ScoreDirectory &dir)
{
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.removeAll(u"zurmspiele.ini.lock"_s);
    return left;
}

// The probe runs under strace, which some containers do not allow.
class UnderStrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool traced = straceWorks();
        if (!traced)
            GTEST_SKIP() << "strace cannot trace here";
    }

    ScoreDirectory dir;
};

class InjectedError : public UnderStrace, public ::testing::WithParamInterface<InjectionCase> {};

TEST_P(InjectedError, LosesNothingTellsTheUserAndLeavesNoFileBehind)
{
    const InjectionCase &c = GetParam();
    putFile(dir.scorePath(), Stored);
    QProcess probe;
    const QString call = QString::fromLatin1(c.call);
    const int when = c.when + (c.onScorePathsOnly ? 0 : callsBeforeTheSave(call));
    runProbe(probe, dir, u"%1:error=%2:when=%3"_s.arg(call, QString::fromLatin1(c.error)).arg(when),
             c.onScorePathsOnly);
    ASSERT_EQ(probe.state(), QProcess::NotRunning);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QString told = QString::fromUtf8(probe.readAllStandardOutput());

    const QString notRead = dir.scorePath() + u" kann nicht gelesen werden\n"_s;
    const QString notWritten = u"In "_s + dir.scorePath() + u" kann nicht geschrieben werden\n"_s;
    const ScoreFile::Table now = ScoreFile(dir.path()).read(u"Zalvento"_s);
    switch (c.outcome) {
    case Outcome::Saved:
        EXPECT_EQ(told, QString());
        break;
    case Outcome::NotRead:
        EXPECT_EQ(told, notRead);
        break;
    case Outcome::NotWritten:
    case Outcome::WrittenNotSure:
        EXPECT_EQ(told, notWritten);
        break;
    }
    if (c.outcome != Outcome::NotWritten) {
        EXPECT_TRUE(dir.scoreBytes().startsWith(Foreign));
        EXPECT_EQ(now.scores[0], 50);
        EXPECT_EQ(now.scores[1], 42) << "the new score was not saved";
    } else {
        EXPECT_EQ(dir.scoreBytes(), Stored);
    }
    EXPECT_EQ(leftInDirectory(dir), QStringList{u"zurmspiele.ini"_s}) << "a new file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, InjectedError,
    ::testing::Values(
        InjectionCase{"OpenAtLoadEIO", "openat", "EIO", LoadOpen, true, Outcome::NotRead},
        InjectionCase{"OpenAtLoadEMFILE", "openat", "EMFILE", LoadOpen, true, Outcome::NotRead},
        InjectionCase{"OpenAtLoadEINTR", "openat", "EINTR", LoadOpen, true, Outcome::Saved},
        InjectionCase{"ReadAtLoadEIO", "read", "EIO", LoadRead, true, Outcome::NotRead},
        InjectionCase{"ReadAtLoadEINTR", "read", "EINTR", LoadRead, true, Outcome::Saved},
        // smbnetfs answers EIO for a moment now and then under many clients:
        // the lock file is opened again.
        InjectionCase{"OpenLockFileEIO", "openat", "EIO", LockOpen, true, Outcome::Saved},
        InjectionCase{"OpenLockFileENOSPC", "openat", "ENOSPC", LockOpen, true, Outcome::NotWritten},
        InjectionCase{"FlockEIO", "flock", "EIO", 1, false, Outcome::NotWritten},
        InjectionCase{"FlockEINTR", "flock", "EINTR", 1, false, Outcome::Saved},
        InjectionCase{"OpenUnderLockEIO", "openat", "EIO", LockedOpen, true, Outcome::NotWritten},
        InjectionCase{"ReadUnderLockEIO", "read", "EIO", LockedRead, true, Outcome::NotWritten},
        InjectionCase{"OpenNewFileENOSPC", "openat", "ENOSPC", NewFileOpen, true, Outcome::NotWritten},
        InjectionCase{"OpenNewFileEIO", "openat", "EIO", NewFileOpen, true, Outcome::NotWritten},
        // A file system without unnamed files: a named new file instead.
        InjectionCase{"OpenNewFileEOPNOTSUPP", "openat", "EOPNOTSUPP", NewFileOpen, true, Outcome::Saved},
        // The first write names the holder of the lock that the list makes
        // ready while it stands open; the save makes one itself when that
        // failed.
        InjectionCase{"LockMadeReadyENOSPC", "write", "ENOSPC", 1, false, Outcome::Saved},
        InjectionCase{"LockMadeReadyEFBIG", "write", "EFBIG", 1, false, Outcome::Saved},
        InjectionCase{"WriteEINTR", "write", "EINTR", 1, false, Outcome::Saved},
        // The new file's content goes out in one gathering write.
        InjectionCase{"NewFileWriteEIO", "writev", "EIO", 1, false, Outcome::NotWritten},
        InjectionCase{"NewFileWriteENOSPC", "writev", "ENOSPC", 1, false, Outcome::NotWritten},
        InjectionCase{"NewFileWriteEINTR", "writev", "EINTR", 1, false, Outcome::Saved},
        InjectionCase{"FsyncFileEIO", "fsync", "EIO", 1, false, Outcome::NotWritten},
        InjectionCase{"FsyncFileENOSPC", "fsync", "ENOSPC", 1, false, Outcome::NotWritten},
        InjectionCase{"FsyncFileEINTR", "fsync", "EINTR", 1, false, Outcome::Saved},
        InjectionCase{"LinkENOSPC", "linkat", "ENOSPC", 1, false, Outcome::NotWritten},
        // Linking an unnamed file by its descriptor needs a privilege: without
        // it, the link goes through the descriptor's entry in /proc.
        InjectionCase{"LinkEPERM", "linkat", "EPERM", 1, false, Outcome::Saved},
        InjectionCase{"RenameEIO", "renameat", "EIO", 1, false, Outcome::NotWritten},
        InjectionCase{"RenameENOSPC", "renameat", "ENOSPC", 1, false, Outcome::NotWritten},
        InjectionCase{"RenameEINTR", "renameat", "EINTR", 1, false, Outcome::Saved},
        // An SMB server refuses to rename over a file that another client
        // reads at that moment, with EEXIST through smbnetfs: tried again.
        InjectionCase{"RenameEEXISTWhileAnotherClientReads", "renameat", "EEXIST", 1, false, Outcome::Saved},
        // Before, the directory was never flushed, so a power loss could bring
        // the old file back after a save that was reported as done.
        InjectionCase{"FsyncDirectoryEIO", "fsync", "EIO", 2, false, Outcome::WrittenNotSure}),
    CaseName);

TEST_F(UnderStrace, NoThreadToWaitForTheLockIsTheWriteError)
{
    // Before, with the lock busy and no thread to be had, std::system_error
    // left the save, and the program would have shown the system's English
    // "Resource temporarily unavailable".
    putFile(dir.scorePath(), Stored);
    const int held = ::open(QFile::encodeName(dir.lockPath()).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QProcess probe;
    runProbe(probe, dir, u"clone,clone3:error=EAGAIN"_s, false);
    ::close(held);
    ASSERT_EQ(probe.state(), QProcess::NotRunning);
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()),
              u"In "_s + dir.scorePath() + u" kann nicht geschrieben werden\n"_s);
    EXPECT_EQ(dir.scoreBytes(), Stored);
}

struct KillCase {
    const char *name;
    const char *call;
    int when;
};

class KilledWriter : public UnderStrace, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledWriter, LeavesTheOldFileAndNoNewOne)
{
    // Before, a writer killed in the middle of a save left its half-written
    // new file under a name: 300 kills left 186 files of 369 MB. The new
    // content now has no name until it is whole.
    putFile(dir.scorePath(), Stored);
    QProcess probe;
    const QString call = QString::fromLatin1(GetParam().call);
    runProbe(probe, dir, u"%1:signal=SIGKILL:when=%2"_s.arg(call).arg(GetParam().when + callsBeforeTheSave(call)),
             false);
    ASSERT_EQ(probe.state(), QProcess::NotRunning);
    EXPECT_EQ(dir.scoreBytes(), Stored);
    // The killed writer's holder file names a process that is gone: the next
    // save on this computer breaks it at once and removes it when done.
    EXPECT_EQ(leftInDirectory(dir), (QStringList{u"zurmspiele.ini"_s, u"zurmspiele.ini.holder"_s}))
        << "a new file was left behind";
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(saveOnce(dir), QString());
    EXPECT_LT(waited.elapsed(), 2000) << "the dead writer's lock was waited out";
    EXPECT_EQ(leftInDirectory(dir), QStringList{u"zurmspiele.ini"_s});
}

INSTANTIATE_TEST_SUITE_P(Table, KilledWriter,
                         ::testing::Values(KillCase{"AtTheNewFilesWrite", "writev", 1},
                                           KillCase{"AtTheFlush", "fsync", 1}),
                         CaseName);

} // namespace

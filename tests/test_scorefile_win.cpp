// SPDX-License-Identifier: GPL-3.0-or-later
// The score file on Windows: its directory from GetTempPathW at any length and
// in any letters, a file that a virus scanner or another copy holds open while
// it is replaced, a reparse point at its place, a replace that fails, and the
// two locks with Windows processes. Built for Windows only; the rules' own
// tests run on both systems.
#include "highscore/bestliste.h"
#include "scorefile/apperror.h"
#include "scorefile/holder.h"
#include "scorefile/ownfile.h"
#include "scorefile/scorefile.h"
#include "scorefile/serverlock.h"
#include "scorefiletesting.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <windows.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using ::PrintTo;

const QString Addition = u"Zalvento 1/20 Addition"_s;

std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// `path` in the form that every call takes at any length.
std::wstring extendedPath(const QString &path)
{
    return L"\\\\?\\" + wide(path);
}

// The names in `directory`, as Windows lists them.
QStringList namesIn(const QString &directory)
{
    QStringList names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((extendedPath(directory) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != u"." && name != u"..")
            names.append(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    names.sort();
    return names;
}

// The bytes of the file at `path`, of any length, read by Windows itself.
QByteArray bytesAt(const QString &path)
{
    const HANDLE file = CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    QByteArray bytes(1 << 16, Qt::Uninitialized);
    DWORD got = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.truncate(got);
    return bytes;
}

// Which file is at `path`: the volume and the file's index, as Windows tells
// one file from another.
std::pair<DWORD, quint64> fileIndex(const QString &path)
{
    const HANDLE file = CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!known)
        return {0, 0};
    return {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens the file as a virus scanner or an indexer does, for reading and
// without letting anyone remove or replace it, and closes it after `hold`.
class HeldOpen {
public:
    HeldOpen(const QString &path, std::chrono::milliseconds hold)
        : file_(CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr)),
          closer_([this, hold] {
              std::this_thread::sleep_for(hold);
              CloseHandle(file_);
          })
    {
    }
    HeldOpen(const HeldOpen &) = delete;
    HeldOpen &operator=(const HeldOpen &) = delete;
    ~HeldOpen() { closer_.join(); }
    bool isOpen() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE file_;
    std::thread closer_;
};

QByteArray nonce()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
}

// The holder lines of a process of this computer that has ended.
QByteArray endedProcess()
{
    QProcess child;
    child.start(u"cmd.exe"_s, {u"/c"_s, u"exit"_s});
    EXPECT_TRUE(child.waitForStarted(10000));
    const qint64 pid = child.processId();
    EXPECT_TRUE(child.waitForFinished(10000));
    QByteArray lines = thisHolder();
    const qsizetype from = lines.indexOf("\npid=") + 5;
    lines.replace(from, 10, QByteArray::number(pid).rightJustified(10, '0'));
    return lines + "nonce=" + nonce() + '\n';
}

// A lock directory at `path` as a holder leaves it: its holder file and its mark.
void putLockDirectory(const QString &path, const QByteArray &holder)
{
    ASSERT_TRUE(QDir().mkdir(path));
    putFile(path + u"\\holder"_s, holder);
    putFile(path + u"\\nonce-"_s + QString::fromLatin1(holderLines(holder).nonce), "");
}

class WindowsScoreFile : public ::testing::Test {
protected:
    ScoreDirectory dir;
    ScoreFile file{dir.path()};

    void seed() { putFile(dir.scorePath(), "[Other]\r\nx=1\r\n[Zalvento 1/20 Addition]\r\n1= 0050\td\tAnna\r\n"); }
    // The new files a save writes before it moves one over the score file.
    QStringList leftovers() const { return namesIn(dir.path()).filter(u"zurmspiele.ini.tmp-"_s); }
};

TEST_F(WindowsScoreFile, MessagesNameThePathWithBackslashes)
{
    EXPECT_EQ(file.path(), dir.path() + u"\\zurmspiele.ini"_s);
    EXPECT_FALSE(file.path().contains(u'/')) << file.path().toStdString();
}

TEST_F(WindowsScoreFile, UnchangedTableLeavesTheFileAlone)
{
    file.write(Addition, {scoreLine(3, u"d\tn")});
    const auto before = fileIndex(dir.scorePath());
    file.write(Addition, {scoreLine(3, u"d\tn")});
    EXPECT_EQ(fileIndex(dir.scorePath()), before) << "the file was replaced";
}

TEST_F(WindowsScoreFile, SaveWaitsForAReaderThatHoldsTheFileOpenForAMoment)
{
    // A virus scanner or another copy reading the file keeps Windows from
    // replacing it; the save tries again until the reader lets go.
    seed();
    {
        const HeldOpen scanner(dir.scorePath(), 300ms);
        ASSERT_TRUE(scanner.isOpen());
        file.write(Addition, {scoreLine(60, u"d\tBea")});
    }
    EXPECT_EQ(file.read(Addition).lines[0], u" 0060\td\tBea"_s);
    EXPECT_TRUE(fileBytes(dir.scorePath()).startsWith("[Other]\r\nx=1\r\n"));
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(WindowsScoreFile, ReaderThatHoldsTheFileTooLongFailsTheSaveAndKeepsTheFile)
{
    seed();
    const QByteArray before = fileBytes(dir.scorePath());
    const HeldOpen scanner(dir.scorePath(), 3500ms);
    ASSERT_TRUE(scanner.isOpen());
    QElapsedTimer waited;
    waited.start();
    try {
        file.write(Addition, {scoreLine(60, u"d\tBea")});
        ADD_FAILURE() << "saved over a file held open";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), u"In %1 kann nicht geschrieben werden"_s.arg(file.path()));
    }
    // Tried for a bounded time, not for as long as the file is held.
    EXPECT_LT(waited.elapsed(), 3400);
    EXPECT_EQ(fileBytes(dir.scorePath()), before);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(WindowsScoreFile, FailedReplaceKeepsTheOldFileWholeAndLeavesNoNewFile)
{
    // The replace refused at its last step (here: the lock was lost just
    // before it): the new file, written and flushed, is removed again.
    seed();
    const QByteArray before = fileBytes(dir.scorePath());
    const QByteArray content = "[Zalvento 1/20 Addition]\r\n1= 0060\td\tBea\r\n";
    EXPECT_THROW(replaceFile(nativePath(dir.scorePath()), {content}, 0, randomTag(), false, [] { return false; }),
                 FileRefused);
    EXPECT_EQ(fileBytes(dir.scorePath()), before);
    EXPECT_EQ(leftovers(), QStringList());
    // And the same replace that may go on puts the new content in place.
    replaceFile(nativePath(dir.scorePath()), {content}, 0, randomTag(), false, [] { return true; });
    EXPECT_EQ(fileBytes(dir.scorePath()), content);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(WindowsScoreFile, WhatAKilledWriterLeftIsRemovedWhenItsLockIsBroken)
{
    // A writer killed in the middle of a save leaves its new file and its
    // lock; the save that breaks the lock removes them, and the lock
    // directory that a gone holder of this computer was making, also one
    // killed before it wrote its holder file or made it at all.
    seed();
    putFile(dir.path() + u"\\zurmspiele.ini.tmp-00000000deadbeef"_s, "half");
    putFile(dir.path() + u"\\zurmspiele.ini.tmp-notours"_s, "someone's");
    putLockDirectory(dir.path() + u"\\zurmspiele.ini.tmp-00000000cafef00d"_s, endedProcess());
    ASSERT_TRUE(QDir().mkdir(dir.path() + u"\\zurmspiele.ini.tmp-00000000000000bb"_s));
    putFile(dir.path() + u"\\zurmspiele.ini.tmp-00000000000000bb\\holder"_s, "");
    ASSERT_TRUE(QDir().mkdir(dir.path() + u"\\zurmspiele.ini.tmp-00000000000000cc"_s));
    putLockDirectory(dir.scorePath() + u".holder"_s, endedProcess());
    const ScoreFile breaking(dir.path(), 5000ms, 1000ms);
    breaking.write(Addition, {scoreLine(60, u"d\tBea")});
    EXPECT_EQ(namesIn(dir.path()), (QStringList{u"zurmspiele.ini"_s, u"zurmspiele.ini.lock"_s,
                                                u"zurmspiele.ini.tmp-notours"_s}));
    EXPECT_EQ(breaking.read(Addition).scores[0], 60);
}

struct ReparseCase {
    const char *name;
    bool directoryLink; // a junction-like link to a directory, else a link to a file
};

class ReparsePointAtTheFilesPlace : public WindowsScoreFile, public ::testing::WithParamInterface<ReparseCase> {};

TEST_P(ReparsePointAtTheFilesPlace, IsNeitherReadNorWrittenThrough)
{
    // A link at the score file's place could send a save to any file the
    // player may write; it is refused like anything but a plain file.
    const QString target = dir.path() + (GetParam().directoryLink ? u"\\elsewhere"_s : u"\\target.ini"_s);
    if (GetParam().directoryLink)
        ASSERT_TRUE(QDir().mkdir(target));
    else
        putFile(target, "[Zalvento 1/20 Addition]\r\n1= 0099\td\tMallory\r\n");
    const bool made = CreateSymbolicLinkW(extendedPath(dir.scorePath()).c_str(), extendedPath(target).c_str(),
                                          (GetParam().directoryLink ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0)
                                              | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD madeAttributes = GetFileAttributesW(extendedPath(dir.scorePath()).c_str());
    // Windows makes a link only with developer mode or the privilege; Wine 8
    // makes none at all (its CreateSymbolicLinkW answers yes and makes nothing).
    if (!made || madeAttributes == INVALID_FILE_ATTRIBUTES || !(madeAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system made no reparse point here (error " << GetLastError() << ")";
    const QByteArray targetBefore = GetParam().directoryLink ? QByteArray() : fileBytes(target);

    const ScoreFile::Table table = file.read(Addition);
    EXPECT_EQ(table.scores[0], 0);
    EXPECT_EQ(table.readError, file.path() + u" ist keine eigene Datei und wird nicht gelesen"_s);
    EXPECT_THROW(file.write(Addition, {scoreLine(60, u"d\tBea")}), AppError);
    if (!GetParam().directoryLink)
        EXPECT_EQ(fileBytes(target), targetBefore);
    else
        EXPECT_EQ(namesIn(target), QStringList());
    const DWORD attributes = GetFileAttributesW(extendedPath(dir.scorePath()).c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        << "the link was replaced";
    EXPECT_EQ(leftovers(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Table, ReparsePointAtTheFilesPlace,
                         ::testing::Values(ReparseCase{"LinkToAFile", false}, ReparseCase{"LinkToADirectory", true}),
                         CaseName);

TEST_F(WindowsScoreFile, FailedSaveLogsTheSystemsReason)
{
    // A directory on the way that is a file: no save can make a directory there.
    putFile(dir.path() + u"\\plain"_s, "a file");
    const ScoreFile missing(dir.path() + u"\\plain\\missing"_s);
    try {
        missing.write(Addition, {scoreLine(3, u"d\tn")});
        ADD_FAILURE() << "saved into a directory that cannot be there";
    } catch (const AppError &error) {
        EXPECT_EQ(error.text(), u"In %1 kann nicht geschrieben werden"_s.arg(missing.path()));
    }
}

// The temporary directory set through TMP for the test's own process, as an
// admin sets it for the game, and the whole directory removed afterwards.
class TemporaryDirectory : public ::testing::Test {
protected:
    QTemporaryDir base;
    EnvironmentGuard environment;

    // Makes `name` (which may hold several levels) under the base directory,
    // by Windows' own calls at any length, and points TMP at it.
    QString pointTmpAt(const QString &name)
    {
        QString path = QDir::toNativeSeparators(base.path());
        for (const QString &part : name.split(u'\\')) {
            path += u'\\' + part;
            CreateDirectoryW(extendedPath(path).c_str(), nullptr);
        }
        // The guard puts back what was there; Windows' own call sets the
        // letters that no 8-bit code page holds.
        environment.set("TMP", "");
        SetEnvironmentVariableW(L"TMP", wide(path).c_str());
        return path;
    }
    ~TemporaryDirectory() override { SetEnvironmentVariableW(L"TMP", nullptr); }
};

struct DirectoryCase {
    const char *name;
    QString (*directory)();
};

class ScoreFileInTheTemporaryDirectory : public TemporaryDirectory,
                                         public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(ScoreFileInTheTemporaryDirectory, IsFoundWholeAndKeepsItsScores)
{
    // GetTempPathW reports at most 260 characters: a longer TMP was cut off
    // or not reported, and letters outside the ANSI code page were lost on
    // the way through 8-bit text.
    const QString path = pointTmpAt(GetParam().directory());
    const NativePath directory = GetTempDir();
    EXPECT_EQ(QString::fromStdWString(directory), path + u'\\');
    const ScoreFile scores(directory);
    scores.write(Addition, {scoreLine(42, u"19.06.2005\tJürgen")});
    EXPECT_EQ(scores.read(Addition).lines[0], u" 0042\t19.06.2005\tJürgen"_s);
    EXPECT_TRUE(bytesAt(path + u"\\zurmspiele.ini"_s).contains("1= 0042\t19.06.2005\tJ\xfcrgen\r\n"))
        << bytesAt(path + u"\\zurmspiele.ini"_s).toStdString();
}

QString longDirectory()
{
    // Seven levels of 40 letters: about 300 characters with the base.
    QStringList parts;
    for (int level = 0; level < 7; ++level)
        parts.append(QString(40, QChar(u'a' + level)));
    return parts.join(u'\\');
}
QString nonLatinDirectory() { return u"Schüler Łukasz 名前 Ωμέγα"_s; }
QString longNonLatinDirectory() { return nonLatinDirectory() + u'\\' + longDirectory(); }

INSTANTIATE_TEST_SUITE_P(Table, ScoreFileInTheTemporaryDirectory,
                         ::testing::Values(DirectoryCase{"LongerThanMaxPath", longDirectory},
                                           DirectoryCase{"NonLatinLetters", nonLatinDirectory},
                                           DirectoryCase{"LongWithNonLatinLetters", longNonLatinDirectory}),
                         CaseName);

TEST_F(TemporaryDirectory, ShortTemporaryDirectoryIsWhatGetTempPathWReports)
{
    pointTmpAt(u"short"_s);
    wchar_t reported[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, reported);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(GetTempDir(), std::wstring(reported, length));
}

class LocalLock : public ::testing::Test {
protected:
    ScoreDirectory dir;
    NativePath path = nativePath(dir.scorePath() + u".lock"_s);
};

TEST_F(LocalLock, SecondWaiterTimesOutWhileTheFirstHoldsIt)
{
    const FileLock first(path, 1000ms);
    ASSERT_TRUE(first.held());
    QElapsedTimer waited;
    waited.start();
    EXPECT_THROW(FileLock(path, 300ms), FileRefused);
    EXPECT_GE(waited.elapsed(), 290);
    EXPECT_LT(waited.elapsed(), 2000);
}

TEST_F(LocalLock, WaiterTakesTheLockOnceTheHolderLetsGo)
{
    auto first = std::make_unique<FileLock>(path, 1000ms);
    std::thread letGo([&] {
        std::this_thread::sleep_for(200ms);
        first.reset();
    });
    const FileLock second(path, 3000ms);
    letGo.join();
    EXPECT_TRUE(second.held());
    EXPECT_TRUE(second.waited());
}

TEST_F(LocalLock, WaiterThatGivesUpGoesOnWithoutTheLockAndLeavesItFree)
{
    auto first = std::make_unique<FileLock>(path, 1000ms);
    int asked = 0;
    const FileLock givenUp(path, 5000ms, {}, [&] { return ++asked == 2; });
    EXPECT_FALSE(givenUp.held());
    EXPECT_EQ(asked, 2);
    first.reset();
    // Nothing of the waiter that gave up holds the lock now.
    const FileLock next(path, 100ms);
    EXPECT_TRUE(next.held());
}

class HolderOnWindows : public ::testing::Test {
protected:
    ScoreDirectory dir;
    NativePath scorePath = nativePath(dir.scorePath());
};

TEST_F(HolderOnWindows, ThisProcessIsNotGone)
{
    EXPECT_FALSE(holderIsGoneFromHere(thisHolder() + "nonce=" + nonce() + '\n'));
}

TEST_F(HolderOnWindows, ProcessThatEndedIsGone)
{
    EXPECT_TRUE(holderIsGoneFromHere(endedProcess()));
}

TEST_F(HolderOnWindows, ProcessOfThisNumberThatStartedAtAnotherMomentIsGone)
{
    // The number of a process that ended is given to the next one; its
    // creation time tells them apart.
    QByteArray lines = thisHolder();
    const qsizetype from = lines.indexOf("\nstart=") + 7;
    lines.replace(from, 20, "00000000000000000001");
    EXPECT_TRUE(holderIsGoneFromHere(lines + "nonce=" + nonce() + '\n'));
}

TEST_F(HolderOnWindows, HolderOfAnotherComputerOrHalfWrittenIsNotJudged)
{
    QByteArray other = endedProcess();
    other.replace("host=" + thisHost(), "host=another-pc");
    EXPECT_FALSE(holderIsGoneFromHere(other));
    EXPECT_FALSE(holderIsGoneFromHere(endedProcess().chopped(5)));
}

TEST_F(HolderOnWindows, LockOfAProcessThatEndedIsBrokenAtOnce)
{
    putLockDirectory(dir.scorePath() + u".holder"_s, endedProcess());
    QElapsedTimer waited;
    waited.start();
    HolderWatch watch(scorePath);
    const ServerLock lock(scorePath, watch, ServerLock::Clock::now() + 5s, 0);
    EXPECT_LT(waited.elapsed(), 2000) << "waited for the silence instead";
    EXPECT_TRUE(lock.brokeAHolder());
    EXPECT_TRUE(lock.stillHeld());
}

TEST_F(HolderOnWindows, SecondHolderWaitsWhileTheFirstHoldsTheLock)
{
    HolderWatch watch(scorePath);
    auto first = std::make_unique<ServerLock>(scorePath, watch, ServerLock::Clock::now() + 1s, 0);
    HolderWatch secondWatch(scorePath);
    EXPECT_THROW(ServerLock(scorePath, secondWatch, ServerLock::Clock::now() + 200ms, 0), FileRefused);
    EXPECT_TRUE(first->stillHeld());
    first.reset();
    EXPECT_EQ(namesIn(dir.path()), QStringList());
    HolderWatch thirdWatch(scorePath);
    const ServerLock third(scorePath, thirdWatch, ServerLock::Clock::now() + 1s, 0);
    EXPECT_TRUE(third.stillHeld());
    EXPECT_FALSE(third.brokeAHolder());
}

TEST_F(WindowsScoreFile, TwoCopiesSavingAtOnceKeepBothEntries)
{
    // Two programs enter and save into the same table at the same time, again
    // and again; every entry of both must be in the file afterwards.
    QList<QProcess *> copies;
    const auto hex = [](const QString &text) { return QString::fromLatin1(text.toUtf8().toHex()); };
    for (const QString &name : {u"Eins"_s, u"Zwei"_s}) {
        auto *copy = new QProcess;
        copy->setProgram(QStringLiteral(ZALVENTO_SCOREFILETOOL));
        copy->setProperty("name", name);
        copies.append(copy);
    }
    for (int round = 1; round <= 3; ++round) {
        for (QProcess *copy : copies) {
            const QString name = copy->property("name").toString();
            const int score = 60 + 2 * round + (name == u"Zwei" ? 1 : 0);
            copy->setArguments({u"save"_s, dir.path(), hex(Addition), QString::number(score), hex(u"d"_s),
                                hex(name + QString::number(round))});
            copy->start();
        }
        for (QProcess *copy : copies) {
            ASSERT_TRUE(copy->waitForFinished(30000));
            EXPECT_EQ(copy->exitCode(), 0) << copy->readAllStandardError().toStdString();
        }
    }
    qDeleteAll(copies);
    const ScoreFile::Table table = file.read(Addition);
    QStringList ranks;
    for (int r = 0; r < 6; ++r)
        ranks.append(QString::number(table.scores[r]) + u' ' + table.lines[r].section(u'\t', 2));
    EXPECT_EQ(ranks.join(u", "), u"67 Zwei3, 66 Eins3, 65 Zwei2, 64 Eins2, 63 Zwei1, 62 Eins1"_s);
}

} // namespace

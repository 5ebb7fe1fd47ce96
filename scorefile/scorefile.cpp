// SPDX-License-Identifier: GPL-3.0-or-later
#include "scorefile/scorefile.h"

#include "scorefile/apperror.h"
#include "scorefile/inifile.h"
#include "scorefile/integertext.h"
#include "scorefile/ownfile.h"
#include "scorefile/serverlock.h"

#include <QLoggingCategory>
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <string>
#include <iterator>
#include <new>
#include <thread>

namespace {

// A score file is a few kilobytes, and even 100,000 tables of 20 ranks take
// about 70 MiB; a file larger than any score file can become is not read
// whole into memory but refused.
constexpr qsizetype MaxFileSize = qsizetype(128) << 20;

// The table's section of the file, which is all that a showing reads: the
// file can hold thousands of other programs' tables.
IniText readSection(const FileHandle &file, const QString &tableName)
{
    IniSectionReader reader(tableName);
    readPieces(file, MaxFileSize, [&](QByteArrayView piece) { return reader.take(piece); });
    if (!reader.wantsWholeText())
        return reader.finish();
    rewindFile(file);
    return IniText(readWhole(file, MaxFileSize));
}

// The user is told only that the file cannot be read or written; the reason
// the system gave goes here, so that such a report can be traced.
const QLoggingCategory &scoreFileLog()
{
    static const QLoggingCategory category("zalvento.scorefile");
    return category;
}

constexpr char OutOfMemory[] = "out of memory";

// Every failed save shows the write error, followed by what is wrong where
// that is known (the lock held, a file in the way, a directory that cannot
// be shared); the system's reason is logged.
AppError saveFailed(const ScoreFile &file, const char *reason, const QString &explanation = {})
{
    qCWarning(scoreFileLog, "cannot save %s: %s", qUtf8Printable(file.path()), reason);
    if (explanation.isEmpty())
        return AppError(file.writeErrorText());
    return AppError(file.writeErrorText() + QStringLiteral(". ") + explanation);
}

const QStringList &rankKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (int rank = 1; rank <= ScoreFile::Ranks; ++rank)
            list.append(QString::number(rank));
        return list;
    }();
    return keys;
}

const IniKeys &encodedRankKeys()
{
    static const IniKeys keys(rankKeys());
    return keys;
}

// The white space that reading trims off both ends of a value, and NUL,
// which is stored as a blank.
bool isTrimmed(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\x1A' || c == u'\0';
}

// A stored value, as read, in the form that reads back as the same text at
// another key: a value that read from within quotes (one with white space at
// an end, or itself wrapped in a pair of quotes) gets a pair of quotes again.
QString readingAsItself(const QString &value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    const QChar last = value.back();
    const bool quoted = value.size() >= 2 && first == last && (first == u'"' || first == u'\'');
    if (quoted || isTrimmed(first) || isTrimmed(last))
        return u'"' + value + u'"';
    return value;
}

// One rank as a value reads: its score (0 for an empty or bad rank) and its
// line; `bad` is set when the text before the first TAB is no integer.
struct RankRead {
    qint32 score = 0;
    QString line;
    bool bad = false;
};
RankRead readRank(QStringView value);

// Whether `line`, written as a value, reads back as itself: not so where the
// zeros went before a minus sign ("00-5"), nor where reading would trim white
// space off its end.
bool readsBackAsItself(QStringView line)
{
    QStringView value = line;
    while (!value.isEmpty() && isTrimmed(value.front()))
        value = value.sliced(1);
    while (!value.isEmpty() && isTrimmed(value.back()))
        value.chop(1);
    const RankRead read = readRank(value);
    return !read.bad && read.line == line;
}

} // namespace

QString scoreLine(qint32 score, QStringView rest)
{
    // Every load makes twenty of these, so the line is made in one allocation
    // rather than grown piece by piece. The zeros go before a minus sign too.
    char digits[16];
    const char *const digitsEnd = std::to_chars(std::begin(digits), std::end(digits), score).ptr;
    const auto length = qsizetype(digitsEnd - digits);
    const qsizetype zeros = std::max<qsizetype>(0, 4 - length);
    QString line(1 + zeros + length + 1 + rest.size(), Qt::Uninitialized);
    QChar *out = line.data();
    *out++ = u' ';
    out = std::fill_n(out, zeros, QChar(u'0'));
    out = std::transform(std::cbegin(digits), digitsEnd, out, [](char digit) { return QChar(char16_t(digit)); });
    *out++ = u'\t';
    std::copy(rest.begin(), rest.end(), out);
    return line;
}

QString withName(QString line, QStringView name)
{
    line.truncate(line.lastIndexOf(u'\t') + 1);
    return line.append(name);
}

ScoreFile::ScoreFile(const QString &directory, std::chrono::milliseconds lockWait,
                     std::chrono::milliseconds staleAfter)
    : ScoreFile(nativePath(directory), lockWait, staleAfter)
{
}

ScoreFile::ScoreFile(const NativePath &directory, std::chrono::milliseconds lockWait,
                     std::chrono::milliseconds staleAfter)
    : directory_(asDirectory(directory)), nativePath_(appended(directory_, QLatin1StringView("zurmspiele.ini"))),
      path_(displayPath(nativePath_)), lockWait_(lockWait), staleAfter_(staleAfter)
{
}

ScoreFile::~ScoreFile()
{
    if (releasedLock_)
        clearReleasedLock(*releasedLock_);
}

void ScoreFile::prepareSave() const
{
    if (releasedLock_)
        clearReleasedLock(*std::exchange(releasedLock_, std::nullopt));
    if (preparedLock_)
        return;
    try {
        preparedLock_ = std::make_unique<PreparedLock>(nativePath_, ownersIn(directory_).newFilePermissions());
    } catch (const FileRefused &) {
    } catch (const std::bad_alloc &) {
    }
}

QString ScoreFile::writeErrorText() const
{
    return QStringLiteral("In %1 kann nicht geschrieben werden").arg(path_);
}

namespace {

RankRead readRank(QStringView value)
{
    const qsizetype tab = value.indexOf(u'\t');
    if (tab < 0)
        return {0, scoreLine(0, {}), false};
    if (const auto score = textToInteger(value.first(tab)))
        return {*score, scoreLine(*score, value.sliced(tab + 1)), false};
    return {0, u' ' + value.toString(), true};
}

} // namespace

ScoreFile::Table ScoreFile::readFrom(const IniText &ini, const QString &tableName)
{
    const QStringList values = ini.values(tableName, encodedRankKeys());
    Table table;
    table.lines.reserve(Ranks);
    table.stored = values;
    table.hasSection = ini.hasSection(tableName);
    for (int r = 0; r < Ranks; ++r) {
        RankRead rank = readRank(values[r]);
        if (rank.bad && !table.badScore)
            table.badScore = values[r].first(values[r].indexOf(u'\t'));
        table.scores[r] = rank.score;
        table.lines.append(std::move(rank.line));
    }
    return table;
}

ScoreFile::Table ScoreFile::read(const QString &tableName) const
{
    std::optional<QString> error;
    const auto readFailed = [&](const char *reason, const QString &text) {
        qCWarning(scoreFileLog, "cannot read %s: %s", qUtf8Printable(path_), reason);
        error = text;
    };
    try {
        const auto file = openOwnFile(nativePath_, OpenMode::Existing, ownersIn(directory_));
        if (file)
            return readFrom(readSection(file->handle, tableName), tableName);
    } catch (const FileRefused &refused) {
        // A file that failed to read may hold every rank, and a thing that is
        // not ours to read (another user's file, say, which he may have put
        // there in place of ours) is no table of the player's: either way the
        // player sees empty ranks, and is told why at once, not only by the
        // write error on closing.
        if (!refused.explanation().isEmpty())
            readFailed(refused.what(), refused.explanation());
        else if (refused.systemError() == 0)
            readFailed(refused.what(), QStringLiteral("%1 ist keine eigene Datei und wird nicht gelesen").arg(path_));
        else if (refused.systemError() == EFBIG)
            readFailed(refused.what(), QStringLiteral("%1 ist zu groß und wird nicht gelesen").arg(path_));
        else
            readFailed(refused.what(), QStringLiteral("%1 kann nicht gelesen werden").arg(path_));
    } catch (const std::bad_alloc &) {
        readFailed(OutOfMemory, QStringLiteral("%1 kann nicht gelesen werden").arg(path_));
    }
    Table table = readFrom(IniText(), tableName);
    table.readError = error;
    return table;
}

void ScoreFile::write(const QString &tableName, const QStringList &lines) const
{
    update([&](const IniText &ini) {
        QStringList values;
        for (int r = 0; r < Ranks; ++r)
            values.append(r < lines.size() ? lines[r] : QString());
        return ini.withValues(tableName, rankKeys(), values);
    });
}

void ScoreFile::save(const QString &tableName, const TableChanges &changes) const
{
    if (changes.isEmpty())
        return;
    update([&](const IniText &ini) -> std::optional<IniContent> {
        const auto values = changes.appliedTo(readFrom(ini, tableName));
        QStringList changedKeys;
        QStringList changedValues;
        for (int r = 0; r < Ranks; ++r) {
            if (values[r]) {
                changedKeys.append(rankKeys()[r]);
                changedValues.append(*values[r]);
            }
        }
        if (changedKeys.isEmpty())
            return std::nullopt;
        return ini.withValues(tableName, changedKeys, changedValues);
    });
}

namespace {

qsizetype sizeOf(const IniContent &content)
{
    qsizetype size = 0;
    for (const QByteArrayView piece : content.pieces())
        size += piece.size();
    return size;
}

} // namespace

void ScoreFile::update(const std::function<std::optional<IniContent>(const IniText &)> &change) const
{
    const NativePath &path = nativePath_;
    // A directory that the first save makes is the player's own (0700),
    // never a class directory, so the owners looked up before it was there
    // still hold.
    const FileOwners owners = ownersIn(directory_);
    try {
        // Under the lock the file is read as it is now, so a table that another
        // running copy saved since our window opened is kept. The directory
        // is made at the first save, not before: a program only looked at
        // leaves nothing behind.
        //
        // Two locks: the local one queues the copies of this computer in
        // turn, and is the one that older copies of the game take; the lock
        // directory is the one that the file server decides for all the
        // computers that share the directory. One watch judges the holder
        // for the whole wait: a copy that stopped or hung while it held the
        // local lock, with or without the other, costs the others one silence
        // (staleAfter) in all, after which they go on without the local lock
        // and break its other one.
        const auto deadline = ServerLock::Clock::now() + lockWait_;
        HolderWatch watch(path, staleAfter_);
        const auto mayLeave = [&] { return watch.mayLeaveTheQueue(); };
        const NativePath lockFile = appended(path, QLatin1StringView(".lock"));
        std::optional<FileLock> localLock;
        try {
            localLock.emplace(lockFile, lockWait_, owners, mayLeave);
        } catch (const FileRefused &refused) {
            if (refused.systemError() != ENOENT)
                throw;
            makeDirectories(directory_);
            localLock.emplace(lockFile, lockWait_, owners, mayLeave);
        }
        if (!localLock->held())
            qCWarning(scoreFileLog, "%s: the copy before this one in the queue %s; going on without it",
                      qUtf8Printable(path_), watch.holderIsGone() ? "is gone" : "has been silent too long");
        // A save that found nobody before it goes on at once.
        if (localLock->waited())
            std::this_thread::sleep_for(ServerLock::HandOverPause);
        // What the last save left of its lock is cleared away now, where no
        // list prepared the save (the lock's rename into place is all that
        // a prepared save pays for).
        if (releasedLock_)
            clearReleasedLock(*std::exchange(releasedLock_, std::nullopt));
        std::optional<PreparedLock> prepared;
        if (preparedLock_)
            prepared.emplace(std::move(*std::exchange(preparedLock_, nullptr)));
        const bool wasPrepared = prepared.has_value();
        ServerLock serverLock(path, watch, deadline, owners.newFilePermissions(), std::move(prepared));
        Permissions permissions = owners.newFilePermissions();
        QByteArray bytes;
        // The old file is closed before it is replaced: SMB servers refuse to
        // rename over a file that a client holds open.
        // A read that the file server's answer shows to be short of the file
        // (readWhole checks) is made again from a fresh open, twice at most;
        // then the save fails rather than merge into a part of the file.
        for (int attempt = 1;; ++attempt) {
            try {
                if (const auto file = openOwnFile(path, OpenMode::Existing, owners)) {
                    bytes = readWhole(file->handle, MaxFileSize);
                    permissions = owners.savedFilePermissions(file->permissions);
                }
                break;
            } catch (const FileRefused &refused) {
                if (refused.systemError() != EAGAIN || attempt == 3)
                    throw;
            }
        }
        const IniText ini(bytes);
        if (!ini.writable())
            throw FileRefused("text that would not be written back unchanged");
        if (const auto content = change(ini)) {
            // A file past the size that reading accepts would show empty
            // ranks from then on, and refuse every save.
            if (sizeOf(*content) > MaxFileSize)
                throw FileRefused("the file would grow larger than " + std::to_string(MaxFileSize) + " bytes");
            // What a game killed in the middle of a save left (its new file,
            // a lock it was making or letting go) is looked for after a dead
            // holder's lock was broken, and at the first save of a game, which
            // finds what the last game of this computer left. Listing the
            // directory costs round trips to a file server: later saves skip it.
            const bool seekLeftovers = serverLock.brokeAHolder() || !std::exchange(leftoversSought_, true);
            replaceFile(path, content->pieces(), permissions, serverLock.tag(), seekLeftovers,
                        [&] { return serverLock.stillHeld(); });
        }
        // What is left of the lock once it is let go is cleared away when
        // nobody waits for it: after a save that a list prepared, when the
        // next list prepares its save; after any other, at once.
        releasedLock_ = serverLock.release();
        if (releasedLock_ && !wasPrepared)
            clearReleasedLock(*std::exchange(releasedLock_, std::nullopt));
    } catch (const LockHeld &held) {
        // Within what a class's members may do to each other, one of them can
        // keep the lock taken: the message says who, so that the teacher
        // can act.
        const auto seconds = std::chrono::round<std::chrono::seconds>(lockWait_).count();
        QString explanation = QStringLiteral("Ein anderes Spiel hält die Sperre %1 seit %2 %3")
                                  .arg(displayPath(appended(path, QLatin1StringView(".holder"))))
                                  .arg(seconds)
                                  .arg(seconds == 1 ? QStringLiteral("Sekunde") : QStringLiteral("Sekunden"));
        if (!held.host().isEmpty())
            explanation += QStringLiteral(" (Rechner „%1“)").arg(QString::fromUtf8(held.host()));
        throw saveFailed(*this, held.what(),
                         explanation + QStringLiteral(". Bleibt sie, kann die Lehrkraft sie löschen"));
    } catch (const FileRefused &refused) {
        throw saveFailed(*this, refused.what(),
                         refused.explanation().isEmpty() ? owners.saveRefusal(refused.systemError())
                                                         : refused.explanation());
    } catch (const std::bad_alloc &) {
        throw saveFailed(*this, OutOfMemory);
    } catch (const std::exception &error) {
        // No thread to wait for the lock, say: the player reads the write
        // error, not the system's English text.
        throw saveFailed(*this, error.what());
    }
}

TableChanges::TableChanges(const QStringList &lines)
{
    shown_.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        shown_.push_back({line, -1});
}

void TableChanges::enter(qint32 score, const QString &line, qsizetype at)
{
    const int entry = entries_++;
    changes_.push_back({Kind::Entry, score, line, entry, {}, {}});
    shown_.insert(shown_.begin() + std::ptrdiff_t(std::clamp<qsizetype>(at, 0, qsizetype(shown_.size()))),
                  Shown{line, entry});
}

void TableChanges::rename(QStringView name)
{
    const auto entry = std::find_if(changes_.rbegin(), changes_.rend(),
                                    [](const Change &change) { return change.kind == Kind::Entry; });
    if (entry != changes_.rend())
        entry->line = withName(entry->line, name);
}

void TableChanges::clear(bool keepBest)
{
    Change clearing{Kind::Clear, 0, {}, -1, {}, {}};
    const std::size_t kept = keepBest && !shown_.empty() ? 1 : 0;
    for (std::size_t i = kept; i < shown_.size(); ++i) {
        if (shown_[i].entry >= 0)
            clearing.clearedEntries.push_back(shown_[i].entry);
        else
            clearing.clearedLines.append(shown_[i].line);
    }
    shown_.resize(kept);
    changes_.push_back(std::move(clearing));
}

std::array<std::optional<QString>, ScoreFile::Ranks> TableChanges::appliedTo(const ScoreFile::Table &table) const
{
    struct Rank {
        qint32 score;
        QString line;  // as the list shows it
        QString value; // as stored
        int storedAt; // the rank's index in the file, or -1 for an entry of the window's
        int entry;    // the window's entry, or -1
    };
    std::vector<Rank> ranks;
    for (int r = 0; r < ScoreFile::Ranks; ++r)
        ranks.push_back({table.scores[r], table.lines[r], table.stored[r], r, -1});
    for (const Change &change : changes_) {
        switch (change.kind) {
        case Kind::Clear: {
            // Each line that the window took off takes off one rank that reads
            // as it; a rank that reads as none of them was saved by another
            // copy after the window loaded its table, and stays.
            QStringList cleared = change.clearedLines;
            std::erase_if(ranks, [&](const Rank &rank) {
                if (rank.entry >= 0)
                    return std::find(change.clearedEntries.begin(), change.clearedEntries.end(), rank.entry)
                           != change.clearedEntries.end();
                return cleared.removeOne(rank.line);
            });
            break;
        }
        case Kind::Entry:
            for (int r = 0; r < ScoreFile::Ranks; ++r) {
                const qint32 score = std::size_t(r) < ranks.size() ? ranks[std::size_t(r)].score : 0;
                if (ranks.empty() || score <= change.score) {
                    const std::size_t at = std::min(std::size_t(r), ranks.size());
                    ranks.insert(ranks.begin() + std::ptrdiff_t(at),
                                 Rank{change.score, change.line, change.line, -1, change.entry});
                    break;
                }
            }
            if (ranks.size() > std::size_t(ScoreFile::Ranks))
                ranks.resize(ScoreFile::Ranks);
            break;
        }
    }
    std::array<std::optional<QString>, ScoreFile::Ranks> values;
    for (int r = 0; r < ScoreFile::Ranks; ++r) {
        if (std::size_t(r) >= ranks.size())
            values[r] = QString();
        else if (const Rank &rank = ranks[std::size_t(r)]; rank.storedAt < 0)
            values[r] = rank.value;
        else if (rank.storedAt != r)
            // A rank that moved goes to the file as the list shows it, as a
            // save of the whole list would write it (an empty rank as blank,
            // 0000, TAB), unless that line would not read back as itself, or
            // the stored value was no score line at all ("17", a word): then
            // its stored text goes back as it was.
            values[r] = readsBackAsItself(rank.line) && (rank.value.isEmpty() || rank.value.contains(u'\t'))
                            ? rank.line
                            : readingAsItself(rank.value);
        else if (!table.hasSection)
            // A table new to the file is written whole, as the list shows it.
            values[r] = rank.line;
    }
    return values;
}

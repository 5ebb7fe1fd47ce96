// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The score file: one INI file, shared with other programs, with a section per
// score table whose keys "1" to "20" hold the score lines of the ranks.

#include "scorefile/nativepath.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IniContent;
class IniText;
class PreparedLock;
class TableChanges;

// The text of one rank: one blank, the score left-padded with "0" to at least
// four characters ("0012", "00-5", "12345"), one TAB, and `rest` (the date, a
// TAB and the name).
QString scoreLine(qint32 score, QStringView rest);

// `line` with its name replaced by `name`: everything after the line's last
// TAB is cut off, so the score and the date stay.
QString withName(QString line, QStringView name);

class ScoreFile {
public:
    static constexpr int Ranks = 20;

    // A save waits this long at most for others that are saving: longer than
    // a silent holder keeps its lock, so that a copy that hung while saving
    // costs the others one wait, not their saves.
    static constexpr std::chrono::milliseconds DefaultLockWait{12000};
    static constexpr std::chrono::milliseconds DefaultStaleAfter{10000};

    // The file "zurmspiele.ini" in `directory`. A save waits at most
    // `lockWait` for another process that is saving, and breaks the lock of
    // one that has been silent for `staleAfter`.
    explicit ScoreFile(const QString &directory, std::chrono::milliseconds lockWait = DefaultLockWait,
                       std::chrono::milliseconds staleAfter = DefaultStaleAfter);
    // The same with the directory as the file system takes it (on POSIX
    // systems bytes, which need not be valid text).
    explicit ScoreFile(const NativePath &directory, std::chrono::milliseconds lockWait = DefaultLockWait,
                       std::chrono::milliseconds staleAfter = DefaultStaleAfter);
    ScoreFile(const ScoreFile &) = delete;
    ScoreFile &operator=(const ScoreFile &) = delete;
    // Clears away what the last save left of its lock, and a lock made ready
    // for a save that did not come.
    ~ScoreFile();

    // The path as text, for messages.
    const QString &path() const { return path_; }
    // "In <path> kann nicht geschrieben werden": every failed save says so.
    QString writeErrorText() const;

    struct Table {
        std::array<qint32, Ranks> scores{}; // rank 1 first
        QStringList lines;                  // always one per rank
        QStringList stored;                 // each rank's value as read from the file
        // The first stored score that is not an integer, as stored. Its rank
        // reads as score 0 and keeps its stored text as its line, so that a
        // save writes it back as it was.
        std::optional<QString> badScore;
        // The message when the file is there but could not be read (an error
        // of the disk, too little memory, too many open files), or is not ours
        // to read: the table then reads as empty ranks and must not be saved
        // over the file.
        std::optional<QString> readError;
        // Whether the file holds the table's section at all.
        bool hasSection = false;
    };

    // The table named `tableName`. A missing file, section or key reads as
    // empty ranks, and so does a file that is not ours to read (a link, a pipe,
    // a directory, another user's file, or one too large to be a score file);
    // then, as when the file could not be read, `readError` says so, and
    // saving into it fails with the write error.
    Table read(const QString &tableName) const;
    static Table readFrom(const IniText &ini, const QString &tableName);

    // Writes `lines` as the ranks of `tableName`, a rank without a line as an
    // empty value; lines after the 20th are not written. The whole table is
    // written at once or not at all, and nothing else in the file changes.
    // Throws AppError "In <path> kann nicht geschrieben werden".
    void write(const QString &tableName, const QStringList &lines) const;

    // Does `changes` again to the table `tableName` as the file holds it now,
    // under the lock, and writes the ranks that this changes; without changes
    // nothing is written. Throws AppError as Write does.
    void save(const QString &tableName, const TableChanges &changes) const;

    // Makes the lock ready for a save to come, while a list with a new entry
    // stands open: over a file server every file made is a round trip, and
    // "Schließen" then pays only for the lock's rename into place. Also
    // clears away what the last save left of its lock. Says nothing when it
    // cannot: the save then makes the lock itself, or says why it cannot.
    void prepareSave() const;

private:
    // Under the lock: reads the file as it is now and writes what `change`
    // makes of it, if anything.
    void update(const std::function<std::optional<IniContent>(const IniText &)> &change) const;

    NativePath directory_; // ends with a separator, or is empty for the working directory
    NativePath nativePath_;
    QString path_;
    std::chrono::milliseconds lockWait_;
    std::chrono::milliseconds staleAfter_;
    // Whether a save looked for what killed games left behind.
    mutable bool leftoversSought_ = false;
    // The lock made ready for the next save, and what the last save left of
    // its lock, cleared away when a list prepares the next save.
    mutable std::unique_ptr<PreparedLock> preparedLock_;
    mutable std::optional<NativePath> releasedLock_;
};

// What one window did to its table since loading it, kept so that its save can
// do the same to the table as the file holds it then. Another running copy may
// have saved the same table in the meantime (or while a list opened with
// "Bestenliste" stood open), and writing the window's own view would wipe what
// that copy saved. So a save replays the window's changes, in their order, on
// the table as it stands in the file under the lock:
// - an entry goes above the first rank whose score is not higher, as it does
//   on show; ranks past the end of a cleared list count as empty (score 0);
//   into a table without ranks left it goes first, and a table of 20 higher
//   scores does not take it; whatever is pushed past rank 20 drops out;
// - the name put on the window's entry goes on that entry wherever it now
//   stands, as long as it is in the table;
// - a clearing removes what the window had on show when it was cleared (every
//   line, or every line but the first): the window's own entries, and the
//   ranks that read as those lines; what another copy saved since the window
//   loaded its table, which the window never showed, stays;
// - a rank that only moved is written as the list shows it, unless that line
//   would not read back as itself: then it keeps its stored text ("-5" stays
//   "-5", where the list shows "00-5", and a value without a TAB stays as it
//   was); a rank that neither moved nor changed is not written at all, unless
//   the table's section is not in the file yet: then it is written whole;
// - a window that changed nothing writes nothing.
class TableChanges {
public:
    TableChanges() = default;
    // The changes of a window that shows `lines`, the table as it loaded it.
    explicit TableChanges(const QStringList &lines);

    // A new entry of `score`, its line as it was put on show at list position
    // `at` (at the end when past it).
    void enter(qint32 score, const QString &line, qsizetype at);
    // The player's name put on the latest entry; nothing without one.
    void rename(QStringView name);
    // A clearing of every line on show, or of every line but the first.
    void clear(bool keepBest);
    bool isEmpty() const { return changes_.empty(); }

    // The value of each rank after the changes, done on `table` as read; no
    // value for a rank whose stored value stays as it is.
    std::array<std::optional<QString>, ScoreFile::Ranks> appliedTo(const ScoreFile::Table &table) const;

private:
    enum class Kind { Entry, Clear };
    struct Change {
        Kind kind;
        qint32 score = 0;
        QString line;  // an entry's line
        int entry = -1; // an entry's number
        // What a clearing took off the list: lines read from the file, and
        // the window's own entries by number.
        QStringList clearedLines;
        std::vector<int> clearedEntries;
    };
    // A line on show: one read from the file (entry -1), or the window's own
    // entry of that number.
    struct Shown {
        QString line;
        int entry = -1;
    };
    std::vector<Change> changes_;
    std::vector<Shown> shown_;
    int entries_ = 0;
};

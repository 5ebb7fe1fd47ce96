// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The score file: one INI file, shared with other programs, with a section per
// score table whose keys "1" to "20" hold the score lines of the ranks.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <chrono>
#include <optional>

class IniText;

// The text of one rank: one blank, the score left-padded with "0" to at least
// four characters ("0012", "00-5", "12345"), one TAB, and `rest` (the date, a
// TAB and the name).
QString ScoreLine(qint32 score, QStringView rest);

class ScoreFile {
public:
    static constexpr int Ranks = 20;

    // The file "zurmspiele.ini" in `directory`. A save waits at most
    // `lockWait` for another process that is saving.
    explicit ScoreFile(const QString &directory,
                       std::chrono::milliseconds lockWait = std::chrono::seconds(5));
    // The same with the directory as the file system's bytes, which need not
    // be valid text.
    explicit ScoreFile(const QByteArray &directory,
                       std::chrono::milliseconds lockWait = std::chrono::seconds(5));

    // The path as text, for messages.
    const QString &Path() const { return path_; }
    // "In <path> kann nicht geschrieben werden": every failed save says so.
    QString WriteErrorText() const;

    struct Table {
        std::array<qint32, Ranks> scores{}; // rank 1 first
        QStringList lines;                  // always one per rank
        // The first stored score that is not an integer, as stored. Its rank
        // reads as score 0 and keeps its stored text as its line, so that a
        // save writes it back as it was.
        std::optional<QString> badScore;
        // The message when the file is there but could not be read (an error
        // of the disk, too little memory, too many open files): the table then
        // reads as empty ranks and must not be saved over the file.
        std::optional<QString> readError;
    };

    // The table named `tableName`. A missing file, section or key reads as
    // empty ranks, and so does a file that is not ours to read (a link, a pipe,
    // a directory, another user's file, or one too large to be a score file):
    // saving into it then fails with the write error.
    Table Read(const QString &tableName) const;
    static Table ReadFrom(const IniText &ini, const QString &tableName);

    // Writes `lines` as the ranks of `tableName`, a rank without a line as an
    // empty value; lines after the 20th are not written. The whole table is
    // written at once or not at all, and nothing else in the file changes.
    // Throws AppError "In <path> kann nicht geschrieben werden".
    void Write(const QString &tableName, const QStringList &lines) const;

private:
    QByteArray nativePath_;
    QString path_;
    std::chrono::milliseconds lockWait_;
};

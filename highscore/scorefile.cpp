// SPDX-License-Identifier: GPL-3.0-or-later
#include "highscore/scorefile.h"

#include "highscore/apperror.h"
#include "highscore/inifile.h"
#include "highscore/integertext.h"
#include "highscore/ownfile.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <iterator>
#include <fcntl.h>
#include <new>

namespace {

// A score file is a few kilobytes, and even 100,000 tables of 20 ranks take
// about 70 MiB; a file larger than any score file can become is not read
// whole into memory but refused.
constexpr qsizetype MaxFileSize = qsizetype(128) << 20;

const QStringList &RankKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (int rank = 1; rank <= ScoreFile::Ranks; ++rank)
            list.append(QString::number(rank));
        return list;
    }();
    return keys;
}

const IniKeys &EncodedRankKeys()
{
    static const IniKeys keys(RankKeys());
    return keys;
}

} // namespace

QString ScoreLine(qint32 score, QStringView rest)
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

ScoreFile::ScoreFile(const QString &directory, std::chrono::milliseconds lockWait)
    : ScoreFile(QFile::encodeName(directory), lockWait)
{
}

ScoreFile::ScoreFile(const QByteArray &directory, std::chrono::milliseconds lockWait)
    : nativePath_(directory.isEmpty() || directory.endsWith('/') ? directory : directory + '/'),
      lockWait_(lockWait)
{
    nativePath_ += "zurmspiele.ini";
    path_ = QFile::decodeName(nativePath_);
}

QString ScoreFile::WriteErrorText() const
{
    return QStringLiteral("In %1 kann nicht geschrieben werden").arg(path_);
}

ScoreFile::Table ScoreFile::ReadFrom(const IniText &ini, const QString &tableName)
{
    const QStringList values = ini.Values(tableName, EncodedRankKeys());
    Table table;
    table.lines.reserve(Ranks);
    for (int r = 0; r < Ranks; ++r) {
        const QString &value = values[r];
        const qsizetype tab = value.indexOf(u'\t');
        if (tab < 0) {
            table.lines.append(ScoreLine(0, {}));
            continue;
        }
        const QStringView scoreText = QStringView(value).first(tab);
        if (const auto score = TextToInteger(scoreText)) {
            table.scores[r] = *score;
            table.lines.append(ScoreLine(*score, QStringView(value).sliced(tab + 1)));
        } else {
            if (!table.badScore)
                table.badScore = scoreText.toString();
            table.lines.append(u' ' + value);
        }
    }
    return table;
}

ScoreFile::Table ScoreFile::Read(const QString &tableName) const
{
    bool failed = false;
    try {
        const auto file = OpenOwnFile(nativePath_, O_RDONLY);
        if (file)
            return ReadFrom(IniText(ReadWhole(file->handle, MaxFileSize)), tableName);
    } catch (const FileRefused &refused) {
        // A thing that is not ours to read gives an empty table, and a save
        // will say that it cannot write there; a file that failed to read is
        // another matter, since its ranks may all be stored.
        failed = refused.SystemError() != 0;
    } catch (const std::bad_alloc &) {
        failed = true;
    }
    Table table = ReadFrom(IniText(), tableName);
    if (failed)
        table.readError = QStringLiteral("%1 kann nicht gelesen werden").arg(path_);
    return table;
}

void ScoreFile::Write(const QString &tableName, const QStringList &lines) const
{
    const QByteArray &path = nativePath_;
    try {
        // Under the lock the file is read as it is now, so a table that another
        // running copy saved since our window opened is kept.
        const FileLock lock(path + ".lock", lockWait_);
        const auto file = OpenOwnFile(path, O_RDONLY);
        const IniText ini(file ? ReadWhole(file->handle, MaxFileSize) : QByteArray());
        if (!ini.Writable())
            throw FileRefused("text that would not be written back unchanged");
        QStringList values;
        for (int r = 0; r < Ranks; ++r)
            values.append(r < lines.size() ? lines[r] : QString());
        if (const auto content = ini.WithValues(tableName, RankKeys(), values))
            ReplaceFile(path, content->Pieces(), file ? file->permissions : 0600);
    } catch (const FileRefused &) {
        throw AppError(WriteErrorText());
    } catch (const std::bad_alloc &) {
        throw AppError(WriteErrorText());
    }
}

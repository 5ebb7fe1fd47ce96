// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a score file, a table name and what two windows on that table do
// (entries, names put on them, clearings), and checks the saves: window B
// loads, changes and saves; window A, which loaded before B saved, changes and
// saves after it. What must hold for any file:
// - every key of the other sections, and the table's own other keys, read as
//   before;
// - after each save the table reads exactly as a window shows it that loaded
//   the file as it was just before that save and did the same: for B the file
//   it loaded, for A the file as B left it;
// - saving the same window a second time changes nothing.
#include "fakescoretableview.h"
#include "highscore/bestliste.h"
#include "highscore/scoretable.h"
#include "scorefile/apperror.h"
#include "scorefile/inifile.h"
#include "scorefile/scorefile.h"
#include "scorefile/windows1252.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

struct Step {
    enum class Kind { Enter, Name, ClearAll, KeepBest } kind;
    // Enter: the score of `rank` as loaded, plus `offset`; or `score` itself.
    bool fromRank = false;
    int rank = 0;
    int offset = 0;
    qint32 score = 0;
    QString name;
};

// A name as the name field can hold it: no control characters, and not empty
// nor with white space at its ends, which a stored line loses on reading back.
QString drawName(FuzzedDataProvider &in)
{
    QString name;
    for (const QChar c : decodeWindows1252(QByteArray::fromStdString(in.ConsumeRandomLengthString(12)))) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            name += c;
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("N") : name;
}

std::vector<Step> drawSteps(FuzzedDataProvider &in)
{
    std::vector<Step> steps(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (Step &step : steps) {
        step.kind = static_cast<Step::Kind>(in.ConsumeIntegralInRange(0, 3));
        step.fromRank = in.ConsumeBool();
        step.rank = in.ConsumeIntegralInRange(1, ScoreFile::Ranks);
        step.offset = in.ConsumeIntegralInRange(-1, 1);
        step.score = in.ConsumeIntegral<qint32>();
        step.name = drawName(in);
    }
    return steps;
}

// Fixes the entered scores from the table as `table` loaded it, so that
// another window can do the very same.
void fixScores(std::vector<Step> &steps, const ScoreTable &table)
{
    for (Step &step : steps) {
        if (step.fromRank) {
            const qint64 score = qint64(table.score(step.rank)) + step.offset;
            step.score = qint32(std::clamp<qint64>(score, std::numeric_limits<qint32>::min(),
                                                   std::numeric_limits<qint32>::max()));
        }
    }
}

void perform(ScoreTable &table, FakeScoreTableView &view, const std::vector<Step> &steps)
{
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Kind::Enter:
            table.enterScore(step.score, step.name);
            break;
        case Step::Kind::Name:
            view.typedName = step.name;
            table.AdoptName();
            break;
        case Step::Kind::ClearAll:
        case Step::Kind::KeepBest:
            view.bestOnlyChecked = step.kind == Step::Kind::KeepBest;
            table.clear();
            break;
        }
    }
}

struct Window {
    FakeScoreTableView view;
    ScoreTable table;

    Window(ScoreFile &file, const QString &tableName)
        : table(view, file, [] { return QStringLiteral("19.06.2005"); })
    {
        try {
            table.load(tableName);
        } catch (const AppError &) {
            // A stored score that is no integer: the table is on show all the same.
        }
    }
};

// What a window shows of the table as ranks: its first 20 lines, and the
// line of an empty rank for each rank past its end.
QStringList shownRanks(const FakeScoreTableView &view)
{
    QStringList ranks = view.lines.first(std::min<qsizetype>(view.lines.size(), ScoreFile::Ranks));
    while (ranks.size() < ScoreFile::Ranks)
        ranks.append(scoreLine(0, {}));
    return ranks;
}

void checkTableReadsAsShown(const QByteArray &fileBytes, const QString &tableName, const FakeScoreTableView &shown)
{
    const QStringList expected = shownRanks(shown);
    const ScoreFile::Table saved = ScoreFile::readFrom(IniText(fileBytes), tableName);
    for (int r = 0; r < ScoreFile::Ranks; ++r) {
        // A NUL cannot be stored: it is written as a blank.
        if (!expected[r].contains(QChar(u'\0')))
            check(saved.lines[r] == expected[r]);
    }
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every key that these look-ups find outside the table's 20 ranks.
QList<QStringList> otherKeys(const QByteArray &fileBytes, const QString &tableName)
{
    const IniText ini(fileBytes);
    const QStringList keys{QStringLiteral("1"), QStringLiteral("20"), QStringLiteral("x"), QStringLiteral("21"),
                           QStringLiteral("01")};
    QList<QStringList> values;
    for (const QString &section : {QStringLiteral("A"), QStringLiteral("Zalvento 1/20 Division")}) {
        if (section.compare(tableName.trimmed(), Qt::CaseInsensitive) != 0)
            values.append(ini.values(section, keys));
    }
    values.append(ini.values(tableName, keys.sliced(2)));
    return values;
}

// Saves the window's table; false when the save was refused, which only a
// file that would not come back byte for byte may be, and then whole.
bool saved(ScoreTable &table, const QString &tableName, const QString &path, const QByteArray &original)
{
    try {
        table.saveAndClose(tableName);
        return true;
    } catch (const AppError &) {
        check(!IniText(original).writable() && readAll(path) == original);
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The file goes through the real saving, lock and all; in memory where
    // there is a file system for that, as flushing to a disk would be slow.
    static const auto dir = QDir(QStringLiteral("/dev/shm")).exists()
                                ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zalvento-fuzz-XXXXXX"))
                                : std::make_unique<QTemporaryDir>();
    static ScoreFile file(dir->path());
    // Refused saves are expected here; their logged reasons would only slow
    // the runs down.
    [[maybe_unused]] static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("zalvento.scorefile.warning=false"));
        return true;
    }();

    FuzzedDataProvider in(data, size);
    // A window on no named table shows "Zalvento".
    const QString tableName = ScoreTable::tableNameOrDefault(
        in.ConsumeBool() ? QStringLiteral("Zalvento 1/20 Addition")
                         : decodeWindows1252(QByteArray::fromStdString(in.ConsumeRandomLengthString(24))));
    std::vector<Step> stepsOfB = drawSteps(in);
    std::vector<Step> stepsOfA = drawSteps(in);
    const QByteArray original = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());
    QFile::remove(file.path());
    if (!original.isEmpty()) {
        QFile out(file.path());
        check(out.open(QIODevice::WriteOnly) && out.write(original) == original.size());
    }

    Window a(file, tableName);
    const QList<QStringList> othersBefore = otherKeys(original, tableName);
    fixScores(stepsOfA, a.table);
    Window b(file, tableName);
    fixScores(stepsOfB, b.table);
    perform(b.table, b.view, stepsOfB);
    if (!saved(b.table, tableName, file.path(), original))
        return 0;
    const QByteArray savedByB = readAll(file.path());
    checkTableReadsAsShown(savedByB, tableName, b.view);

    Window sameAsA(file, tableName);
    perform(sameAsA.table, sameAsA.view, stepsOfA);
    perform(a.table, a.view, stepsOfA);
    if (!saved(a.table, tableName, file.path(), original))
        return 0;
    const QByteArray savedByA = readAll(file.path());
    // A clearing takes off only what its window showed: A never showed what B
    // saved, so after a clearing A's table is the fresh window's only where B
    // saved nothing that A's clearing would have met.
    const bool aClears = std::any_of(stepsOfA.begin(), stepsOfA.end(), [](const Step &step) {
        return step.kind == Step::Kind::ClearAll || step.kind == Step::Kind::KeepBest;
    });
    if (!aClears)
        checkTableReadsAsShown(savedByA, tableName, sameAsA.view);
    check(otherKeys(savedByA, tableName) == othersBefore);

    a.table.saveAndClose(tableName);
    check(readAll(file.path()) == savedByA);
    return 0;
}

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
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// The high-score window as a plain list; every clearing is answered "Ja".
class ListView : public ScoreTableView {
public:
    QStringList lines;
    QString nameText;
    bool bestOnly = false;

    int LineCount() const override { return int(lines.size()); }
    QString Line(int index) const override { return lines.at(index); }
    void InsertLine(int index, const QString &line) override { lines.insert(index, line); }
    void RemoveLine(int index) override { lines.removeAt(index); }
    void ClearLines() override { lines.clear(); }
    void SelectLine(int) override {}
    void SetHeading(const QString &) override {}
    void SetNameText(const QString &text) override { nameText = text; }
    QString NameText() const override { return nameText; }
    bool BestOnly() const override { return bestOnly; }
    bool ConfirmClear() override { return true; }
    void CloseWindow() override {}
};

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
QString DrawName(FuzzedDataProvider &in)
{
    QString name;
    for (const QChar c : DecodeWindows1252(QByteArray::fromStdString(in.ConsumeRandomLengthString(12)))) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            name += c;
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("N") : name;
}

std::vector<Step> DrawSteps(FuzzedDataProvider &in)
{
    std::vector<Step> steps(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (Step &step : steps) {
        step.kind = static_cast<Step::Kind>(in.ConsumeIntegralInRange(0, 3));
        step.fromRank = in.ConsumeBool();
        step.rank = in.ConsumeIntegralInRange(1, ScoreFile::Ranks);
        step.offset = in.ConsumeIntegralInRange(-1, 1);
        step.score = in.ConsumeIntegral<qint32>();
        step.name = DrawName(in);
    }
    return steps;
}

// Fixes the entered scores from the table as `table` loaded it, so that
// another window can do the very same.
void FixScores(std::vector<Step> &steps, const ScoreTable &table)
{
    for (Step &step : steps) {
        if (step.fromRank) {
            const qint64 score = qint64(table.Score(step.rank)) + step.offset;
            step.score = qint32(std::clamp<qint64>(score, std::numeric_limits<qint32>::min(),
                                                   std::numeric_limits<qint32>::max()));
        }
    }
}

void Do(ScoreTable &table, ListView &view, const std::vector<Step> &steps)
{
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Kind::Enter:
            table.EnterScore(step.score, step.name);
            break;
        case Step::Kind::Name:
            view.nameText = step.name;
            table.AdoptName();
            break;
        case Step::Kind::ClearAll:
        case Step::Kind::KeepBest:
            view.bestOnly = step.kind == Step::Kind::KeepBest;
            table.Clear();
            break;
        }
    }
}

struct Window {
    ListView view;
    ScoreTable table;

    Window(ScoreFile &file, const QString &tableName)
        : table(view, file, [] { return QStringLiteral("19.06.2005"); })
    {
        try {
            table.Load(tableName);
        } catch (const AppError &) {
            // A stored score that is no integer: the table is on show all the same.
        }
    }
};

// What a window shows of the table as ranks: its first 20 lines, and the
// line of an empty rank for each rank past its end.
QStringList ShownRanks(const ListView &view)
{
    QStringList ranks = view.lines.first(std::min<qsizetype>(view.lines.size(), ScoreFile::Ranks));
    while (ranks.size() < ScoreFile::Ranks)
        ranks.append(ScoreLine(0, {}));
    return ranks;
}

void CheckTableReadsAsShown(const QByteArray &fileBytes, const QString &tableName, const ListView &shown)
{
    const QStringList expected = ShownRanks(shown);
    const ScoreFile::Table saved = ScoreFile::ReadFrom(IniText(fileBytes), tableName);
    for (int r = 0; r < ScoreFile::Ranks; ++r) {
        // A NUL cannot be stored: it is written as a blank.
        if (!expected[r].contains(QChar(u'\0')))
            Check(saved.lines[r] == expected[r]);
    }
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every key that these look-ups find outside the table's 20 ranks.
QList<QStringList> OtherKeys(const QByteArray &fileBytes, const QString &tableName)
{
    const IniText ini(fileBytes);
    const QStringList keys{QStringLiteral("1"), QStringLiteral("20"), QStringLiteral("x"), QStringLiteral("21"),
                           QStringLiteral("01")};
    QList<QStringList> values;
    for (const QString &section : {QStringLiteral("A"), QStringLiteral("Zalvento 1/20 Division")}) {
        if (section.compare(tableName.trimmed(), Qt::CaseInsensitive) != 0)
            values.append(ini.Values(section, keys));
    }
    values.append(ini.Values(tableName, keys.sliced(2)));
    return values;
}

// Saves the window's table; false when the save was refused, which only a
// file that would not come back byte for byte may be, and then whole.
bool Saved(ScoreTable &table, const QString &tableName, const QString &path, const QByteArray &original)
{
    try {
        table.SaveAndClose(tableName);
        return true;
    } catch (const AppError &) {
        Check(!IniText(original).Writable() && ReadAll(path) == original);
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
    const QString tableName = ScoreTable::TableNameOrDefault(
        in.ConsumeBool() ? QStringLiteral("Zalvento 1/20 Addition")
                         : DecodeWindows1252(QByteArray::fromStdString(in.ConsumeRandomLengthString(24))));
    std::vector<Step> stepsOfB = DrawSteps(in);
    std::vector<Step> stepsOfA = DrawSteps(in);
    const QByteArray original = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());
    QFile::remove(file.Path());
    if (!original.isEmpty()) {
        QFile out(file.Path());
        Check(out.open(QIODevice::WriteOnly) && out.write(original) == original.size());
    }

    Window a(file, tableName);
    const QList<QStringList> otherKeys = OtherKeys(original, tableName);
    FixScores(stepsOfA, a.table);
    Window b(file, tableName);
    FixScores(stepsOfB, b.table);
    Do(b.table, b.view, stepsOfB);
    if (!Saved(b.table, tableName, file.Path(), original))
        return 0;
    const QByteArray savedByB = ReadAll(file.Path());
    CheckTableReadsAsShown(savedByB, tableName, b.view);

    Window sameAsA(file, tableName);
    Do(sameAsA.table, sameAsA.view, stepsOfA);
    Do(a.table, a.view, stepsOfA);
    if (!Saved(a.table, tableName, file.Path(), original))
        return 0;
    const QByteArray savedByA = ReadAll(file.Path());
    CheckTableReadsAsShown(savedByA, tableName, sameAsA.view);
    Check(OtherKeys(savedByA, tableName) == otherKeys);

    a.table.SaveAndClose(tableName);
    Check(ReadAll(file.Path()) == savedByA);
    return 0;
}

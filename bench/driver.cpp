// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every benchmark and prints one table: for each figure our median, the
// median of its floor measured in the same run, their ratio, the goal, and
// whether it holds.
//
//   zalvento_bench            the full run (a few minutes)
//   zalvento_bench --quick    each benchmark once, for CI: it only shows that
//                             they build and run, and judges nothing
//
// Start-up runs are whole processes, ours and the floors' taken in turns, timed
// from the moment this program starts them to their report of the first frame,
// on the offscreen platform. Answering and the score file run under Google
// Benchmark, whose own medians the table shows.

#include "scorefixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

struct Options {
    bool quick;
    int startupRuns;
    int repetitions;
};

// One figure of the table.
struct Row {
    QString figure;
    double ours = NAN;
    double floor = NAN;
    enum class Kind { Time, Memory } kind = Kind::Time;
    double goal = -1;   // the highest ratio that meets the goal; below 0: shown for reference only
    double atMost = -1; // for a figure without a floor: the highest value that meets the goal
};
using enum Row::Kind;

[[noreturn]] void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString english(int number)
{
    return QLocale(QLocale::English).toString(number);
}

struct Run {
    long long startedNs = 0; // on the clock of the start-up programs' reports
    QByteArray out;
    QList<QByteArray> words; // `out` split at blanks
};

// Runs one of the benchmark programs beside us on the offscreen platform, with
// `tmpDir` as its temporary directory if one is given; fails with what it said
// when it fails.
Run runProgram(const QString &program, const QStringList &arguments, std::chrono::seconds timeout,
               const QString &tmpDir = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    if (!tmpDir.isEmpty())
        environment.insert(u"TMPDIR"_s, tmpDir);
    QProcess process;
    process.setProcessEnvironment(environment);
    Run run;
    // steady_clock is CLOCK_MONOTONIC, the clock of the start-up programs' reports.
    run.startedNs = std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
    process.start(QCoreApplication::applicationDirPath() + u'/' + program, arguments);
    if (!process.waitForFinished(int(std::chrono::milliseconds(timeout).count()))) {
        if (process.error() == QProcess::FailedToStart)
            fail(u"cannot start %1: %2"_s.arg(program, process.errorString()));
        // A program that hangs (a modal box nobody answers) is ended rather
        // than stopping the whole run.
        process.kill();
        process.waitForFinished();
        fail(u"%1 took longer than %2 s"_s.arg(program).arg(timeout.count()));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(program + u" failed:\n"_s + QString::fromLocal8Bit(process.readAllStandardError()));
    run.out = process.readAllStandardOutput();
    run.words = run.out.trimmed().split(' ');
    return run;
}

// Whole-process start-ups, each ending at the first frame, taken in turns: the
// program's start-up path with the score file a player has (50 tables), the
// bare window, the bare window with one line of text, and the program's
// start-up path once more with a score file that also holds 10,000 other
// programs' tables, and the main window's form alone. Each start-up program reports the moment of its first
// frame and its own peak resident memory (VmHWM) up to then.
std::vector<Row> measureStartup(const Options &options)
{
    QTemporaryDir home, crowdedHome;
    if (!home.isValid() || !crowdedHome.isValid())
        fail(u"no temporary directory"_s);
    bench::writeScoreFile(home.path(), bench::sharedScoreFile(40, 10));
    bench::writeScoreFile(crowdedHome.path(), bench::sharedScoreFile(10'000, 10));
    struct Contestant {
        QString program;
        QStringList arguments;
        QString home;
        std::vector<double> ns{}, peakKiB{};
    };
    std::vector<Contestant> contestants{{u"bench_startup"_s, {}, home.path()},
                                        {u"bench_barewindow"_s, {}, home.path()},
                                        {u"bench_barewindow"_s, {u"--text"_s}, home.path()},
                                        {u"bench_startup"_s, {}, crowdedHome.path()},
                                        {u"bench_formwindow"_s, {}, home.path()}};
    const auto once = [](Contestant &c) {
        const Run run = runProgram(c.program, c.arguments, 60s, c.home);
        if (run.words.size() != 3 || run.words[0] != "shown")
            fail(c.program + u" did not report its window: "_s + QString::fromUtf8(run.out));
        c.ns.push_back(double(run.words[1].toLongLong() - run.startedNs));
        c.peakKiB.push_back(run.words[2].toDouble());
    };
    // One unmeasured run of each brings the libraries into the page cache.
    for (Contestant &c : contestants) {
        once(c);
        c.ns.clear();
        c.peakKiB.clear();
    }
    const int runs = options.quick ? 1 : options.startupRuns;
    for (int i = 0; i < runs; ++i) {
        qInfo("start-up: round %d of %d", i + 1, runs);
        // Which goes first changes every round, so none gains from the order.
        for (std::size_t k = 0; k < contestants.size(); ++k)
            once(contestants[(k + std::size_t(i)) % contestants.size()]);
    }
    // The floor of start-up is a window with one line of text: any window with
    // text starts the font system. The window without text is shown for
    // reference, and the crowded score file is judged against our own start-up
    // with the ordinary one.
    const auto ns = [&](std::size_t c) { return median(contestants[c].ns); };
    const auto kiB = [&](std::size_t c) { return median(contestants[c].peakKiB); };
    enum : std::size_t { Ours, Bare, Text, Crowded, Form };
    const QString floorText = u"(floor: window with one line of text)"_s;
    const QString floorBare = u"  the same, floor: bare window without text"_s;
    const QString floorForm = u"  ours, floor: the main window's form alone, without the program"_s;
    const QString formText = u"  the main window's form alone (floor: window with one line of text)"_s;
    const QString floorOurs = u"  the same, score file with 10,000 other tables (floor: ours, 50 tables)"_s;
    return {{u"Start-up: process start to main window shown "_s + floorText, ns(Ours), ns(Text), Time, 1.10},
            {floorBare, ns(Ours), ns(Bare), Time},
            {floorOurs, ns(Crowded), ns(Ours), Time, 1.05},
            {floorForm, ns(Ours), ns(Form), Time},
            {formText, ns(Form), ns(Text), Time},
            {u"Memory: peak resident at start-up "_s + floorText, kiB(Ours), kiB(Text), Memory, 1.10},
            {floorBare, kiB(Ours), kiB(Bare), Memory},
            {floorOurs, kiB(Crowded), kiB(Ours), Memory},
            {floorForm, kiB(Ours), kiB(Form), Memory},
            {formText, kiB(Form), kiB(Text), Memory}};
}

// Answering and the score file under Google Benchmark, which takes the median
// of the repetitions; a quick run has one repetition and so no aggregates, and
// its one run stands in for the median.
std::vector<Row> measureOperations(const Options &options)
{
    QStringList arguments{u"--benchmark_format=json"_s, u"--benchmark_report_aggregates_only=true"_s};
    if (options.quick) {
        arguments << u"--benchmark_min_time=0.001"_s << u"--benchmark_repetitions=1"_s;
    } else {
        // Repetitions interleaved at random, so that a slow spell of the
        // machine falls on ours and the floors alike.
        arguments << u"--benchmark_repetitions=%1"_s.arg(options.repetitions)
                  << u"--benchmark_enable_random_interleaving=true"_s;
    }
    qInfo("answering and score file: Google Benchmark, %d repetition(s)", options.quick ? 1 : options.repetitions);
    const Run run = runProgram(u"bench_operations"_s, arguments, 3600s);
    const QJsonArray benchmarks = QJsonDocument::fromJson(run.out).object().value(u"benchmarks").toArray();
    // The median real time per iteration, in ns, of the benchmark `name`.
    const auto median = [&](const QString &name) {
        for (const QJsonValue &value : benchmarks) {
            const QJsonObject b = value.toObject();
            // Benchmarks timed by the wall clock carry "/real_time" in their name.
            if (b.value(u"run_name").toString() != name + u"/real_time"_s
                || (b.value(u"run_type").toString() != u"iteration" && b.value(u"aggregate_name").toString() != u"median"))
                continue;
            const QString unit = b.value(u"time_unit").toString();
            return b.value(u"real_time").toDouble() * (unit == u"ms" ? 1e6 : unit == u"us" ? 1e3 : unit == u"s" ? 1e9 : 1);
        }
        fail(u"no result for "_s + name);
    };
    std::vector<Row> rows{{u"Answering: one problem (floor: bare line edit)"_s,
                           median(u"Answer/MainWindow/repaint:1"_s), median(u"Answer/BareLineEdit/repaint:1"_s), Time, 2},
                          {u"  the same, key handling alone (no repaint between answers)"_s,
                           median(u"Answer/MainWindow/repaint:0"_s), median(u"Answer/BareLineEdit/repaint:0"_s), Time}};
    struct FileFigure {
        QString operation, benchmark, floor, floorBenchmark;
    };
    for (const FileFigure &f : {FileFigure{u"Load"_s, u"Load"_s, u"read"_s, u"ReadFile"_s},
                                FileFigure{u"Save"_s, u"SaveAndClose"_s, u"durable copy"_s, u"DurableCopy"_s}}) {
        for (const int others : {0, 1'000, 10'000, 100'000}) {
            const auto of = [&](const QString &benchmark) {
                return median(u"ScoreFile/%1/others:%2"_s.arg(benchmark).arg(others));
            };
            rows.push_back({u"Score file: %1, %2 other sections (floor: %3)"_s.arg(f.operation, english(others), f.floor),
                            of(f.benchmark), of(f.floorBenchmark), Time, 2});
        }
    }
    return rows;
}

// The long session's growth of resident memory, which it reports in KiB.
Row measureSession(const Options &options)
{
    qInfo("long session");
    const Run run = runProgram(u"bench_session"_s, options.quick ? QStringList{u"--quick"_s} : QStringList{}, 1800s);
    const QList<QByteArray> &words = run.words;
    if (words.size() != 5 || words[0] != "session")
        fail(u"the session did not report: "_s + QString::fromUtf8(run.out));
    return {u"Long session: resident growth, %1 answers + %2 ticks"_s.arg(english(words[1].toInt()),
                                                                          english(words[2].toInt())),
            words[4].toDouble() - words[3].toDouble(), NAN, Memory, -1, 1024};
}

QString valueText(Row::Kind kind, double value)
{
    if (std::isnan(value))
        return u"-"_s;
    if (kind == Memory)
        return QString::number(value / 1024, 'f', 2) + u" MiB"_s;
    if (value >= 1e6)
        return QString::number(value / 1e6, 'f', value >= 1e8 ? 0 : 1) + u" ms"_s;
    return value >= 1e3 ? QString::number(value / 1e3, 'f', 1) + u" us"_s : QString::number(value, 'f', 0) + u" ns"_s;
}

// A Markdown table, the columns of figures aligned right.
void printTable(const std::vector<Row> &rows, bool quick)
{
    std::vector<QStringList> lines{
        {u"figure"_s, u"ours (median)"_s, u"floor (median)"_s, u"ratio"_s, u"goal"_s, u"holds"_s}};
    for (const Row &row : rows) {
        const double ratio = row.ours / row.floor;
        const bool absolute = row.atMost >= 0;
        const bool holds = absolute ? row.ours <= row.atMost : ratio <= row.goal;
        lines.push_back({row.figure, valueText(row.kind, row.ours), valueText(row.kind, row.floor),
                         absolute ? u"-"_s : QString::number(ratio, 'f', 2),
                         absolute       ? u"at most "_s + valueText(row.kind, row.atMost)
                         : row.goal < 0 ? u"(reference)"_s
                                        : u"ratio at most "_s + QString::number(row.goal, 'f', 2),
                         !absolute && row.goal < 0 ? u"-"_s : quick ? u"(quick)"_s : holds ? u"yes"_s : u"no"_s});
    }
    QStringList rule;
    for (qsizetype c = 0; c < lines[0].size(); ++c) {
        const bool right = c >= 1 && c <= 3;
        qsizetype width = 0;
        for (const QStringList &line : lines)
            width = std::max(width, line[c].size());
        for (QStringList &line : lines)
            line[c] = right ? line[c].rightJustified(width) : line[c].leftJustified(width);
        rule << QString(width + 1, u'-') + (right ? u':' : u'-');
    }
    lines.insert(lines.begin() + 1, rule);
    for (std::size_t i = 0; i < lines.size(); ++i)
        std::printf(i == 1 ? "|%s|\n" : "| %s |\n", qUtf8Printable(lines[i].join(i == 1 ? u"|"_s : u" | "_s)));
}

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    const QCommandLineOption quick(u"quick"_s, u"Each benchmark once; judges nothing."_s),
        runs(u"runs"_s, u"Rounds of start-ups (20)."_s, u"N"_s, u"20"_s),
        repetitions(u"repetitions"_s, u"Repetitions of the other benchmarks (5)."_s, u"N"_s, u"5"_s);
    parser.addOptions({quick, runs, repetitions});
    parser.addHelpOption();
    parser.process(app);
    return {parser.isSet(quick), std::max(1, parser.value(runs).toInt()), std::max(1, parser.value(repetitions).toInt())};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app);
    try {
        std::vector<Row> rows = measureStartup(options);
        for (const Row &row : measureOperations(options))
            rows.push_back(row);
        rows.push_back(measureSession(options));
        if (options.quick)
            std::printf("\nQuick run: every benchmark once; the figures are not judged.\n\n");
        else
            std::printf("\nStart-up: %d rounds of whole-process runs, taken in turns; other figures: %d interleaved "
                        "repetitions each.\n\n",
                        options.startupRuns, options.repetitions);
        printTable(rows, options.quick);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zalvento_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}

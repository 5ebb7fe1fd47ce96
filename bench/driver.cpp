// SPDX-License-Identifier: GPL-3.0-or-later
// Runs every benchmark and prints one table: for each figure our median, the
// median of its floor measured in the same run, their ratio, the goal, and
// whether it holds.
//
//   zalvento_bench            the full run (a few minutes)
//   zalvento_bench --quick    each benchmark once, for CI: it only shows that
//                             they build and run, and judges nothing
//
// Start-up runs are whole processes, ours and the bare window's alternated,
// timed from the moment this program starts them to the report of the first
// frame, on the offscreen platform.

#include "scorefixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Options {
    bool quick = false;
    int startupRuns = 20;
    int repetitions = 5;
};

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Run {
    long long startedNs = 0;
    QByteArray out;
};

// Runs `program` with `arguments` and `environment` added to ours, its output
// going to files in `workDir`; throws when it fails, with what it said.
Run RunProgram(const QString &program, const QStringList &arguments,
               const std::map<QByteArray, QByteArray> &environment, const QString &workDir,
               std::chrono::seconds timeout)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    const std::size_t argumentCount = storage.size();
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        if (!environment.contains(entry.left(entry.indexOf('='))))
            storage.push_back(entry);
    }
    for (const auto &[name, value] : environment)
        storage.push_back(name + '=' + value);
    std::vector<char *> argv;
    std::vector<char *> envp;
    for (std::size_t i = 0; i < storage.size(); ++i)
        (i < argumentCount ? argv : envp).push_back(storage[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const QByteArray outPath = QFile::encodeName(workDir + QStringLiteral("/out"));
    const QByteArray errPath = QFile::encodeName(workDir + QStringLiteral("/err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Run run;
    pid_t pid = 0;
    run.startedNs = MonotonicNs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program.toStdString() + ": " + std::strerror(spawned));

    // Polled rather than waited for, so that a program that hangs (a modal
    // box nobody answers) is ended instead of stopping the whole run.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            throw std::runtime_error(program.toStdString() + " took longer than "
                                     + std::to_string(timeout.count()) + " s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QFile out(QFile::decodeName(outPath));
    if (out.open(QIODevice::ReadOnly))
        run.out = out.readAll();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile err(QFile::decodeName(errPath));
        const QByteArray said = err.open(QIODevice::ReadOnly) ? err.readAll() : QByteArray();
        throw std::runtime_error(program.toStdString() + " failed:\n" + said.toStdString());
    }
    return run;
}

// The figures of the table.
struct Row {
    QString figure;
    double ours = std::nan("");
    double floor = std::nan("");
    enum class Kind { Time, Memory } kind = Kind::Time;
    double goal = 0;          // highest ratio that meets the goal; below 0: shown for reference only
    double absoluteGoal = -1; // for a figure without a floor: the highest value
};

QString TimeText(double ns)
{
    if (std::isnan(ns))
        return QStringLiteral("-");
    if (ns >= 1e6)
        return QString::number(ns / 1e6, 'f', ns >= 1e8 ? 0 : 1) + QStringLiteral(" ms");
    if (ns >= 1e3)
        return QString::number(ns / 1e3, 'f', 1) + QStringLiteral(" us");
    return QString::number(ns, 'f', 0) + QStringLiteral(" ns");
}

QString MemoryText(double kib)
{
    return std::isnan(kib) ? QStringLiteral("-") : QString::number(kib / 1024, 'f', 2) + QStringLiteral(" MiB");
}

void PrintTable(const std::vector<Row> &rows, bool quick)
{
    std::vector<QStringList> cells{{QStringLiteral("figure"), QStringLiteral("ours (median)"),
                                    QStringLiteral("floor (median)"), QStringLiteral("ratio"),
                                    QStringLiteral("goal"), QStringLiteral("holds")}};
    for (const Row &row : rows) {
        const auto text = [&](double v) { return row.kind == Row::Kind::Time ? TimeText(v) : MemoryText(v); };
        QString ratio = QStringLiteral("-");
        QString goal;
        bool holds = false;
        if (row.absoluteGoal >= 0) {
            goal = QStringLiteral("at most ") + text(row.absoluteGoal);
            holds = row.ours <= row.absoluteGoal;
        } else {
            const double r = row.ours / row.floor;
            ratio = QString::number(r, 'f', 2);
            goal = row.goal < 0 ? QStringLiteral("(reference)")
                                : QStringLiteral("ratio at most ") + QString::number(row.goal, 'f', 2);
            holds = r <= row.goal;
        }
        const QString verdict = row.goal < 0 && row.absoluteGoal < 0 ? QStringLiteral("-")
                                : quick                              ? QStringLiteral("(quick)")
                                : holds                              ? QStringLiteral("yes")
                                                                     : QStringLiteral("no");
        cells.push_back({row.figure, text(row.ours), text(row.floor), ratio, goal, verdict});
    }
    std::vector<qsizetype> widths(cells[0].size(), 0);
    for (const QStringList &line : cells)
        for (qsizetype c = 0; c < line.size(); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], line[c].size());
    const auto print = [&](const QStringList &line) {
        QString text = QStringLiteral("|");
        for (qsizetype c = 0; c < line.size(); ++c) {
            const bool number = c >= 1 && c <= 3;
            const auto w = widths[std::size_t(c)];
            text += u' ' + (number ? line[c].rightJustified(w) : line[c].leftJustified(w)) + QStringLiteral(" |");
        }
        std::printf("%s\n", text.toUtf8().constData());
    };
    print(cells[0]);
    QString rule = QStringLiteral("|");
    for (std::size_t c = 0; c < widths.size(); ++c)
        rule += (c >= 1 && c <= 3 ? QString(widths[c] + 1, u'-') + u':' : QString(widths[c] + 2, u'-')) + u'|';
    std::printf("%s\n", rule.toUtf8().constData());
    for (std::size_t i = 1; i < cells.size(); ++i)
        print(cells[i]);
}

void Progress(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// The medians of whole-process start-ups of one program.
struct Startup {
    double ns = 0;
    double peakKiB = 0;
};

struct Contestant {
    const char *program;
    QStringList arguments;
    const QTemporaryDir *home; // the temporary directory, with the score file in it
    std::vector<double> ns, peakKiB;
};

// Whole-process start-ups, each ending at the first frame, taken in turns: the
// program's start-up path with the score file a player has (50 tables), the
// bare window, the bare window with one line of text, and the program's
// start-up path once more with a score file that also holds 10,000 other
// programs' tables.
std::vector<Startup> MeasureStartup(const QString &binDir, const QString &workDir, const Options &options)
{
    QTemporaryDir home, crowdedHome;
    if (!home.isValid() || !crowdedHome.isValid())
        throw std::runtime_error("no temporary directory");
    bench::WriteScoreFile(home.path(), bench::SharedScoreFile(40, 10));
    bench::WriteScoreFile(crowdedHome.path(), bench::SharedScoreFile(10'000, 10));
    std::vector<Contestant> contestants{{"bench_startup", {}, &home, {}, {}},
                                        {"bench_barewindow", {}, &home, {}, {}},
                                        {"bench_barewindow", {QStringLiteral("--text")}, &home, {}, {}},
                                        {"bench_startup", {}, &crowdedHome, {}, {}}};
    const auto once = [&](Contestant &c, bool measured) {
        const std::map<QByteArray, QByteArray> environment{{"QT_QPA_PLATFORM", "offscreen"},
                                                           {"TMPDIR", QFile::encodeName(c.home->path())}};
        const Run run = RunProgram(binDir + u'/' + QLatin1String(c.program), c.arguments, environment, workDir,
                                   std::chrono::seconds(60));
        const QList<QByteArray> words = run.out.trimmed().split(' ');
        if (words.size() != 3 || words[0] != "shown")
            throw std::runtime_error(std::string(c.program) + " did not report its window: " + run.out.toStdString());
        if (measured) {
            c.ns.push_back(double(words[1].toLongLong() - run.startedNs));
            c.peakKiB.push_back(words[2].toDouble());
        }
    };
    // One unmeasured run of each brings the libraries into the page cache.
    for (Contestant &c : contestants)
        once(c, false);
    const int runs = options.quick ? 1 : options.startupRuns;
    for (int i = 0; i < runs; ++i) {
        Progress(QStringLiteral("start-up: round %1 of %2").arg(i + 1).arg(runs));
        // Which goes first changes every round, so none gains from the order.
        for (std::size_t k = 0; k < contestants.size(); ++k)
            once(contestants[(k + std::size_t(i)) % contestants.size()], true);
    }
    std::vector<Startup> medians;
    for (const Contestant &c : contestants)
        medians.push_back({Median(c.ns), Median(c.peakKiB)});
    return medians;
}

// The median real time per iteration, in ns, of each benchmark run by name.
std::map<QString, double> MeasureOperations(const QString &binDir, const QString &workDir, const Options &options)
{
    const QString json = workDir + QStringLiteral("/operations.json");
    QStringList arguments{QStringLiteral("--benchmark_out=") + json, QStringLiteral("--benchmark_out_format=json")};
    if (options.quick) {
        arguments << QStringLiteral("--benchmark_min_time=0.001") << QStringLiteral("--benchmark_repetitions=1");
    } else {
        // Repetitions interleaved at random, so that a slow spell of the
        // machine falls on ours and the floors alike.
        arguments << QStringLiteral("--benchmark_repetitions=%1").arg(options.repetitions)
                  << QStringLiteral("--benchmark_enable_random_interleaving=true");
    }
    Progress(QStringLiteral("answering and score file: Google Benchmark, %1")
                 .arg(options.quick ? QStringLiteral("once each") : QStringLiteral("%1 repetitions").arg(options.repetitions)));
    RunProgram(binDir + QStringLiteral("/bench_operations"), arguments, {{"QT_QPA_PLATFORM", "offscreen"}}, workDir,
               std::chrono::seconds(3600));
    QFile file(json);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no benchmark results in " + json.toStdString());
    const QJsonArray benchmarks = QJsonDocument::fromJson(file.readAll()).object().value(u"benchmarks").toArray();
    std::map<QString, std::vector<double>> times;
    for (const QJsonValue &value : benchmarks) {
        const QJsonObject b = value.toObject();
        if (b.value(u"run_type").toString() != u"iteration")
            continue;
        const QString unit = b.value(u"time_unit").toString();
        const double scale = unit == u"ms" ? 1e6 : unit == u"us" ? 1e3 : unit == u"s" ? 1e9 : 1;
        // Benchmarks timed by the wall clock carry "/real_time" in their name.
        QString name = b.value(u"run_name").toString();
        if (name.endsWith(u"/real_time"))
            name.chop(10);
        times[name].push_back(b.value(u"real_time").toDouble() * scale);
    }
    std::map<QString, double> medians;
    for (const auto &[name, values] : times)
        medians[name] = Median(values);
    return medians;
}

// Resident memory growth of the long session, in KiB.
double MeasureSession(const QString &binDir, const QString &workDir, const Options &options)
{
    Progress(QStringLiteral("long session"));
    const Run run = RunProgram(binDir + QStringLiteral("/bench_session"),
                               options.quick ? QStringList{QStringLiteral("--quick")} : QStringList{},
                               {{"QT_QPA_PLATFORM", "offscreen"}}, workDir, std::chrono::seconds(1800));
    const QList<QByteArray> words = run.out.trimmed().split(' ');
    if (words.size() != 5 || words[0] != "session")
        throw std::runtime_error("the session did not report: " + run.out.toStdString());
    return words[4].toDouble() - words[3].toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--quick")
            options.quick = true;
        else if (argument.startsWith("--runs="))
            options.startupRuns = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith("--repetitions="))
            options.repetitions = std::max(1, argument.mid(14).toInt());
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--runs=N] [--repetitions=N]\n", argv[0]);
            return 2;
        }
    }
    try {
        const QString binDir = QCoreApplication::applicationDirPath();
        QTemporaryDir work;
        if (!work.isValid())
            throw std::runtime_error("no temporary directory");
        const std::vector<Startup> startup = MeasureStartup(binDir, work.path(), options);
        const auto operations = MeasureOperations(binDir, work.path(), options);
        const double growthKiB = MeasureSession(binDir, work.path(), options);

        const auto operation = [&](const QString &name) {
            const auto found = operations.find(name);
            if (found == operations.end())
                throw std::runtime_error("no result for " + name.toStdString());
            return found->second;
        };
        std::vector<Row> rows;
        // The floor of start-up is a window with one line of text: any window
        // with text starts the font system. The window without text is shown
        // for reference, and the crowded score file is judged against our own
        // start-up with the ordinary one.
        const Startup &ours = startup[0], &bare = startup[1], &text = startup[2], &crowded = startup[3];
        rows.push_back({QStringLiteral("Start-up: process start to main window shown (floor: window with one line of text)"),
                        ours.ns, text.ns, Row::Kind::Time, 1.10});
        rows.push_back({QStringLiteral("  the same, floor: bare window without text"), ours.ns, bare.ns,
                        Row::Kind::Time, -1});
        rows.push_back({QStringLiteral("  the same, score file with 10,000 other tables (floor: ours, 50 tables)"),
                        crowded.ns, ours.ns, Row::Kind::Time, 1.05});
        rows.push_back({QStringLiteral("Memory: peak resident at start-up (floor: window with one line of text)"),
                        ours.peakKiB, text.peakKiB, Row::Kind::Memory, 1.10});
        rows.push_back({QStringLiteral("  the same, floor: bare window without text"), ours.peakKiB, bare.peakKiB,
                        Row::Kind::Memory, -1});
        rows.push_back({QStringLiteral("  the same, score file with 10,000 other tables (floor: ours, 50 tables)"),
                        crowded.peakKiB, ours.peakKiB, Row::Kind::Memory, -1});
        rows.push_back({QStringLiteral("Answering: one problem (floor: bare line edit)"),
                        operation(QStringLiteral("Answer/MainWindow/repaint:1")),
                        operation(QStringLiteral("Answer/BareLineEdit/repaint:1")), Row::Kind::Time, 2});
        rows.push_back({QStringLiteral("  the same, key handling alone (no repaint between answers)"),
                        operation(QStringLiteral("Answer/MainWindow/repaint:0")),
                        operation(QStringLiteral("Answer/BareLineEdit/repaint:0")), Row::Kind::Time, -1});
        struct FileFigure {
            const char *operation, *benchmark, *floor, *floorBenchmark;
        };
        for (const FileFigure &f : {FileFigure{"Load", "Load", "read", "ReadFile"},
                                    FileFigure{"Save", "SaveAndClose", "durable copy", "DurableCopy"}}) {
            for (const int others : {0, 1'000, 10'000, 100'000}) {
                const QString suffix = QStringLiteral("/others:%1").arg(others);
                rows.push_back({QStringLiteral("Score file: %1, %2 other sections (floor: %3)")
                                    .arg(QLatin1String(f.operation), QLocale(QLocale::English).toString(others),
                                         QLatin1String(f.floor)),
                                operation(QStringLiteral("ScoreFile/") + QLatin1String(f.benchmark) + suffix),
                                operation(QStringLiteral("ScoreFile/") + QLatin1String(f.floorBenchmark) + suffix),
                                Row::Kind::Time, 2});
            }
        }
        Row session{QStringLiteral("Long session: resident growth, 10,000 answers + 3,600 ticks"), growthKiB,
                    std::nan(""), Row::Kind::Memory};
        session.absoluteGoal = 1024;
        if (options.quick)
            session.figure = QStringLiteral("Long session: resident growth, 1,000 answers + 360 ticks");
        rows.push_back(session);

        std::printf("\n");
        if (options.quick)
            std::printf("Quick run: every benchmark once; the figures are not judged.\n\n");
        else
            std::printf("Start-up: %d rounds of whole-process runs, taken in turns; other figures: %d interleaved "
                        "repetitions each.\n\n",
                        options.startupRuns, options.repetitions);
        PrintTable(rows, options.quick);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zalvento_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Streams data through a pty into the real main window and reports what it costs.
//   rxbench --help
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "AppRoutines.h"
#include "CatFloor.h"
#include "EventProfile.h"
#include "Headless.h"
#include "PtyPeer.h"
#include "RxOptions.h"
#include "RxRun.h"
#include "SelfRun.h"
#include "StreamWriter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

const QStringList kHeader{QStringLiteral("run"), QStringLiteral("pty MB/s"), QStringLiteral("window MB/s"),
                          QStringLiteral("all ok"), QStringLiteral("CPU s/MB"), QStringLiteral("CPU %"),
                          QStringLiteral("stall ms"), QStringLiteral("busy ms"), QStringLiteral("RSS start"),
                          QStringLiteral("RSS end"), QStringLiteral("RSS peak")};
constexpr int kAllOkColumn = 3;

void printTable(const QList<QStringList> &rows)
{
    QList<int> widths;
    for (int c = 0; c < kHeader.size(); ++c) {
        int width = int(kHeader[c].size());
        for (const QStringList &row : rows)
            width = qMax(width, int(row.value(c).size()));
        widths.append(width + 2);
    }
    for (const QStringList &row : QList<QStringList>{kHeader} + rows) {
        QString line;
        for (int c = 0; c < kHeader.size(); ++c)
            line += row.value(c).leftJustified(widths[c]);
        printNow(line.trimmed() + QLatin1Char('\n'));
    }
}

// The middle value of numbers written with the same decimals; the lower middle of an even count.
QString medianText(const QStringList &values)
{
    QVector<double> numbers;
    for (const QString &value : values) {
        bool ok = false;
        numbers.append(value.toDouble(&ok));
        if (!ok)
            return values.constFirst();
    }
    std::sort(numbers.begin(), numbers.end());
    const QString &first = values.constFirst();
    const int dot = int(first.indexOf(QLatin1Char('.')));
    const int decimals = dot < 0 ? 0 : int(first.size()) - dot - 1;
    return QString::number(numbers[(numbers.size() - 1) / 2], 'f', decimals);
}

// One row from the runs of a case: the median of every figure; "all ok" only when every run was.
QStringList medianRow(const QList<QStringList> &runs)
{
    QStringList row{runs.constFirst().value(0)};
    for (int c = 1; c < kHeader.size(); ++c) {
        QStringList values;
        for (const QStringList &run : runs)
            values << run.value(c);
        if (c == kAllOkColumn) {
            const int failed = int(values.count(QStringLiteral("NO")));
            row << (failed ? QStringLiteral("NO (%1 of %2)").arg(failed).arg(values.size()) : values.constFirst());
        } else {
            row << medianText(values);
        }
    }
    return row;
}

// The same row with every run's value, run 1 first: "17.9/18.2/17.5".
QStringList eachRunRow(const QList<QStringList> &runs)
{
    QStringList row{runs.constFirst().value(0)};
    for (int c = 1; c < kHeader.size(); ++c) {
        QStringList values;
        for (const QStringList &run : runs)
            values << run.value(c);
        row << (values.count(values.constFirst()) == values.size() ? values.constFirst()
                                                                   : values.join(QLatin1Char('/')));
    }
    return row;
}

// Every combination, repeat times in turn (so a busy spell on the machine spreads
// over the cases), each in a child process of its own; their reports, then one table.
int runAll(int argc, char *argv[], const RxOptions &options)
{
    QCoreApplication app(argc, argv);
    const QVector<RxCase> cases = options.cases();
    QVector<QList<QStringList>> runsByCase(cases.size());
    int failures = 0;
    for (int pass = 1; pass <= options.repeat; ++pass) {
        for (int i = 0; i < cases.size(); ++i) {
            if (options.repeat > 1)
                printNow(QStringLiteral("run %1 of %2\n").arg(pass).arg(options.repeat));
            QStringList tagged;
            if (!runSelf(QStringList{QStringLiteral("--run")} + cases[i].arguments() + options.sharedArguments(),
                         QStringLiteral("@row\t"), &tagged))
                ++failures;
            for (const QString &row : tagged)
                runsByCase[i].append(row.split(QLatin1Char('\t')));
            printNow(QStringLiteral("\n"));
        }
    }

    QList<QStringList> medians;
    QList<QStringList> eachRun;
    for (const QList<QStringList> &runs : runsByCase) {
        if (runs.isEmpty())
            continue;
        medians.append(medianRow(runs));
        eachRun.append(eachRunRow(runs));
    }
    const QString units = QStringLiteral(
        "MB = 10^6 bytes; CPU % of one core; stall: longest event-loop gap; "
        "busy: most GUI-thread CPU between two 5 ms ticks; RSS in MiB");
    if (options.repeat > 1) {
        printNow(QStringLiteral("summary: median of %1 runs (%2)\n").arg(options.repeat).arg(units));
        printTable(medians);
        printNow(QStringLiteral("\neach run, in order (one value when all were the same)\n"));
        printTable(eachRun);
    } else {
        printNow(QStringLiteral("summary (%1)\n").arg(units));
        printTable(medians);
    }
    return failures == 0 ? 0 : 1;
}

int runOne(int argc, char *argv[], const RxOptions &options)
{
    const RxCase rxCase = options.cases().constFirst();
    if (rxCase.reader == RxCase::Reader::Cat)
        return runCatFloor(options, rxCase);
    // The writer is forked before Qt starts any thread.
    PtyPeer pty;
    if (!pty.isValid()) {
        printNow(QStringLiteral("rxbench: no pty: %1\n").arg(pty.errorString()));
        return 2;
    }
    StreamWriter writer;
    const StreamWriter::Plan plan = options.writerPlan(rxCase, pty.masterFd());
    QString error;
    if (!rxCase.idle() && !writer.start(plan, &error)) {
        printNow(QStringLiteral("rxbench: cannot start the writer: %1\n").arg(error));
        return 2;
    }

    preferOffscreenPlatform();
    ProfilingApplication app(argc, argv);
    RxRun run(options, rxCase, pty.slavePath(), &writer, &app);
    if (!run.setUp(&error)) {
        printNow(QStringLiteral("rxbench: %1\n").arg(error));
        return 2;
    }
    QObject::connect(&run, &RxRun::finished, &app, &QCoreApplication::exit);
    run.begin();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program itself does, so the window measured stamps its chunks at the same cost.
    pinLocalTimeZone();
    std::optional<RxOptions> options;
    QString error;
    {
        // Only for the parser's help and messages; gone again before the writer is forked.
        QCoreApplication parsing(argc, argv);
        options = RxOptions::fromArguments(QCoreApplication::arguments(), &error);
    }
    if (!options) {
        std::fprintf(stderr, "rxbench: %s\n", qPrintable(error));
        return 1;
    }
    return options->singleRun ? runOne(argc, argv, *options) : runAll(argc, argv, *options);
}

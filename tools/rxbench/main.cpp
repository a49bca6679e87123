// Streams data through a pty into the real main window and reports what it costs.
//   rxbench --help
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "EventProfile.h"
#include "PtyPeer.h"
#include "RxOptions.h"
#include "RxRun.h"
#include "SelfRun.h"
#include "StreamWriter.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QString padded(const QString &text, int width)
{
    return text.leftJustified(width);
}

// Every combination in a child process of its own; their reports, then one table.
int runAll(int argc, char *argv[], const RxOptions &options)
{
    QCoreApplication app(argc, argv);
    QList<QStringList> rows;
    int failures = 0;
    for (const RxCase &rxCase : options.cases()) {
        QStringList tagged;
        // A failed run only raises the count: the loop goes on, and whatever rows it left in
        // tagged still reach the table.
        if (!runSelf(QStringList{QStringLiteral("--run")} + rxCase.arguments() + options.sharedArguments(),
                     QStringLiteral("@row\t"), &tagged))
            ++failures;
        for (const QString &row : tagged)
            rows.append(row.split(QLatin1Char('\t')));
        printNow(QStringLiteral("\n"));
    }

    const QStringList header{QStringLiteral("run"), QStringLiteral("pty MB/s"), QStringLiteral("window MB/s"),
                             QStringLiteral("all ok"), QStringLiteral("CPU s/MB"), QStringLiteral("CPU %"),
                             QStringLiteral("stall ms"), QStringLiteral("busy ms"), QStringLiteral("RSS start"), QStringLiteral("RSS end"),
                             QStringLiteral("RSS peak")};
    QList<int> widths;
    for (int c = 0; c < header.size(); ++c) {
        int width = int(header[c].size());
        // value() yields an empty string past the end of a row, so a row with too few cells prints
        // blanks instead of failing an index check.
        for (const QStringList &row : rows)
            width = qMax(width, int(row.value(c).size()));
        // The two extra characters separate the columns: "stall ms" has 8, so with no longer cell
        // below it the column is 10 wide.
        widths.append(width + 2);
    }
    printNow(QStringLiteral("summary (MB = 10^6 bytes; CPU % of one core; stall: longest event-loop gap; "
                         "busy: most GUI-thread CPU between two 5 ms ticks; RSS in MiB)\n"));
    // The header goes through the same loop as the data, which keeps it aligned; trimmed() then
    // drops the padding after the last column.
    for (const QStringList &row : QList<QStringList>{header} + rows) {
        QString line;
        for (int c = 0; c < header.size(); ++c)
            line += padded(row.value(c), widths[c]);
        printNow(line.trimmed() + QLatin1Char('\n'));
    }
    return failures == 0 ? 0 : 1;
}

int runOne(int argc, char *argv[], const RxOptions &options)
{
    // The writer is forked before Qt starts any thread.
    PtyPeer pty;
    if (!pty.isValid()) {
        printNow(QStringLiteral("rxbench: no pty: %1\n").arg(pty.errorString()));
        return 2;
    }
    // Only the first case is run, and constFirst() needs the list to be non-empty. runAll() passes
    // one case's arguments to each child.
    const RxCase rxCase = options.cases().constFirst();
    StreamWriter writer;
    StreamWriter::Plan plan;
    plan.masterFd = pty.masterFd();
    plan.bytesPerSecond = rxCase.bytesPerSecond;
    plan.seconds = options.seconds;
    plan.burstMs = options.burstMs;
    plan.kind = rxCase.hex ? StreamPattern::Kind::Binary : StreamPattern::Kind::Lines;
    QString error;
    if (!writer.start(plan, &error)) {
        printNow(QStringLiteral("rxbench: cannot start the writer: %1\n").arg(error));
        return 2;
    }

    // The platform is chosen when the application object is constructed, so this has to come
    // before it. A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProfilingApplication app(argc, argv);
    // Both the application and this stack frame could destroy run. Being declared after app, it is
    // destroyed first and leaves app's child list, so it is not deleted twice. The writer and the
    // pty, declared earlier, outlive both.
    RxRun run(options, rxCase, pty.slavePath(), &writer, &app);
    if (!run.setUp(&error)) {
        printNow(QStringLiteral("rxbench: %1\n").arg(error));
        return 2;
    }
    // Connected before begin() so that the result cannot be missed; the code given to exit()
    // becomes the return value of exec() and so of the process.
    QObject::connect(&run, &RxRun::finished, &app, &QCoreApplication::exit);
    run.begin();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    std::optional<RxOptions> options;
    QString error;
    {
        // Only for the parser's help and messages; gone again before the writer is forked.
        QCoreApplication parsing(argc, argv);
        options = RxOptions::fromArguments(QCoreApplication::arguments(), &error);
    }
    // Exit code 1 stands for bad arguments here and for failed runs in runAll(); runOne() returns
    // 2 when its setup fails.
    if (!options) {
        std::fprintf(stderr, "rxbench: %s\n", qPrintable(error));
        return 1;
    }
    return options->singleRun ? runOne(argc, argv, *options) : runAll(argc, argv, *options);
}

// Builds the main window from a config with 2,000 rows on 40 pages and reports
// how long it takes until the window is on screen and painted.
//   pagebench [--runs N] [--rows N] [--pages N] [--banner on|off]
// Each run is a fresh process (--once runs one here). Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.

#include "BigConfig.h"
#include "ConfigReader.h"
#include "FlowTabWidget.h"
#include "Headless.h"
#include "ProcessStats.h"
#include "SelfRun.h"
#include "ShowTimer.h"
#include "TForm_Main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace ProcessStats;

namespace {

// What the command line can set. The parent process uses runs itself and hands rows, pages and
// banner on to each child, which gets --once as well.
struct Options
{
    int runs = 5;
    BigConfig config;
    bool banner = true;
    bool once = false;
};

QString ms(qint64 ns)
{
    // One decimal is kept: 12345678 ns becomes "12.3".
    return QString::number(double(ns) / 1e6, 'f', 1);
}

// arguments[0] is the program. --help and malformed options end the program
// (QCommandLineParser::process); bad values give false and error.
bool parse(const QStringList &arguments, Options *out, QString *error)
{
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs, each a fresh process (default 5)."), QStringLiteral("N"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Rows in the config (default 2000)."), QStringLiteral("N"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("Pages they are spread over (default 40)."), QStringLiteral("N"));
    const QCommandLineOption banner(QStringLiteral("banner"), QStringLiteral("The banner's ripple on or off (default on)."),
                                    QStringLiteral("SWITCH"));
    const QCommandLineOption once(QStringLiteral("once"), QStringLiteral("One run, in this process."));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds the main window from a big config and reports how long it takes until it is shown and painted."));
    parser.addHelpOption();
    parser.addOptions({runs, rows, pages, banner, once});
    parser.process(arguments);

    // Filled apart from *out, which is assigned after every check has passed, so a failed parse
    // leaves the caller's options as they were.
    Options options;
    options.once = parser.isSet(once);
    // The three counts share one check: each option is paired with the field it fills. An option
    // that was not given keeps the field's default; text that is no number, zero and negative
    // values are refused.
    for (const auto &[option, target] : {std::pair{&runs, &options.runs}, std::pair{&rows, &options.config.rows},
                                          std::pair{&pages, &options.config.pages}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        *target = parser.value(*option).toInt(&ok);
        if (!ok || *target <= 0) {
            *error = QStringLiteral("bad option --%1 %2").arg(option->names().constFirst(), parser.value(*option));
            return false;
        }
    }
    if (parser.isSet(banner)) {
        const QString value = parser.value(banner);
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            *error = QStringLiteral("bad option --banner %1").arg(value);
            return false;
        }
        options.banner = value == QLatin1String("on");
    }
    *out = options;
    return true;
}

// Lines "@key value" from a child run, read back by the parent for the summary.
void record(const char *key, qint64 ns)
{
    // The line must keep the form "@key value" with a single space, because runAll() splits it
    // there and looks the figures up by key.
    printNow(QStringLiteral("@%1 %2\n").arg(QLatin1String(key)).arg(ns));
}

// Measures one start of the window in this process. It prepares a config directory, times
// construction, show and first paint, then checks that the window holds the expected pages before
// it prints anything as a result. Returns 2 when the files cannot be prepared, 1 when the window
// or the config fails a check, and 0 after the figures have been recorded.
int runOnce(int argc, char *argv[], const Options &options)
{
    const qint64 processStart = monotonicNs();
    // Has to come before QApplication, whose constructor picks the platform plugin.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const qint64 appReady = monotonicNs();

    // The directory is removed when this function returns, so the config and the banner last as
    // long as the window needs them.
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("config.xml")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly) || config.write(options.config.xml()) < 0) {
        printNow(QStringLiteral("pagebench: cannot write %1\n").arg(config.fileName()));
        return 2;
    }
    // Closing flushes what QFile still buffers; without it the window could read a config that is
    // cut short.
    config.close();
    // With the banner off no picture is put in the directory, and the rest of the run is the same.
    if (options.banner
        && !QFile::copy(QStringLiteral(SERIALDESK_EXAMPLES_DIR "/banner.jpg"), dir.filePath(QStringLiteral("banner.jpg")))) {
        printNow(QStringLiteral("pagebench: cannot copy banner.jpg from %1\n").arg(QStringLiteral(SERIALDESK_EXAMPLES_DIR)));
        return 2;
    }
    // Taken with the application up and the files written, so the growth up to the shown figure
    // belongs to the window.
    const qint64 rssBefore = rssBytes();

    ShowTimer showTimer;
    const qint64 start = monotonicNs();
    auto *window = new TForm_Main(dir.path());
    const qint64 constructed = monotonicNs();
    // The filter goes in between construction and show(): it needs the window's pointer, and the
    // events it waits for follow from showing.
    showTimer.watch(window);
    window->show();
    const qint64 showReturned = monotonicNs();
    // Ends the loop below when no paint arrives, so that a window that stays blank fails the run
    // instead of hanging it.
    const QDeadlineTimer deadline(10000);
    while (showTimer.paintedNs() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The processEvents call that delivered the first paint has returned: the first frame is complete.
    const qint64 painted = monotonicNs();
    if (showTimer.paintedNs() == 0 || !QTest::qWaitForWindowExposed(window)) {
        printNow(QStringLiteral("pagebench: the window was not painted within 10 s\n"));
        return 1;
    }
    // Memory is read before the checks and the second reading of the config, which would otherwise
    // add to it.
    const qint64 rssShown = rssBytes();
    const qint64 peakShown = peakRssBytes();

    // The window must have read the whole config, or the figures mean nothing.
    if (auto *box = window->findChild<QMessageBox *>(QStringLiteral("messageBox"))) {
        printNow(QStringLiteral("pagebench: the window shows a message: %1\n").arg(box->text()));
        return 1;
    }
    int pages[3] = {};
    // In the order of pagesOfKind(): parameter, fixed, auto-read. The index serves as the kind
    // below.
    const char *areas[3] = {"pg_DYNC", "pg_FIX", "pg_AUTO"};
    for (int kind = 0; kind < 3; ++kind) {
        auto *area = window->findChild<FlowTabWidget *>(QLatin1String(areas[kind]));
        // A missing area counts as -1, which no expected count can equal, so it fails the same
        // test as a wrong number of pages. With 40 pages the test wants 14, 13 and 13.
        pages[kind] = area ? area->count() : -1;
        if (pages[kind] != options.config.pagesOfKind(kind)) {
            printNow(QStringLiteral("pagebench: %1 has %2 pages, the config %3\n")
                      .arg(QLatin1String(areas[kind]))
                      .arg(pages[kind])
                      .arg(options.config.pagesOfKind(kind)));
            return 1;
        }
    }
    const qsizetype widgets = window->findChildren<QWidget *>().size();
    // Read again only now, so the measured construction had nothing warmed up for it.
    const qint64 readStart = monotonicNs();
    const ConfigReadResult reread = readConfigFile(config.fileName());
    const qint64 readNs = monotonicNs() - readStart;
    if (reread.fault) {
        printNow(QStringLiteral("pagebench: the generated config has a fault: %1\n").arg(reread.fault->message));
        return 1;
    }

    printNow(QStringLiteral("pagebench: %1 rows on %2 pages (%3 parameter, %4 fixed, %5 auto-read), %6 widgets, banner %7\n")
              .arg(options.config.rows)
              .arg(options.config.pages)
              .arg(pages[0])
              .arg(pages[1])
              .arg(pages[2])
              .arg(widgets)
              .arg(options.banner ? QStringLiteral("on") : QStringLiteral("off")));
    printNow(QStringLiteral("  QApplication      : %1 ms after process start\n").arg(ms(appReady - processStart)));
    // The times from here to the first frame all count from the start of construction, so each
    // line includes the ones before it and they must not be added up.
    printNow(QStringLiteral("  constructed       : %1 ms after construction began (reading the config alone: %2 ms)\n")
              .arg(ms(constructed - start), ms(readNs)));
    printNow(QStringLiteral("  show() returned   : %1 ms\n").arg(ms(showReturned - start)));
    printNow(QStringLiteral("  exposed           : %1 ms\n").arg(ms(showTimer.exposedNs() - start)));
    printNow(QStringLiteral("  first paint began : %1 ms\n").arg(ms(showTimer.paintedNs() - start)));
    printNow(QStringLiteral("  first frame done  : %1 ms  (construction began -> window shown and painted)\n")
              .arg(ms(painted - start)));
    printNow(QStringLiteral("  RSS (MiB)         : before construction %1, shown %2, peak %3\n")
              .arg(mebibytes(rssBefore), 0, 'f', 1)
              .arg(mebibytes(rssShown), 0, 'f', 1)
              .arg(mebibytes(peakShown), 0, 'f', 1));
    // Reached by a run that passed every check, so a run that failed one adds nothing to the
    // summary. The keys must match those runAll() looks up. The peak is in bytes, unlike the three
    // times in nanoseconds.
    record("construct", constructed - start);
    record("read", readNs);
    record("shown", painted - start);
    record("peak", peakShown);
    // The window has to go while the QApplication still exists; app is destroyed when the function
    // returns.
    delete window;
    return 0;
}

// values is a copy, so sorting it leaves the caller's figures in run order. asMs says whether they
// are nanoseconds or bytes.
QString spread(QVector<qint64> values, bool asMs)
{
    // No figures at all, as when every run failed; first() and last() need at least one value.
    if (values.isEmpty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const auto show = [asMs](qint64 v) {
        return asMs ? ms(v) : QString::number(mebibytes(v), 'f', 1);
    };
    // For an even count the median is the upper of the middle two: of 4 values it takes index 2,
    // the third smallest.
    return QStringLiteral("min %1, median %2, max %3")
        .arg(show(values.first()), show(values[values.size() / 2]), show(values.last()));
}

// Starts the program again for each run, gathers the tagged lines of the children and prints their
// spread. It shows no window, so a QCoreApplication is enough.
int runAll(int argc, char *argv[], const Options &options)
{
    QCoreApplication app(argc, argv);
    QHash<QString, QVector<qint64>> figures;
    int failures = 0;
    for (int run = 1; run <= options.runs; ++run) {
        printNow(QStringLiteral("run %1 of %2\n").arg(run).arg(options.runs));
        QStringList tagged;
        // --runs is not passed on, as a child with --once does not use it. A failed child is
        // counted and the remaining runs still take place.
        if (!runSelf({QStringLiteral("--once"), QStringLiteral("--rows"), QString::number(options.config.rows),
                      QStringLiteral("--pages"), QString::number(options.config.pages), QStringLiteral("--banner"),
                      options.banner ? QStringLiteral("on") : QStringLiteral("off")},
                     QStringLiteral("@"), &tagged))
            ++failures;
        for (const QString &figure : tagged) {
            // "construct 412000000" is filed as 412000000 under "construct". The lookups below use
            // the bare key, so the lines must arrive here without their @.
            const QStringList parts = figure.split(QLatin1Char(' '));
            figures[parts.value(0)].append(parts.value(1).toLongLong());
        }
    }
    printNow(QStringLiteral("summary over %1 runs\n").arg(options.runs));
    printNow(QStringLiteral("  constructed (ms)       : %1\n").arg(spread(figures.value(QStringLiteral("construct")), true)));
    printNow(QStringLiteral("  config read, apart (ms): %1\n").arg(spread(figures.value(QStringLiteral("read")), true)));
    printNow(QStringLiteral("  shown and painted (ms) : %1\n").arg(spread(figures.value(QStringLiteral("shown")), true)));
    printNow(QStringLiteral("  peak RSS (MiB)         : %1\n").arg(spread(figures.value(QStringLiteral("peak")), false)));
    // One failed run is enough for exit code 1, even though the summary is still printed from the
    // others.
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // These outlive the block below, whose application must be destroyed before runOnce() or
    // runAll() creates another: Qt allows one application object at a time.
    Options options;
    QString error;
    bool parsed = false;
    {
        // Only for the parser's help and messages; a run starts its own application.
        QCoreApplication parsing(argc, argv);
        parsed = parse(QCoreApplication::arguments(), &options, &error);
    }
    if (!parsed) {
        std::fprintf(stderr, "pagebench: %s\n", qPrintable(error));
        return 1;
    }
    return options.once ? runOnce(argc, argv, options) : runAll(argc, argv, options);
}

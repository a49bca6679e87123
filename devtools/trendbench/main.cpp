// trendbench --store [--values N] [--hours H] [--any-doubles]
//   Feeds N values polled once a second for H simulated hours straight into a TrendStore and
//   prints what the store holds: its own count of bytes, and the heap and RSS the process grew by.
//   The values are what a device sends, a third each: float registers, int16 registers scaled by
//   0.1 and uint32 counters beyond what a float holds. --any-doubles feeds doubles no register
//   word explains instead, the store's worst case.
// trendbench --window [--values N] [--seconds S] [--runs R]
//   The main window idle (the example config and banner, not connected, banner rippling), then the same with a trend
//   window beside it showing the last hour of N values at 1 Hz, fed live once a second; CPU % of
//   one core for each, alternately, R runs, medians. The difference is what the trend window costs.
#include "Headless.h"
#include "ModbusTypes.h"
#include "ProcessStats.h"
#include "Stats.h"
#include "TForm_Main.h"
#include "TrendStore.h"
#include "TrendWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A slow wobble per value, of a size that differs between values.
double reading(int value, qint64 second)
{
    return (value + 1) * 10.0 + std::sin(double(second) / (30.0 + value)) * (value + 1);
}

// What the window shows for value v at a second, and the decoding that made it.
TrendStore::Decoding deviceDecoding(int value)
{
    switch (value % 3) {
    case 0:
        return {TrendStore::WordKind::Float, {0, 1}};
    case 1:
        return {TrendStore::WordKind::Signed, {0, 0.1}};
    default:
        return {TrendStore::WordKind::Unsigned, {0, 1}};
    }
}

double deviceReading(int value, qint64 second)
{
    switch (value % 3) {
    case 0:
        return floatDecimal(float(reading(value, second)));
    case 1:
        return scaledValue(double(qint16(std::lround(reading(value, second) * 10))), {0, 0.1});
    default:
        return 4000000000.0 + double(second * (value + 1));
    }
}

int storeBench(int values, double hours, bool anyDoubles)
{
    const qint64 heapBefore = ProcessStats::heapInUseBytes();
    const qint64 rssBefore = ProcessStats::anonRssBytes();
    const qint64 seconds = qint64(hours * 3600);
    QElapsedTimer clock;
    clock.start();
    {
        TrendStore store(values);
        if (!anyDoubles)
            for (int v = 0; v < values; ++v)
                store.setDecoding(v, deviceDecoding(v));
        const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - seconds * 1000;
        for (qint64 s = 0; s < seconds; ++s)
            for (int v = 0; v < values; ++v) {
                // One poll in 100 unanswered, as on a noisy line.
                if ((s + v) % 100 == 0)
                    store.addGap(v, t0 + s * 1000);
                else
                    store.add(v, t0 + s * 1000 + v, anyDoubles ? reading(v, s) : deviceReading(v, s));
            }
        const double fed = double(clock.elapsed()) / 1000;
        std::printf("store: %d values, 1 Hz, %.1f h simulated (%lld samples each, 1 %% gaps), %s, fed in %.2f s\n",
                    values, hours, static_cast<long long>(store.sampleCount(0)),
                    anyDoubles ? "doubles no register explains" : "float, scaled int16 and uint32 registers", fed);
        std::printf("  store's own count: %.1f MiB (%.2f bytes a sample)\n",
                    ProcessStats::mebibytes(store.memoryBytes()),
                    double(store.memoryBytes()) / double(store.sampleCount(0) * values));
        std::printf("  heap grown: %.1f MiB, anonymous RSS grown: %.1f MiB (limit 50 MB = 47.7 MiB)\n",
                    ProcessStats::mebibytes(ProcessStats::heapInUseBytes() - heapBefore),
                    ProcessStats::mebibytes(ProcessStats::anonRssBytes() - rssBefore));
        const bool ok = store.memoryBytes() <= 50'000'000;
        std::printf("  %s\n", ok ? "within the limit" : "OVER THE LIMIT");
        return ok ? 0 : 1;
    }
}

double cpuPercentOver(int ms)
{
    const double before = ProcessStats::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (ProcessStats::processCpuSeconds() - before) / (double(wall.elapsed()) / 1000);
}

int windowBench(int values, int seconds, int runs)
{
    QTemporaryDir dir;
    for (const char *name : {"config.xml", "banner.jpg"})
        QFile::copy(QStringLiteral(SERIALDESK_EXAMPLES "/") + QLatin1String(name), dir.filePath(QLatin1String(name)));
    TForm_Main form(dir.path());
    form.show();
    cpuPercentOver(1000);

    TrendStore store(values);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 second = 0;
    for (; second < 3600; ++second)
        for (int v = 0; v < values; ++v)
            store.add(v, now - (3600 - second) * 1000, reading(v, second));
    QVector<TrendWindow::Line> lines;
    const QStringList units = {QStringLiteral("V"), QStringLiteral("min"), QStringLiteral("℃")};
    for (int v = 0; v < values; ++v)
        lines.append({v, QStringLiteral("值%1").arg(v + 1), units[v % units.size()]});

    // Fed in every phase alike, so the difference is the window alone.
    QTimer feed;
    feed.setInterval(1000);
    TrendWindow *trend = nullptr;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const qint64 t = QDateTime::currentMSecsSinceEpoch();
        for (int v = 0; v < values; ++v)
            store.add(v, t, reading(v, second));
        ++second;
        if (trend)
            trend->dataChanged();
    });
    feed.start();

    std::printf("window: the main window idle, then with a trend window: %d values, last hour at 1 Hz, fed live\n",
                values);
    std::vector<double> idle, withTrend;
    for (int run = 1; run <= runs; ++run) {
        const double a = cpuPercentOver(seconds * 1000);
        trend = new TrendWindow(store, QStringLiteral("bench"), lines, &form);
        trend->setSpan(TrendWindow::kSpans[2]);
        trend->show();
        cpuPercentOver(1000);  // its first layout and paint are opening, not showing
        const double b = cpuPercentOver(seconds * 1000);
        trend->close();
        trend = nullptr;
        cpuPercentOver(500);
        std::printf("run %d: main window idle %.2f %%, with the trend window %.2f %%, difference %.2f %%\n", run, a, b,
                    b - a);
        std::fflush(stdout);
        idle.push_back(a);
        withTrend.push_back(b);
    }
    const double difference = median(withTrend) - median(idle);
    std::printf("median: idle %.2f %%, with the trend window %.2f %%, the trend window costs %.2f %% of a core "
                "(limit 3 %%)\n",
                median(idle), median(withTrend), difference);
    return difference <= 3.0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Memory of the value store, CPU of a trend window."));
    parser.addHelpOption();
    const QCommandLineOption storeOption(QStringLiteral("store"), QStringLiteral("Measure the store's memory."));
    const QCommandLineOption windowOption(QStringLiteral("window"), QStringLiteral("Measure a trend window's CPU."));
    const QCommandLineOption valuesOption(QStringLiteral("values"), QStringLiteral("Values (store 50, window 10)."),
                                          QStringLiteral("count"));
    const QCommandLineOption hoursOption(QStringLiteral("hours"), QStringLiteral("Simulated hours for the store."),
                                         QStringLiteral("hours"), QStringLiteral("24"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds per phase."),
                                           QStringLiteral("seconds"), QStringLiteral("20"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs; medians are reported."),
                                        QStringLiteral("count"), QStringLiteral("3"));
    const QCommandLineOption doublesOption(QStringLiteral("any-doubles"),
                                           QStringLiteral("Store doubles no register word explains (worst case)."));
    parser.addOptions({storeOption, windowOption, valuesOption, hoursOption, secondsOption, runsOption, doublesOption});
    parser.process(app);
    const bool store = parser.isSet(storeOption);
    const bool window = parser.isSet(windowOption);
    if (store == window) {
        std::fputs("trendbench: give --store or --window\n", stderr);
        return 2;
    }
    if (store)
        return storeBench(parser.value(valuesOption).isEmpty() ? 50 : parser.value(valuesOption).toInt(),
                          parser.value(hoursOption).toDouble(), parser.isSet(doublesOption));
    return windowBench(parser.value(valuesOption).isEmpty() ? 10 : parser.value(valuesOption).toInt(),
                       std::max(1, parser.value(secondsOption).toInt()), std::max(1, parser.value(runsOption).toInt()));
}

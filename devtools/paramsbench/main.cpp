// paramsbench [--rows N] [--repeat N] [--goal SECONDS]
// Times `serialdesk-params read` of a config with N parameter rows against serialdesk-device on a
// pty: every run, then the median against the goal. Exit 1 when the median misses the goal or a
// run fails.
#include "BuiltProgram.h"
#include "DeviceProcess.h"
#include "Stats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray configWithRows(int rows)
{
    QByteArray xml = "<KAVREL appName=\"bench\" web=\"\"><COMM Port=\"\" Baud=\"115200\"/>"
                     "<NODE node1=\"\" node2=\"\" node3=\"\"/><GROUP_DYNC>";
    const int perPage = 20;
    for (int first = 0; first < rows; first += perPage) {
        xml += "<PAGE caption=\"page" + QByteArray::number(first / perPage + 1) + "\">";
        for (int a = first; a < std::min(rows, first + perPage); ++a)
            xml += "<ITEM caption=\"row" + QByteArray::number(a) + "\" hint=\"\" addr=\"" + QByteArray::number(1000 + a)
                   + "\"/>";
        xml += "</PAGE>";
    }
    return xml + "</GROUP_DYNC><GROUP_FIX/><GROUP_AUTO/></KAVREL>";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QString(), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"), QString(), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption goalOption(QStringLiteral("goal"), QString(), QStringLiteral("SECONDS"), QStringLiteral("3"));
    parser.addOptions({rowsOption, repeatOption, goalOption});
    parser.process(app);
    const int rows = std::max(1, parser.value(rowsOption).toInt());
    const int repeat = std::max(1, parser.value(repeatOption).toInt());
    const double goal = parser.value(goalOption).toDouble();

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config.xml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configWithRows(rows)) < 0)
        return 2;
    file.close();
    DeviceProcess device;
    if (!device.start({QStringLiteral("--config"), config})) {
        std::fprintf(stderr, "paramsbench: %s\n", qPrintable(device.errorString()));
        return 2;
    }

    std::vector<double> seconds;
    for (int i = 0; i < repeat; ++i) {
        QProcess params;
        QElapsedTimer clock;
        clock.start();
        params.start(builtProgramPath(QStringLiteral("serialdesk-params")),
                     {QStringLiteral("--config"), config, QStringLiteral("--port"), device.slavePath(),
                      QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("read")});
        if (!params.waitForFinished(60000) || params.exitStatus() != QProcess::NormalExit || params.exitCode() != 0) {
            std::fprintf(stderr, "paramsbench: run %d failed: %s\n", i + 1, params.readAllStandardError().constData());
            return 1;
        }
        const double s = clock.nsecsElapsed() / 1e9;
        const qsizetype lines = params.readAllStandardOutput().count('\n');
        std::printf("run %d: %d rows read in %.3f s (%lld lines of CSV)\n", i + 1, rows, s, qlonglong(lines));
        seconds.push_back(s);
    }
    const double middle = median(seconds);
    std::printf("median: %d rows in %.3f s (%.1f ms a row, process start included); goal %.1f s: %s\n", rows,
                middle, middle * 1000 / rows, goal, middle <= goal ? "met" : "MISSED");
    return middle <= goal ? 0 : 1;
}

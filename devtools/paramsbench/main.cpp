// paramsbench [--rows N] [--repeat N] [--goal SECONDS] [--modbus-read-goal SECONDS]
//             [--modbus-write-goal SECONDS]
// Times serialdesk-params against serialdesk-device on a pty, for a set of N $GETP/$SETP rows and
// one of N MODBUS rows (uint16 and float32 by turns, 20 to a page): `read`, and `write` of a set
// that differs in every row (each written, then read back). Prints every run, then the medians
// side by side against the goals. Exit 1 when a median misses its goal or a run fails.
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
#include <optional>
#include <vector>

namespace {

constexpr int kPerPage = 20;

// Builds a config with all its rows in the first group and the other two groups empty. Rows are
// numbered from 0 and captioned "row" plus the number, which changedSet() reads back to tell a
// row's type.
QByteArray configWithRows(int rows, bool modbus)
{
    QByteArray xml = "<KAVREL appName=\"bench\" web=\"\"><COMM Port=\"\" Baud=\"115200\"/>"
                     "<NODE node1=\"\" node2=\"\" node3=\"\"/><GROUP_DYNC>";
    // Next free register. A uint16 takes one and a float32 two, so rows 0 to 3 get addresses 0, 1,
    // 3 and 4, without overlap.
    int reg = 0;
    for (int first = 0; first < rows; first += kPerPage) {
        xml += "<PAGE caption=\"page" + QByteArray::number(first / kPerPage + 1) + "\""
               + (modbus ? " protocol=\"MODBUS\" equAddr=\"1\"" : "") + ">";
        // The last page takes what is left: 45 rows make pages of 20, 20 and 5.
        for (int a = first; a < std::min(rows, first + kPerPage); ++a) {
            xml += "<ITEM caption=\"row" + QByteArray::number(a) + "\" hint=\"\" ";
            if (!modbus) {
                xml += "addr=\"" + QByteArray::number(1000 + a) + "\"/>";
                continue;
            }
            // Odd rows are floats. changedSet() repeats this rule, so the two must change
            // together.
            const bool isFloat = a % 2 == 1;
            xml += "addr=\"" + QByteArray::number(reg) + "\"" + (isFloat ? " dataType=\"float32\"" : "") + "/>";
            reg += isFloat ? 2 : 1;
        }
        xml += "</PAGE>";
    }
    return xml + "</GROUP_DYNC><GROUP_FIX/><GROUP_AUTO/></KAVREL>";
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // WriteOnly empties an existing file first, so set.csv can be written again for every run. A
    // short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Every value changed: a $ row's text gets a digit more, a number one more (a float 0.5 more).
QByteArray changedSet(const QByteArray &set, bool modbus)
{
    QList<QByteArray> lines = set.split('\n');
    bool header = true;
    for (QByteArray &line : lines) {
        // Comment lines, a line that starts with a byte order mark and blank lines are kept
        // unchanged. The first line after them is taken as the column header and kept too.
        if (line.startsWith('#') || line.startsWith("\xEF\xBB\xBF") || line.trimmed().isEmpty())
            continue;
        if (header) {
            header = false;
            continue;
        }
        // Splitting at \n leaves the \r of a CRLF line at its end. It is taken off so that the new
        // value does not land behind it, and put back afterwards.
        const bool cr = line.endsWith('\r');
        QByteArray body = cr ? line.chopped(1) : line;
        // The value is the last column, so everything up to the last comma stays as it was.
        const qsizetype comma = body.lastIndexOf(',');
        const QByteArray value = body.mid(comma + 1);
        QByteArray changed;
        if (!modbus) {
            // "12" becomes "121".
            changed = value + '1';
        } else {
            const double v = value.toDouble();
            // Takes the number from the caption: ",row7," gives 7, an odd row and so a float,
            // where 1.5 becomes 2. An even row counts up by one and wraps, 65535 to 0, to stay
            // within a uint16.
            const int rowNumber = body.mid(body.indexOf(",row") + 4).split(',').value(0).toInt();
            changed = rowNumber % 2 == 1 ? QByteArray::number(v + 0.5) : QByteArray::number((qint64(v) + 1) % 65536);
        }
        line = body.left(comma + 1) + changed + (cr ? "\r" : "");
    }
    return lines.join('\n');
}

// Seconds per run, one entry for each run that succeeded.
struct Figures
{
    std::vector<double> read, write;
};

// Runs the tool once to its end. The time covers starting the process and waiting for its exit, at
// most 60 s. Both results are filled in even when the run fails, so the return value has to be
// checked before they are used.
bool runParams(const QStringList &args, double *seconds, QByteArray *out)
{
    QProcess params;
    QElapsedTimer clock;
    clock.start();
    params.start(builtProgramPath(QStringLiteral("serialdesk-params")), args);
    const bool ok = params.waitForFinished(60000) && params.exitStatus() == QProcess::NormalExit
        && params.exitCode() == 0;
    *seconds = clock.nsecsElapsed() / 1e9;
    *out = params.readAllStandardOutput();
    if (!ok)
        std::fprintf(stderr, "paramsbench: %s failed (exit %d): %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     params.exitCode(), params.readAllStandardError().constData());
    return ok;
}

// The figures of one kind of set, or nullopt when a run failed.
std::optional<Figures> bench(const QTemporaryDir &dir, int rows, int repeat, bool modbus)
{
    const char *kind = modbus ? "MODBUS" : "ASCII";
    const QString config = dir.filePath(QLatin1String(modbus ? "modbus.xml" : "ascii.xml"));
    if (!writeFile(config, configWithRows(rows, modbus)))
        return std::nullopt;
    // One device serves all the runs of this kind. It is started after the config is written,
    // since it is given that file's path, the same one the tool gets.
    DeviceProcess device;
    if (!device.start({QStringLiteral("--config"), config})) {
        std::fprintf(stderr, "paramsbench: %s\n", qPrintable(device.errorString()));
        return std::nullopt;
    }
    const QStringList common = {QStringLiteral("--config"), config, QStringLiteral("--port"), device.slavePath(),
                                QStringLiteral("--baud"), QStringLiteral("115200")};
    Figures figures;
    // [0] is the set as first read from the device, [1] the same set with every value changed.
    QByteArray sets[2];
    for (int i = 0; i < repeat; ++i) {
        double s = 0;
        QByteArray out;
        if (!runParams(common + QStringList{QStringLiteral("read")}, &s, &out))
            return std::nullopt;
        std::printf("%s run %d: %d rows read in %.3f s (%lld lines of CSV)\n", kind, i + 1, rows, s,
                    qlonglong(out.count('\n')));
        figures.read.push_back(s);
        // The first read is enough: the device has not been written to yet, so it supplies the
        // starting values for the write runs.
        if (i == 0) {
            sets[0] = out;
            sets[1] = changedSet(out, modbus);
        }
    }
    for (int i = 0; i < repeat; ++i) {
        // By turns the changed set and the first one: every run writes every row.
        const QString set = dir.filePath(QStringLiteral("set.csv"));
        // Run 0 writes sets[1], run 1 sets[0], run 2 sets[1] again. Starting with sets[0] would
        // write the values the device already holds.
        if (!writeFile(set, sets[(i + 1) % 2]))
            return std::nullopt;
        double s = 0;
        QByteArray out;
        if (!runParams(common + QStringList{QStringLiteral("write"), set}, &s, &out))
            return std::nullopt;
        std::printf("%s run %d: %lld rows written and read back in %.3f s\n", kind, i + 1, qlonglong(out.count('\n')),
                    s);
        figures.write.push_back(s);
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QString(), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"), QString(), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption goalOption(QStringLiteral("goal"), QString(), QStringLiteral("SECONDS"), QStringLiteral("3"));
    const QCommandLineOption modbusReadGoal(QStringLiteral("modbus-read-goal"), QString(), QStringLiteral("SECONDS"),
                                            QStringLiteral("1"));
    const QCommandLineOption modbusWriteGoal(QStringLiteral("modbus-write-goal"), QString(), QStringLiteral("SECONDS"),
                                             QStringLiteral("3"));
    parser.addOptions({rowsOption, repeatOption, goalOption, modbusReadGoal, modbusWriteGoal});
    parser.process(app);
    // Text that is no number reads as 0 and is raised to 1, so there is at least one row and one
    // run, and the medians have a value to work on.
    const int rows = std::max(1, parser.value(rowsOption).toInt());
    const int repeat = std::max(1, parser.value(repeatOption).toInt());
    // A goal that is no number becomes 0 s, which a measured run will miss.
    const double goal = parser.value(goalOption).toDouble();
    const double mbReadGoal = parser.value(modbusReadGoal).toDouble();
    const double mbWriteGoal = parser.value(modbusWriteGoal).toDouble();

    QTemporaryDir dir;
    // The two kinds run one after the other, each with its own device. Both are run before either
    // result is tested, so a failure of the first still lets the second print its runs.
    const std::optional<Figures> ascii = bench(dir, rows, repeat, false);
    const std::optional<Figures> modbus = bench(dir, rows, repeat, true);
    if (!ascii || !modbus)
        return 1;

    const double asciiRead = median(ascii->read), asciiWrite = median(ascii->write);
    const double mbRead = median(modbus->read), mbWrite = median(modbus->write);
    // A median equal to its goal meets it: 3.0 s against 3 s is "met".
    const auto verdict = [](double s, double g) { return s <= g ? "met" : "MISSED"; };
    std::printf("\nmedians, %d rows, process start included:\n", rows);
    std::printf("%-8s %-26s %s\n", "", "read", "write with read-back");
    // The ASCII write time is printed without a goal and has no part in the exit code.
    std::printf("%-8s %.3f s (goal %.1f s: %-6s) %.3f s\n", "ASCII", asciiRead, goal, verdict(asciiRead, goal),
                asciiWrite);
    std::printf("%-8s %.3f s (goal %.1f s: %-6s) %.3f s (goal %.1f s: %s)\n", "MODBUS", mbRead, mbReadGoal,
                verdict(mbRead, mbReadGoal), mbWrite, mbWriteGoal, verdict(mbWrite, mbWriteGoal));
    // Three medians decide the exit code: both reads and the MODBUS write.
    return asciiRead <= goal && mbRead <= mbReadGoal && mbWrite <= mbWriteGoal ? 0 : 1;
}

/*
 * Turns the command line into lists of values, one per dimension of a run, and combines them into
 * single cases. fromArguments starts from the defaults in RxOptions and lets each given option
 * replace one of them; cases() then multiplies the lists out. In the other direction,
 * RxCase::arguments and sharedArguments write options that fromArguments can read back, so a child
 * process can be given one case. writerPlan translates a case into what the writer needs.
 */
#include "RxOptions.h"

#include "CommandLine.h"

#include <QCommandLineParser>

#include <functional>
#include <limits>

namespace {

// Upper bound for numbers that are limited only from below.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// on and off are the two words for true and false, so --mode uses the same function with hex as
// true and text as false. "both" puts true first, which also sets the order of the runs. The match
// is exact, and *out keeps its old value when the word is unknown.
bool parseSwitch(const QString &value, QVector<bool> *out, const QString &on, const QString &off)
{
    if (value == on)
        *out = {true};
    else if (value == off)
        *out = {false};
    else if (value == QLatin1String("both"))
        *out = {true, false};
    else
        return false;
    return true;
}

// Each item adds to the list: "idle,full,9600" gives -1, 0, 9600, and "both,9600" gives 0, 307200,
// 9600. Repeated items are kept and run again. The list is built aside, so one bad item leaves
// *out untouched.
bool parseRate(const QString &value, QVector<double> *out)
{
    QVector<double> rates;
    for (const QString &item : value.split(QLatin1Char(','))) {
        if (item == QLatin1String("idle")) {
            rates << RxCase::kIdle;
        } else if (item == QLatin1String("full")) {
            rates << 0;
        } else if (item == QLatin1String("300k")) {
            rates << RxOptions::kPacedRate;
        } else if (item == QLatin1String("both")) {
            rates << 0 << RxOptions::kPacedRate;
        } else {
            // A typed number has to be above 0 because 0 already stands for full speed and a
            // negative value for idle.
            const auto rate = numberIn(item, 0, kNoLimit, LowEnd::Above);
            if (!rate)
                return false;
            rates << *rate;
        }
    }
    *out = rates;
    return true;
}

// As with parseSwitch, an unknown word leaves *out alone. "both" runs the window before cat.
bool parseReader(const QString &value, QVector<RxCase::Reader> *out)
{
    if (value == QLatin1String("window"))
        *out = {RxCase::Reader::Window};
    else if (value == QLatin1String("cat"))
        *out = {RxCase::Reader::Cat};
    else if (value == QLatin1String("both"))
        *out = {RxCase::Reader::Window, RxCase::Reader::Cat};
    else
        return false;
    return true;
}

// The list gets one or two entries and is never left empty; cases() relies on that when it takes
// the first writer.
bool parseWriter(const QString &value, QVector<RxCase::Writer> *out)
{
    if (value == QLatin1String("retry"))
        *out = {RxCase::Writer::Retry};
    else if (value == QLatin1String("wait"))
        *out = {RxCase::Writer::Wait};
    else if (value == QLatin1String("both"))
        *out = {RxCase::Writer::Retry, RxCase::Writer::Wait};
    else
        return false;
    return true;
}

// value within [low, high] into *out; false leaves *out as it was.
bool parseWhole(const QString &value, qint64 low, qint64 high, int *out)
{
    // The range must fit an int, since the result is narrowed to one; the callers pass upper
    // limits of 99 and 999.
    const auto number = wholeNumberIn(value, low, high);
    if (number)
        *out = int(*number);
    return bool(number);
}

// Accepts fractions, so half a second can be given as 0.5, but not 0. *out keeps the default on
// failure.
bool parsePositive(const QString &value, double *out)
{
    const auto number = numberIn(value, 0, kNoLimit, LowEnd::Above);
    if (number)
        *out = *number;
    return bool(number);
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// Serves as the heading of a run and as the first column of its @row line, so it must not contain
// a tab.
QString RxCase::title() const
{
    // Has to come first: the tests below look only for positive rates and would call an idle case
    // full speed.
    if (idle())
        return QStringLiteral("window: idle, connected, no data");
    // From 10240 B/s up the rate is shown in units of 1024 bytes: 307200 becomes "paced 300 KB/s",
    // while 9600 stays "paced 9600 B/s".
    QString rate = QStringLiteral("full speed");
    if (bytesPerSecond >= 10240)
        rate = QStringLiteral("paced %1 KB/s").arg(bytesPerSecond / 1024, 0, 'f', 0);
    else if (bytesPerSecond > 0)
        rate = QStringLiteral("paced %1 B/s").arg(bytesPerSecond, 0, 'f', 0);
    // Only the non-default writer is named, so a title without this note means retry.
    if (writer == Writer::Wait)
        rate += QStringLiteral(", writer waits for room");
    // cat shows nothing: only the byte pattern and the rate reach it.
    if (reader == Reader::Cat)
        return QStringLiteral("cat floor: %1 bytes, %2").arg(hex ? QStringLiteral("binary") : QStringLiteral("text"), rate);
    return QStringLiteral("window: %1, stamps %2, auto-clear %3, %4")
        .arg(hex ? QStringLiteral("hex") : QStringLiteral("text"), onOff(stamps), onOff(autoClear), rate);
}

// Names every dimension explicitly, with a single value each, because the defaults for auto-clear
// and rate hold two values and would give more than one case. A paced rate is written as a plain
// number, 307200 instead of 300k, which parseRate also accepts. --run is not among the arguments;
// the caller has to add it.
QStringList RxCase::arguments() const
{
    QString rate = QStringLiteral("full");
    if (idle())
        rate = QStringLiteral("idle");
    else if (bytesPerSecond > 0)
        rate = QString::number(bytesPerSecond, 'f', 0);
    return {QStringLiteral("--mode"), hex ? QStringLiteral("hex") : QStringLiteral("text"),
            QStringLiteral("--stamps"), onOff(stamps),
            QStringLiteral("--autoclear"), onOff(autoClear),
            QStringLiteral("--rate"), rate,
            QStringLiteral("--reader"), reader == Reader::Cat ? QStringLiteral("cat") : QStringLiteral("window"),
            QStringLiteral("--writer"), writer == Writer::Wait ? QStringLiteral("wait") : QStringLiteral("retry")};
}

std::optional<RxOptions> RxOptions::fromArguments(const QStringList &arguments, QString *error)
{
    // Without a value name the option is a plain switch, as for --profile and --run; with one, the
    // parser expects a value after it.
    const auto option = [](const char *name, const char *description, const char *value = nullptr) {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description),
                                  value ? QString::fromLatin1(value) : QString());
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Streams data through a pty into the real main window and reports what it costs.\n"
        "Defaults: hex, stamps on, auto-clear both, rate both (300k = 307200 B/s), 10 s each,\n"
        "the window as reader, once. The first second after connecting is not measured.\n"
        "--rate idle: the window connected, no data, for the --idle time; its CPU % is the figure.\n"
        "--reader cat: the same writer plan into a pty read by `cat > /dev/null`, the floor:\n"
        "cat's CPU % and the MB/s the writer got through.\n"
        "--writer: when the pty is full the writer polls for room at most 10 ms before it tries\n"
        "again (retry, the default), or waits for POLLOUT as long as it takes (wait), as a plain\n"
        "non-blocking writer does; a reader that leaves the writer unwoken shows only with wait.\n"
        "Each combination runs in its own process; --run runs one here. With --repeat N every\n"
        "combination runs N times, in turn, and the summary shows the median of each figure\n"
        "and then every run's value."));
    parser.addHelpOption();
    parser.addOptions({
        option("mode", "hex, text or both.", "MODE"),
        option("stamps", "Time stamps on, off or both.", "SWITCH"),
        option("autoclear", "Auto-clear on, off or both.", "SWITCH"),
        option("rate", "idle, full, 300k, both (full and 300k) or bytes a second; several joined by commas.", "RATE"),
        option("reader", "Who reads the pty: window, cat or both (default window).", "READER"),
        option("writer", "When the pty is full: retry, wait or both (default retry).", "WRITER"),
        option("repeat", "Runs of each combination; the summary gives medians (default 1).", "N"),
        option("seconds", "How long the writer sends (default 10).", "S"),
        option("idle", "Idle time measured before the data, or the whole idle case (default 2).", "S"),
        option("drain-timeout", "Longest wait for the window to catch up (default 60).", "S"),
        option("banner", "The banner's ripple on or off (default on).", "SWITCH"),
        option("app-dir", "The folder with config.xml and banner.jpg (default the examples).", "DIR"),
        option("burst-ms", "A paced writer writes what is due every N ms (default 1).", "N"),
        option("prefill", "The window is handed N bytes (0x5A, in 2048-byte chunks) as if they had\n"
                          "arrived before the run, so the receive area is full (default 0).", "N"),
        option("profile", "Where the GUI thread spends its time, by event."),
        option("run", "Runs exactly one combination in this process."),
    });
    // Does not return for --help, an unknown option or a missing value; it ends the program
    // itself. The checks below deal only with what is well formed.
    parser.process(arguments);
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().constFirst());
        return std::nullopt;
    }

    RxOptions options;
    options.singleRun = parser.isSet(QStringLiteral("run"));
    options.profile = parser.isSet(QStringLiteral("profile"));
    if (parser.isSet(QStringLiteral("app-dir")))
        options.appDir = parser.value(QStringLiteral("app-dir"));
    // A list of one, so that parseSwitch can be reused for a setting that has no "both".
    QVector<bool> banner{options.banner};
    // Ties each option name to the function that checks and stores its value. The lambdas hold
    // references to options and banner, so the table must not outlive this call. A new option with
    // a value needs an entry here as well as in addOptions above.
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> apply;
    } valued[] = {
        {"mode", [&](const QString &v) { return parseSwitch(v, &options.hexModes, QStringLiteral("hex"), QStringLiteral("text")); }},
        {"stamps", [&](const QString &v) { return parseSwitch(v, &options.stampModes, QStringLiteral("on"), QStringLiteral("off")); }},
        {"autoclear", [&](const QString &v) { return parseSwitch(v, &options.autoClearModes, QStringLiteral("on"), QStringLiteral("off")); }},
        {"rate", [&](const QString &v) { return parseRate(v, &options.rates); }},
        {"reader", [&](const QString &v) { return parseReader(v, &options.readers); }},
        {"writer", [&](const QString &v) { return parseWriter(v, &options.writers); }},
        {"repeat", [&](const QString &v) { return parseWhole(v, 1, 99, &options.repeat); }},
        {"seconds", [&](const QString &v) { return parsePositive(v, &options.seconds); }},
        {"idle", [&](const QString &v) { return parsePositive(v, &options.idleSeconds); }},
        {"drain-timeout", [&](const QString &v) { return parsePositive(v, &options.drainTimeoutSeconds); }},
        {"banner", [&](const QString &v) {
             // "both" parses into two entries, and the size check turns it down.
             return parseSwitch(v, &banner, QStringLiteral("on"), QStringLiteral("off")) && banner.size() == 1;
         }},
        {"burst-ms", [&](const QString &v) { return parseWhole(v, 1, 999, &options.burstMs); }},
        {"prefill", [&](const QString &v) {
             // A bad number sets prefill to 0, but nobody sees it, since the false returned here
             // makes the whole call give nullopt.
             const auto bytes = wholeNumberIn(v, 0);
             options.prefill = bytes.value_or(0);
             return bool(bytes);
         }},
    };
    // Options that were not given are skipped and keep their defaults. If one is given more than
    // once, value() returns the last. The first bad value ends the loop, so the error names only
    // that one.
    for (const auto &entry : valued) {
        const QString name = QString::fromLatin1(entry.name);
        if (parser.isSet(name) && !entry.apply(parser.value(name))) {
            *error = QStringLiteral("bad value \"%1\" for --%2").arg(parser.value(name), name);
            return std::nullopt;
        }
    }
    // Just one entry can be left here, the default or the parsed one.
    options.banner = banner.value(0, true);
    // --run by itself is refused: the defaults hold two auto-clear modes and two rates, so they
    // make 4 cases. Adding --autoclear on --rate full brings it down to 1. An idle rate with only
    // cat as reader makes 0 and is refused too.
    if (options.singleRun && options.cases().size() != 1) {
        *error = QStringLiteral("--run takes exactly one mode, stamps, auto-clear, rate, reader and writer");
        return std::nullopt;
    }
    return options;
}

// The writer varies fastest and the mode slowest. An idle case sends nothing, so the writer's
// behaviour cannot matter and only the first writer is kept for it. With one mode, stamps and
// auto-clear setting, rates idle and full, both readers and both writers, idle gives 1 case and
// full gives 4, which makes 5. The braces in append fill RxCase by position, so they must follow
// the order of its fields.
QVector<RxCase> RxOptions::cases() const
{
    QVector<RxCase> out;
    for (bool hex : hexModes)
        for (bool stamps : stampModes)
            for (bool autoClear : autoClearModes)
                for (double rate : rates)
                    for (RxCase::Reader reader : readers)
                        for (RxCase::Writer writer : writers)
                            if (rate >= 0 || (reader == RxCase::Reader::Window && writer == writers.constFirst()))
                                out.append({hex, stamps, autoClear, rate, reader, writer});
    return out;
}

// Covers the settings that are the same for all cases. The dimensions of a case come from
// RxCase::arguments instead, and --repeat is left out because it is not a property of a single
// run.
QStringList RxOptions::sharedArguments() const
{
    QStringList args{QStringLiteral("--seconds"), QString::number(seconds),
            QStringLiteral("--idle"), QString::number(idleSeconds),
            QStringLiteral("--drain-timeout"), QString::number(drainTimeoutSeconds),
            QStringLiteral("--banner"), onOff(banner),
            QStringLiteral("--app-dir"), appDir};
    args << QStringLiteral("--burst-ms") << QString::number(burstMs);
    // 0 is the default, so leaving the option out means the same.
    if (prefill > 0)
        args << QStringLiteral("--prefill") << QString::number(prefill);
    if (profile)
        args << QStringLiteral("--profile");
    return args;
}

// The window run and the cat run both get their data from this plan, which makes their figures
// comparable. The rate is passed on unchanged, with 0 for full speed.
StreamWriter::Plan RxOptions::writerPlan(const RxCase &rxCase, int masterFd) const
{
    StreamWriter::Plan plan;
    plan.masterFd = masterFd;
    plan.bytesPerSecond = rxCase.bytesPerSecond;
    plan.seconds = seconds;
    plan.burstMs = burstMs;
    plan.waitForRoom = rxCase.writer == RxCase::Writer::Wait;
    // RxRun's constructor makes the same choice for the pattern it checks against. The two must
    // change together, or good data would be reported as corrupt.
    plan.kind = rxCase.hex ? StreamPattern::Kind::Binary : StreamPattern::Kind::Lines;
    return plan;
}

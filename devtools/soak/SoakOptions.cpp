/*
 * Turns the command line into a SoakOptions, or into an error text or a request for help. One
 * table of option definitions serves both the parser and the usage text, so the two cannot list
 * different options. Parsing runs in stages: syntax and help, then the required path, then each
 * option's own range, and last the rules that tie two options together. The first failure ends it.
 * warmupSecondsFor is applied afterwards by the caller, since the parsed options keep -1 when no
 * warm-up was given.
 */
#include "SoakOptions.h"

#include <QCommandLineParser>

#include <algorithm>
#include <limits>

namespace {

// Each name is used to define the option, to look up its value and, for the whole-number options,
// to name it in the error message, so a renamed option needs its change here and in the texts that
// spell it out.
const QString kConfig = QStringLiteral("config");
const QString kDevice = QStringLiteral("device");
const QString kSeconds = QStringLiteral("seconds");
const QString kPollMs = QStringLiteral("poll-ms");
const QString kNoise = QStringLiteral("noise");
const QString kSeed = QStringLiteral("seed");
const QString kWarmup = QStringLiteral("warmup");
const QString kRssLimit = QStringLiteral("rss-limit-mib");
const QString kProgress = QStringLiteral("progress");
const QString kMinTaken = QStringLiteral("min-taken");
const QString kUnplugMin = QStringLiteral("unplug-min");
const QString kUnplugMax = QStringLiteral("unplug-max");
const QString kLongOutage = QStringLiteral("long-outage");
const QString kCorruptCrc = QStringLiteral("corrupt-crc");
const QString kLateEvery = QStringLiteral("late-every");
const QString kLateMs = QStringLiteral("late-ms");
const QString kSplitEvery = QStringLiteral("split-every");
const QString kReadSet = QStringLiteral("read-set");
const QString kWriteSet = QStringLiteral("write-set");
const QString kToggle = QStringLiteral("toggle");
const QString kDisplay = QStringLiteral("display");
const QString kHelp = QStringLiteral("help");

// The defaults quoted in these descriptions are plain text; the values in force are the member
// initialisers of SoakOptions, and a change to one needs the same change to the other.
void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Runs the real window against serialdesk-device on a noisy line for a bounded time "
                       "and reports memory, event-loop stalls, MODBUS responses and any wrong value shown."));
    parser.addOptions({
        {kConfig, QStringLiteral("The config.xml to run with (required)."), QStringLiteral("PATH")},
        {kDevice, QStringLiteral("The serialdesk-device program (default: beside this one)."), QStringLiteral("PATH")},
        {kSeconds, QStringLiteral("Length of the run (default 600)."), QStringLiteral("S")},
        {kPollMs, QStringLiteral("Auto-read interval (default: the window's 1000 ms)."), QStringLiteral("MS")},
        {kNoise, QStringLiteral("Noise bursts a second from the device (default 2)."), QStringLiteral("RATE")},
        {kSeed, QStringLiteral("Seed of the device's noise."), QStringLiteral("N")},
        {kWarmup, QStringLiteral("Seconds before the starting memory figure (default: a tenth of the run, 5..60)."),
         QStringLiteral("S")},
        {kRssLimit, QStringLiteral("Largest growth of the anonymous RSS after the warm-up that passes (default 8 MiB)."),
         QStringLiteral("MIB")},
        {kProgress, QStringLiteral("A progress line every S seconds; 0: none (default 60)."), QStringLiteral("S")},
        {kMinTaken, QStringLiteral("Least share of the responses that arrived whole the window must take (default 99)."),
         QStringLiteral("PERCENT")},
        {kDisplay, QStringLiteral("The receive area's mode: toggle (default), text or hex."), QStringLiteral("MODE")},
        {kToggle, QStringLiteral("With toggle: flip hex/text every S seconds and the time stamp every 2S (default 7)."),
         QStringLiteral("S")},
        {kUnplugMin, QStringLiteral("Unplug storms: shortest time between two (default 60)."), QStringLiteral("S")},
        {kUnplugMax, QStringLiteral("Longest time between two unplugs; 0: no unplugs (default 300)."),
         QStringLiteral("S")},
        {kLongOutage, QStringLiteral("How long a long outage lasts; the soak then reconnects by hand (default 20)."),
         QStringLiteral("S")},
        {kCorruptCrc, QStringLiteral("The device spoils the CRC of every Nth MODBUS response; 0: none (default 50)."),
         QStringLiteral("N")},
        {kLateEvery, QStringLiteral("The device holds back every Nth reply by --late-ms; 0: none (default 23)."),
         QStringLiteral("N")},
        {kLateMs, QStringLiteral("How late a late reply comes (default 1500)."), QStringLiteral("MS")},
        {kSplitEvery, QStringLiteral("The device sends every Nth reply in two parts 150 ms apart; 0: none (default 31)."),
         QStringLiteral("N")},
        {kReadSet, QStringLiteral("Read every parameter page (and save the set) about every S seconds; 0: never (default 180)."),
         QStringLiteral("S")},
        {kWriteSet, QStringLiteral("Write a parameter page with read-back every S seconds, the first after S/2; 0: never (default 600)."),
         QStringLiteral("S")},
        {kHelp, QStringLiteral("Show this help.")},
    });
}

} // namespace

// The synopsis is written by hand, so a new option has to be added to it as well as to addOptions.
// section() from field 2 leaves out the first two lines of the parser's own help, and the synopsis
// stands in their place.
QString soakUsage()
{
    QCommandLineParser parser;
    addOptions(parser);
    return QStringLiteral("Usage: serialdesk-soak --config PATH [--seconds S] [--poll-ms MS] [--noise RATE] "
                          "[--seed N] [--warmup S] [--rss-limit-mib MIB] [--min-taken PERCENT] [--progress S] [--display MODE] [--toggle S] "
                          "[--unplug-min S] [--unplug-max S] [--long-outage S] [--corrupt-crc N] [--late-every N] [--late-ms MS] [--split-every N] "
                          "[--read-set S] [--write-set S] [--device PATH]\n")
        + parser.helpText().section(QLatin1Char('\n'), 2);
}

// result.options is assigned only at the very end, after every check has passed. The early returns
// leave it untouched and set error or helpRequested instead, so a half-filled set of options never
// reaches the caller.
SoakOptionsResult parseSoakOptions(const QStringList &arguments)
{
    SoakOptionsResult result;
    QCommandLineParser parser;
    addOptions(parser);
    // Help is settled before the check for --config, so --help works on its own.
    switch (parseArguments(parser, arguments, Words::None, &result.error)) {
    case ArgumentsParse::Help:
        result.helpRequested = true;
        return result;
    case ArgumentsParse::Error:
        return result;
    case ArgumentsParse::Ok:
        break;
    }

    SoakOptions options;
    options.configPath = parser.value(kConfig);
    if (options.configPath.isEmpty()) {
        result.error = QStringLiteral("--config PATH is required.");
        return result;
    }
    options.devicePath = parser.value(kDevice);

    // target points into the local options object, so a value is stored there as soon as it
    // passes, and the object must outlive the table.
    struct IntOption
    {
        const QString &name;
        int *target;
        int low;
        int high;
    };
    // A day is the longest run; the poll interval stays above the window's 100 ms chunk pause.
    const IntOption ints[] = {
        {kSeconds, &options.seconds, 1, 86400},        {kPollMs, &options.pollMs, 10, 60000},
        {kWarmup, &options.warmupSeconds, 0, 86400},    {kProgress, &options.progressSeconds, 0, 86400},
        {kToggle, &options.toggleSeconds, 1, 86400},  {kMinTaken, &options.minTakenPercent, 0, 100},
        {kUnplugMin, &options.unplugMinSeconds, 1, 86400}, {kUnplugMax, &options.unplugMaxSeconds, 0, 86400},
        {kLongOutage, &options.longOutageSeconds, 2, 3600}, {kCorruptCrc, &options.corruptCrcEvery, 0, 1000000},
        {kLateEvery, &options.lateEvery, 0, 1000000},       {kLateMs, &options.lateMs, 1, 60000},
        {kSplitEvery, &options.splitEvery, 0, 1000000},
        {kReadSet, &options.readSetSeconds, 0, 86400},     {kWriteSet, &options.writeSetSeconds, 0, 86400},
    };
    // An option that was not given keeps its default without a range check. That matters for the
    // defaults that mean "not set": -1 for the warm-up and 0 for the poll interval lie outside the
    // ranges here and cannot be typed.
    for (const IntOption &option : ints) {
        if (!parser.isSet(option.name))
            continue;
        const auto value = wholeNumberIn(parser.value(option.name), option.low, option.high);
        if (!value) {
            // The user's text goes in last, because chained arg() calls would otherwise replace a
            // "%2" typed by the user with the next argument.
            result.error = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\".")
                               .arg(option.name)
                               .arg(option.low)
                               .arg(option.high)
                               .arg(parser.value(option.name));
            return result;
        }
        *option.target = int(*value);
    }
    // The comparison is case sensitive, so "Hex" is refused.
    if (parser.isSet(kDisplay)) {
        const QString mode = parser.value(kDisplay);
        if (mode == QLatin1String("toggle"))
            options.display = SoakOptions::Display::Toggle;
        else if (mode == QLatin1String("text"))
            options.display = SoakOptions::Display::Text;
        else if (mode == QLatin1String("hex"))
            options.display = SoakOptions::Display::Hex;
        else {
            result.error = QStringLiteral("--display wants toggle, text or hex, not \"%1\".").arg(mode);
            return result;
        }
    }
    if (parser.isSet(kNoise)) {
        const auto rate = numberIn(parser.value(kNoise), 0, 1000);
        if (!rate) {
            result.error = QStringLiteral("--noise wants bursts a second from 0 to 1000, not \"%1\".")
                               .arg(parser.value(kNoise));
            return result;
        }
        options.noiseRate = *rate;
    }
    // The upper bound is the largest quint32, so the cast below loses nothing. Without the option
    // the seed stays empty, which is distinct from a seed of 0.
    if (parser.isSet(kSeed)) {
        const auto seed = wholeNumberIn(parser.value(kSeed), 0, std::numeric_limits<quint32>::max());
        if (!seed) {
            result.error = QStringLiteral("--seed wants a number from 0 to 4294967295, not \"%1\".")
                               .arg(parser.value(kSeed));
            return result;
        }
        options.seed = quint32(*seed);
    }
    // The low end is excluded: a limit of 0 is an error, while there is no upper bound.
    if (parser.isSet(kRssLimit)) {
        const auto limit = numberIn(parser.value(kRssLimit), 0, std::numeric_limits<double>::infinity(), LowEnd::Above);
        if (!limit) {
            result.error = QStringLiteral("--rss-limit-mib wants a size above 0, not \"%1\".").arg(parser.value(kRssLimit));
            return result;
        }
        options.rssLimitMiB = *limit;
    }
    // Tested after the loop because either bound may come from its default: --unplug-max 30 alone
    // fails against the default minimum of 60. A maximum of 0 turns unplugs off, so the minimum
    // does not matter then.
    if (options.unplugMaxSeconds > 0 && options.unplugMaxSeconds < options.unplugMinSeconds) {
        result.error = QStringLiteral("--unplug-max must not be under --unplug-min (%1 s).").arg(options.unplugMinSeconds);
        return result;
    }
    // Equal is refused too, since the run has to go on past the warm-up: with --seconds 5, a
    // warm-up of 4 passes and 5 does not. The unset -1 passes here and is worked out in
    // warmupSecondsFor.
    if (options.warmupSeconds >= options.seconds) {
        result.error = QStringLiteral("--warmup must be shorter than the run (%1 s).").arg(options.seconds);
        return result;
    }
    result.options = options;
    return result;
}

// A warm-up that was given is used as it is, 0 included. Otherwise it is a tenth of the run held
// between 5 and 60 seconds, and then kept below the run's length: 600 s gives 60, 30 s gives 5
// rather than 3, and 3 s gives 2 because the minimum of 5 would outlast the run. A run of 1 s gets
// 0.
int warmupSecondsFor(const SoakOptions &options)
{
    if (options.warmupSeconds >= 0)
        return options.warmupSeconds;
    return std::min(options.seconds - 1, std::clamp(options.seconds / 10, 5, 60));
}

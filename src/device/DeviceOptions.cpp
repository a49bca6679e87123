/*
 * Turns the argument list into a DeviceOptions, an error text or a request for help. One option
 * table feeds both the usage text and the parser, so the two describe the same set. Parsing takes
 * the options one after another and stops at the first bad value. The result receives its options
 * only on the last step, so a caller that got an error or a help request finds none filled in.
 */
#include "DeviceOptions.h"

#include <QCommandLineParser>

#include <limits>
#include <utility>

namespace {

// Names without their dashes, used both to register an option and to look it up. The error texts
// put the "--" in front themselves.
const QString kConfig = QStringLiteral("config");
const QString kLink = QStringLiteral("link");
const QString kDelay = QStringLiteral("delay");
const QString kSplit = QStringLiteral("split");
const QString kDelayEvery = QStringLiteral("delay-every");
const QString kSplitEvery = QStringLiteral("split-every");
const QString kCorruptCrc = QStringLiteral("corrupt-crc");
const QString kVerbose = QStringLiteral("verbose");
const QString kFrozen = QStringLiteral("frozen");
const QString kNoise = QStringLiteral("noise");
const QString kSeed = QStringLiteral("seed");
const QString kStats = QStringLiteral("stats");
const QString kHelp = QStringLiteral("help");

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Plays the device a config.xml describes on a pseudo-terminal: "
                       "ASCII parameter commands and a MODBUS RTU slave.\n"
                       "The slave serves function 3 (holding registers) and function 4 (input registers) "
                       "as the auto-read pages' funcCode says, each row in its dataType (uint16, int16, "
                       "uint32, int32, float32) and byteOrder (ABCD, CDAB, BADC, DCBA): int16 goes "
                       "negative, uint32 counts up, float32 carries a fraction. Functions no page reads "
                       "get exception 01."));
    // An entry with a third string takes a value and is read with value(). One without is a plain
    // switch, for which only isSet() tells anything.
    parser.addOptions({
        {kConfig, QStringLiteral("The config.xml to play."), QStringLiteral("PATH")},
        {kLink, QStringLiteral("Also make a symlink at PATH to the pty."), QStringLiteral("PATH")},
        {kDelay, QStringLiteral("Wait MS before each reply."), QStringLiteral("MS")},
        {kSplit, QStringLiteral("Send each reply in two parts 150 ms apart.")},
        {kDelayEvery, QStringLiteral("--delay holds back every Nth reply only (default 1: each)."), QStringLiteral("N")},
        {kSplitEvery, QStringLiteral("--split cuts every Nth reply only (default 1: each)."), QStringLiteral("N")},
        {kCorruptCrc, QStringLiteral("Every Nth MODBUS response gets a wrong CRC."), QStringLiteral("N")},
        {kVerbose, QStringLiteral("Log every frame in and out (hex) on stderr.")},
        {kFrozen, QStringLiteral("Registers keep their values at t = 0.")},
        {kNoise, QStringLiteral("Also send RATE bursts of noise a second, at random moments."), QStringLiteral("RATE")},
        {kSeed, QStringLiteral("Seed of the noise, to repeat a run."), QStringLiteral("N")},
        {kStats, QStringLiteral("At exit, print on stderr what was sent.")},
        {kHelp, QStringLiteral("Show this help.")},
    });
}

} // namespace

// Qt's help text starts with a usage line of its own. section() from field 1 on drops that line,
// and the handwritten one stands in its place, so an option added to the table has to be added to
// this line by hand as well.
QString deviceUsage()
{
    QCommandLineParser parser;
    addOptions(parser);
    return QStringLiteral("Usage: serialdesk-device --config PATH [--link PATH] [--delay MS] [--delay-every N] [--split] [--split-every N] "
                          "[--corrupt-crc N] [--verbose] [--frozen] [--noise RATE] [--seed N] [--stats]\n")
        + parser.helpText().section(QLatin1Char('\n'), 1);
}

DeviceOptionsResult parseDeviceOptions(const QStringList &arguments)
{
    DeviceOptionsResult result;
    QCommandLineParser parser;
    addOptions(parser);
    // The parser's own complaint lands in result.error through the pointer, so the error case has
    // nothing to add. Values may be read only after the Ok case.
    switch (parseArguments(parser, arguments, Words::None, &result.error)) {
    case ArgumentsParse::Help:
        result.helpRequested = true;
        return result;
    case ArgumentsParse::Error:
        return result;
    case ArgumentsParse::Ok:
        break;
    }

    DeviceOptions options;
    options.configPath = parser.value(kConfig);
    // value() gives an empty string for an option that was left out as well as for one given an
    // empty value, so this one test refuses both.
    if (options.configPath.isEmpty()) {
        result.error = QStringLiteral("--config PATH is required.");
        return result;
    }
    options.linkPath = parser.value(kLink);
    if (parser.isSet(kDelay)) {
        // 0 is accepted and equals the default, no wait. Capping the range at the largest int is
        // what keeps the cast below from losing anything.
        const auto delay = wholeNumberIn(parser.value(kDelay), 0, std::numeric_limits<int>::max());
        if (!delay) {
            result.error = QStringLiteral("--delay wants a number of milliseconds, not \"%1\".")
                               .arg(parser.value(kDelay));
            return result;
        }
        options.delayMs = int(*delay);
    }
    // Each pair ties an option name to the field it sets, both by pointer, so the loop writes
    // straight into options: "--split-every 3" leaves options.splitEvery at 3. An option not given
    // keeps its default of 1.
    for (const auto &[name, target] : {std::pair{&kDelayEvery, &options.delayEvery}, std::pair{&kSplitEvery, &options.splitEvery}}) {
        if (!parser.isSet(*name))
            continue;
        // The count starts at 1, which means each reply; 0 is answered with the error.
        const auto every = wholeNumberIn(parser.value(*name), 1, std::numeric_limits<int>::max());
        if (!every) {
            result.error = QStringLiteral("--%1 wants a count of 1 or more, not \"%2\".").arg(*name, parser.value(*name));
            return result;
        }
        *target = int(*every);
    }
    if (parser.isSet(kCorruptCrc)) {
        // The default 0 means that no CRC is spoiled, and it can't be typed in: leaving the option
        // out is the way to get it.
        const auto every = wholeNumberIn(parser.value(kCorruptCrc), 1, std::numeric_limits<int>::max());
        if (!every) {
            result.error = QStringLiteral("--corrupt-crc wants a count of 1 or more, not \"%1\".")
                               .arg(parser.value(kCorruptCrc));
            return result;
        }
        options.corruptCrcEvery = int(*every);
    }
    if (parser.isSet(kNoise)) {
        // More than a burst a millisecond would be a flood, not noise.
        const auto rate = numberIn(parser.value(kNoise), 0, 1000, LowEnd::Above);
        // LowEnd::Above shuts out the lower bound itself, so 0 is an error while 0.5, a burst
        // every two seconds on average, passes. LineNoise needs a rate above zero; a quiet line
        // comes from omitting the option.
        if (!rate) {
            result.error = QStringLiteral("--noise wants bursts per second, above 0 and at most 1000, not \"%1\".")
                               .arg(parser.value(kNoise));
            return result;
        }
        options.noiseRate = *rate;
    }
    if (parser.isSet(kSeed)) {
        // Seed 0 is a valid seed, so "not given" can't be told by the number. The optional stays
        // unset for that case instead.
        const auto seed = wholeNumberIn(parser.value(kSeed), 0, std::numeric_limits<quint32>::max());
        if (!seed) {
            result.error = QStringLiteral("--seed wants a number from 0 to 4294967295, not \"%1\".")
                               .arg(parser.value(kSeed));
            return result;
        }
        options.noiseSeed = quint32(*seed);
    }
    options.stats = parser.isSet(kStats);
    options.split = parser.isSet(kSplit);
    options.verbose = parser.isSet(kVerbose);
    options.frozen = parser.isSet(kFrozen);
    result.options = options;
    return result;
}

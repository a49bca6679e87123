/*
 * Turns a command line into a DeviceOptions value, an error text or a help request. One option
 * table feeds both the parser and the help text. Parsing stops at the first problem, and
 * result.options is filled only once every check has passed.
 */
#include "DeviceOptions.h"

#include <QCommandLineParser>

namespace {

const QString kConfig = QStringLiteral("config");
const QString kLink = QStringLiteral("link");
const QString kDelay = QStringLiteral("delay");
const QString kSplit = QStringLiteral("split");
const QString kCorruptCrc = QStringLiteral("corrupt-crc");
const QString kVerbose = QStringLiteral("verbose");
const QString kFrozen = QStringLiteral("frozen");
const QString kHelp = QStringLiteral("help");

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Plays the device a config.xml describes on a pseudo-terminal: "
                       "ASCII parameter commands and a MODBUS RTU slave."));
    parser.addOptions({
        {kConfig, QStringLiteral("The config.xml to play."), QStringLiteral("PATH")},
        {kLink, QStringLiteral("Also make a symlink at PATH to the pty."), QStringLiteral("PATH")},
        {kDelay, QStringLiteral("Wait MS before each reply."), QStringLiteral("MS")},
        {kSplit, QStringLiteral("Send each reply in two parts 150 ms apart.")},
        {kCorruptCrc, QStringLiteral("Every Nth MODBUS response gets a wrong CRC."), QStringLiteral("N")},
        {kVerbose, QStringLiteral("Log every frame in and out (hex) on stderr.")},
        {kFrozen, QStringLiteral("Registers keep their values at t = 0.")},
        {kHelp, QStringLiteral("Show this help.")},
    });
}

// Gives nullopt for text that is no whole decimal int, such as "", "1.5" or a number too big for
// int, and for negatives. "0" passes, so a caller that can't use zero has to test for it.
std::optional<int> nonNegative(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

// The synopsis is written by hand, so a new option has to be added here as well as in
// addOptions(). Sections count from 0, so section(..., 2) skips the first two lines of Qt's help
// text, among them the Usage line that Qt generates.
QString deviceUsage()
{
    QCommandLineParser parser;
    addOptions(parser);
    return QStringLiteral("Usage: serialdesk-device --config PATH [--link PATH] [--delay MS] [--split] "
                          "[--corrupt-crc N] [--verbose] [--frozen]\n")
        + parser.helpText().section(QLatin1Char('\n'), 2);
}

DeviceOptionsResult parseDeviceOptions(const QStringList &arguments)
{
    DeviceOptionsResult result;
    QCommandLineParser parser;
    addOptions(parser);
    // parse() only reports failure, where process() would print and exit by itself. It takes the
    // first argument to be the program name and skips it.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Tested before the required option, so --help works without --config.
    if (parser.isSet(kHelp)) {
        result.helpRequested = true;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return result;
    }

    DeviceOptions options;
    options.configPath = parser.value(kConfig);
    // Catches both a missing --config and an empty one, as value() gives an empty string for
    // either.
    if (options.configPath.isEmpty()) {
        result.error = QStringLiteral("--config PATH is required.");
        return result;
    }
    options.linkPath = parser.value(kLink);
    // Without the option, delayMs keeps the default that DeviceOptions gives it.
    if (parser.isSet(kDelay)) {
        const auto delay = nonNegative(parser.value(kDelay));
        if (!delay) {
            result.error = QStringLiteral("--delay wants a number of milliseconds, not \"%1\".")
                               .arg(parser.value(kDelay));
            return result;
        }
        options.delayMs = *delay;
    }
    if (parser.isSet(kCorruptCrc)) {
        const auto every = nonNegative(parser.value(kCorruptCrc));
        // nonNegative() lets 0 through, but "every 0th response" has no meaning, so it is refused
        // here.
        if (!every || *every == 0) {
            result.error = QStringLiteral("--corrupt-crc wants a count of 1 or more, not \"%1\".")
                               .arg(parser.value(kCorruptCrc));
            return result;
        }
        options.corruptCrcEvery = *every;
    }
    options.split = parser.isSet(kSplit);
    options.verbose = parser.isSet(kVerbose);
    options.frozen = parser.isSet(kFrozen);
    result.options = options;
    return result;
}

/*
 * Reads the bench's command line, expands it into the cases to run and writes both back as
 * arguments. Mode, stamps, auto-clear and rate each hold a list of values, and cases() forms every
 * combination of them. RxCase::arguments() and sharedArguments() use the spelling that parse()
 * reads, so a case can be handed to another process. A new option that such a process needs must
 * therefore be added to parse() and to one of these two.
 */
#include "RxOptions.h"

namespace {

// The parameters on and off are the words that stand for true and false: for --mode they are "hex"
// and "text". "both" puts true first, which makes it the first case to run. An unknown word leaves
// *out as it was.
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

// A rate of 0 means full speed. A typed number must be above 0, so that value comes only from the
// words "full" and "both". "300k" is matched as a word, not as a number with a suffix: "200k" is
// refused.
bool parseRate(const QString &value, QVector<double> *out)
{
    if (value == QLatin1String("full")) {
        *out = {0};
    } else if (value == QLatin1String("300k")) {
        *out = {RxOptions::kPacedRate};
    } else if (value == QLatin1String("both")) {
        *out = {0, RxOptions::kPacedRate};
    } else {
        bool ok = false;
        const double rate = value.toDouble(&ok);
        if (!ok || rate <= 0)
            return false;
        *out = {rate};
    }
    return true;
}

// Fractions are allowed, so "0.5" is half a second for the options that use this.
bool parsePositive(const QString &value, double *out)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || number <= 0)
        return false;
    *out = number;
    return true;
}

// Accepts whole numbers from 1 to 999; "0", "1000" and "2.5" are refused.
bool parseMilliseconds(const QString &value, int *out)
{
    bool ok = false;
    const int ms = value.toInt(&ok);
    if (!ok || ms <= 0 || ms >= 1000)
        return false;
    *out = ms;
    return true;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// The rate is shown in units of 1024 bytes without decimals, so 307200 reads "paced 300 KB/s".
QString RxCase::title() const
{
    const QString rate = bytesPerSecond > 0
        ? QStringLiteral("paced %1 KB/s").arg(bytesPerSecond / 1024, 0, 'f', 0)
        : QStringLiteral("full speed");
    return QStringLiteral("%1, stamps %2, auto-clear %3, %4")
        .arg(hex ? QStringLiteral("hex") : QStringLiteral("text"), onOff(stamps), onOff(autoClear), rate);
}

// Gives each of the four options a single value, so parse() gets exactly one case from them, as
// --run demands. The rate is rounded to whole bytes per second.
QStringList RxCase::arguments() const
{
    return {QStringLiteral("--mode"), hex ? QStringLiteral("hex") : QStringLiteral("text"),
            QStringLiteral("--stamps"), onOff(stamps),
            QStringLiteral("--autoclear"), onOff(autoClear),
            QStringLiteral("--rate"), bytesPerSecond > 0 ? QString::number(bytesPerSecond, 'f', 0)
                                                         : QStringLiteral("full")};
}

// Works on a local copy, so a failure leaves *out untouched and sets *error. When an option is
// repeated, the last value wins.
bool RxOptions::parse(const QStringList &args, RxOptions *out, QString *error)
{
    RxOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString &name = args[i];
        // Options without a value are matched first, through a pointer to their flag. Every other
        // name takes the next argument as its value.
        if (bool *flag = name == QLatin1String("--run")           ? &options.singleRun
                         : name == QLatin1String("--profile")       ? &options.profile
                         : name == QLatin1String("--rx-no-shaping") ? &options.rxNoShaping
                                                                    : nullptr) {
            *flag = true;
            continue;
        }
        // An unknown option in last place also ends up here, as names are compared only after a
        // value was found; hence the wording of the message.
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1: unknown option or missing value").arg(name);
            return false;
        }
        const QString &value = args[++i];
        bool ok = true;
        if (name == QLatin1String("--mode"))
            ok = parseSwitch(value, &options.hexModes, QStringLiteral("hex"), QStringLiteral("text"));
        else if (name == QLatin1String("--stamps"))
            ok = parseSwitch(value, &options.stampModes, QStringLiteral("on"), QStringLiteral("off"));
        else if (name == QLatin1String("--autoclear"))
            ok = parseSwitch(value, &options.autoClearModes, QStringLiteral("on"), QStringLiteral("off"));
        else if (name == QLatin1String("--rate"))
            ok = parseRate(value, &options.rates);
        else if (name == QLatin1String("--seconds"))
            ok = parsePositive(value, &options.seconds);
        else if (name == QLatin1String("--idle"))
            ok = parsePositive(value, &options.idleSeconds);
        else if (name == QLatin1String("--drain-timeout"))
            ok = parsePositive(value, &options.drainTimeoutSeconds);
        else if (name == QLatin1String("--banner")) {
            QVector<bool> banner;
            // The banner is one setting for the whole run and not part of a case, so "both", which
            // yields two values, is refused by the size test.
            ok = parseSwitch(value, &banner, QStringLiteral("on"), QStringLiteral("off")) && banner.size() == 1;
            // After a failed parse the list is empty; value() then gives true instead of reading
            // out of range.
            options.banner = banner.value(0, true);
        } else if (name == QLatin1String("--burst-ms"))
            ok = parseMilliseconds(value, &options.burstMs);
        else if (name == QLatin1String("--flush-ms"))
            ok = parseMilliseconds(value, &options.flushMs);
        else if (name == QLatin1String("--app-dir"))
            options.appDir = value;
        else {
            *error = QStringLiteral("unknown option %1").arg(name);
            return false;
        }
        if (!ok) {
            *error = QStringLiteral("bad value \"%1\" for %2").arg(value, name);
            return false;
        }
    }
    // Checked after the loop, because the options may come in any order. "--autoclear both --rate
    // both" alone makes 2 x 2 = 4 cases and can't go with --run.
    if (options.singleRun && options.cases().size() != 1) {
        *error = QStringLiteral("--run takes exactly one mode, stamps, auto-clear and rate");
        return false;
    }
    *out = options;
    return true;
}

QString RxOptions::usage()
{
    return QStringLiteral(
        "usage: rxbench [--mode hex|text|both] [--stamps on|off|both] [--autoclear on|off|both]\n"
        "               [--rate full|300k|both|BYTES_PER_S] [--seconds N] [--idle N]\n"
        "               [--drain-timeout N] [--banner on|off] [--app-dir DIR] [--burst-ms N]\n"
        "               [--profile] [--rx-no-shaping] [--flush-ms N]\n"
        "Defaults: hex, stamps on, auto-clear both, rate both (300k = 307200 B/s), 10 s each.\n"
        "Each combination runs in its own process; --run runs one here.\n"
        "--burst-ms: a paced writer writes what is due every N ms (default 1).\n"
        "--profile: where the GUI thread spends its time, by event.\n"
        "What-if knobs, changing the window from outside to try a fix before making it:\n"
        "--rx-no-shaping: the receive area's font gets QFont::PreferNoShaping;\n"
        "--flush-ms N: the receive area is updated every N ms instead of the window's own interval.\n");
}

// The rate changes fastest and the mode slowest. Hex with stamps on and "both" for the other two
// gives auto-clear on at full speed, on paced, off at full speed, off paced.
QVector<RxCase> RxOptions::cases() const
{
    QVector<RxCase> out;
    for (bool hex : hexModes)
        for (bool stamps : stampModes)
            for (bool autoClear : autoClearModes)
                for (double rate : rates)
                    out.append({hex, stamps, autoClear, rate});
    return out;
}

// Holds what is the same for every case. --run is not among these arguments, so a caller that
// wants a single run has to add it.
QStringList RxOptions::sharedArguments() const
{
    QStringList args{QStringLiteral("--seconds"), QString::number(seconds),
            QStringLiteral("--idle"), QString::number(idleSeconds),
            QStringLiteral("--drain-timeout"), QString::number(drainTimeoutSeconds),
            QStringLiteral("--banner"), onOff(banner),
            QStringLiteral("--app-dir"), appDir};
    args << QStringLiteral("--burst-ms") << QString::number(burstMs);
    if (profile)
        args << QStringLiteral("--profile");
    if (rxNoShaping)
        args << QStringLiteral("--rx-no-shaping");
    // Left out unless set, because parseMilliseconds() would refuse a 0.
    if (flushMs > 0)
        args << QStringLiteral("--flush-ms") << QString::number(flushMs);
    return args;
}

/*
 * Carries a command line from raw words to an exit code. parseArguments settles what the parser
 * alone can decide, the number functions check the values of options, and exitForArguments turns
 * the outcome into output and a code for main. Failures travel as text or as an empty optional.
 */
#include "CommandLine.h"

#include <QCommandLineParser>

#include <cstdio>

ArgumentsParse parseArguments(QCommandLineParser &parser, const QStringList &arguments, Words words,
                              QString *error)
{
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return ArgumentsParse::Error;
    }
    // Tested before the stray words, so help wins over those; an unknown option has already failed
    // above.
    if (parser.isSet(QStringLiteral("help")))
        return ArgumentsParse::Help;
    if (words == Words::None && !parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst());
        return ArgumentsParse::Error;
    }
    return ArgumentsParse::Ok;
}

std::optional<qint64> wholeNumberIn(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    // Text that is no decimal number, or does not fit in 64 bits, clears ok. Both bounds belong to
    // the range.
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> numberIn(const QString &text, double low, double high, LowEnd lowEnd)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    const bool aboveLow = lowEnd == LowEnd::Above ? value > low : value >= low;
    // Comparisons with NaN are false, so the negated form turns it down, where value > high would
    // not. With low 0, "0" passes for From and fails for Above.
    if (!ok || !aboveLow || !(value <= high))
        return std::nullopt;
    return value;
}

std::optional<int> exitForArguments(const char *program, bool helpRequested, const QString &error,
                                    const QString &usage, UsageAfterError usageAfterError)
{
    // Help comes first, even when an error is set as well.
    if (helpRequested) {
        std::fputs(usage.toUtf8().constData(), stdout);
        return 0;
    }
    if (error.isEmpty())
        return std::nullopt;
    std::fprintf(stderr, "%s: %s\n", program, error.toUtf8().constData());
    if (usageAfterError == UsageAfterError::Yes)
        std::fputs(usage.toUtf8().constData(), stderr);
    return 2;
}

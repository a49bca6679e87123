#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <limits>
#include <optional>

class QCommandLineParser;

// What the command-line programs share: how their arguments are first taken apart, numbers
// within a range, and how a program ends on --help or a usage error.

// A program's options, or why there are none.
template <typename Options>
struct ParsedOptions
{
    std::optional<Options> options;
    bool helpRequested = false;
    QString error; // set: a usage error, one line
};

enum class Words { None, Allowed };

// Parses arguments (arguments[0] is the program) with the options parser already has, one of them
// named "help". Ok: go on with the program's own checks; Help: --help was given; Error: *error says
// why not (an unknown option, a missing value or, with Words::None, any word that is no option).
enum class ArgumentsParse { Ok, Help, Error };
ArgumentsParse parseArguments(QCommandLineParser &parser, const QStringList &arguments, Words words,
                              QString *error);

// The whole number text says, when it lies within [low, high].
std::optional<qint64> wholeNumberIn(const QString &text, qint64 low = std::numeric_limits<qint64>::min(),
                                    qint64 high = std::numeric_limits<qint64>::max());

// The number text says, when it lies within low..high; Above leaves low itself out. NaN never does.
enum class LowEnd { From, Above };
std::optional<double> numberIn(const QString &text, double low, double high, LowEnd lowEnd = LowEnd::From);

// How main ends on what the parse found: the usage on standard output and 0 for --help; for an
// error, "program: error" as one line on standard error, then the usage if usageAfterError, and 2.
// nullopt: the options are good and the program goes on.
enum class UsageAfterError { No, Yes };
std::optional<int> exitForArguments(const char *program, bool helpRequested, const QString &error,
                                    const QString &usage, UsageAfterError usageAfterError);

template <typename Options>
std::optional<int> exitForArguments(const char *program, const ParsedOptions<Options> &parsed, const QString &usage,
                                    UsageAfterError usageAfterError)
{
    return exitForArguments(program, parsed.helpRequested, parsed.options ? QString() : parsed.error, usage,
                            usageAfterError);
}

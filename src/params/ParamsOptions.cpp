/*
 * Turns the argument list into a filled set of options, or into a help flag or one translated
 * message saying what is wrong. The general parser runs first; the first positional word then
 * picks the command, which decides how many words may follow and which options may go with it.
 * Connection settings common to the three commands are checked last. Checking stops at the first
 * fault, so the caller gets a single message. Files and ports are not opened here.
 */
#include "ParamsOptions.h"

#include "ConfigReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <limits>

namespace {

// Gives the free function below a tr() in the "ParamsTool" context, the same one the Session class
// uses for its messages.
class Text
{
    Q_DECLARE_TR_FUNCTIONS(ParamsTool)
};

} // namespace

QString paramsUsage()
{
    return QStringLiteral(
        "usage: serialdesk-params --config FILE --port PORT --baud BAUD [--timeout MS] [--retries N] [--verbose]\n"
        "                         read [-o FILE] [--page CAPTION]\n"
        "                         write FILE [--dry-run]\n"
        "                         diff FILE\n");
}

ParamsOptionsResult parseParamsOptions(const QStringList &arguments)
{
    ParamsOptionsResult result;
    ParamsOptions o;
    QCommandLineParser parser;
    // The third argument, a value name, is what makes an option take a value; those declared
    // without one, such as verbose, are plain flags.
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("PORT"));
    const QCommandLineOption baud(QStringLiteral("baud"), QString(), QStringLiteral("BAUD"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("MS"));
    const QCommandLineOption retries(QStringLiteral("retries"), QString(), QStringLiteral("N"));
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("FILE"));
    const QCommandLineOption page(QStringLiteral("page"), QString(), QStringLiteral("CAPTION"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({config, port, baud, timeout, retries, verbose, output, page, dryRun, help});
    switch (parseArguments(parser, arguments, Words::Allowed, &result.error)) {
    case ArgumentsParse::Help:
        result.helpRequested = true;
        return result;
    case ArgumentsParse::Error:
        return result;
    case ArgumentsParse::Ok:
        break;
    }
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        result.error = Text::tr("缺少命令：read、write 或 diff");
        return result;
    }
    const QString command = args.first();
    if (command == QLatin1String("read")) {
        o.command = ParamsOptions::Read;
        // args still counts the command word itself, so read alone has size 1, while write or diff
        // with its file has size 2.
        if (args.size() != 1) {
            result.error = Text::tr("read 不接受参数“%1”").arg(args.at(1));
            return result;
        }
        o.file = parser.value(output);
        o.page = parser.value(page);
        // An empty page later means all pages, so a given but empty caption is refused here
        // instead of silently widening the read.
        if (parser.isSet(page) && o.page.isEmpty()) {
            result.error = Text::tr("--page 需要页名");
            return result;
        }
    } else if (command == QLatin1String("write") || command == QLatin1String("diff")) {
        o.command = command == QLatin1String("write") ? ParamsOptions::Write : ParamsOptions::Diff;
        if (args.size() != 2) {
            result.error = Text::tr("%1 需要一个参数文件").arg(command);
            return result;
        }
        o.file = args.at(1);
        if (parser.isSet(output) || parser.isSet(page)) {
            result.error = Text::tr("-o 和 --page 只用于 read");
            return result;
        }
    } else {
        result.error = Text::tr("未知命令“%1”：应为 read、write 或 diff").arg(command);
        return result;
    }
    if (parser.isSet(dryRun) && o.command != ParamsOptions::Write) {
        result.error = Text::tr("--dry-run 只用于 write");
        return result;
    }
    o.dryRun = parser.isSet(dryRun);
    o.verbose = parser.isSet(verbose);

    // An option given with an empty value counts as missing, so --port "" gets the same message as
    // no --port.
    for (const auto *required : {&config, &port, &baud}) {
        if (!parser.isSet(*required) || parser.value(*required).isEmpty()) {
            result.error = Text::tr("缺少 --%1").arg(required->names().first());
            return result;
        }
    }
    o.configPath = parser.value(config);
    o.port = parser.value(port);
    const auto b = parseConfigInteger(parser.value(baud));
    if (!b || *b <= 0) {
        result.error = Text::tr("波特率“%1”无效：波特率必须是正整数").arg(parser.value(baud));
        return result;
    }
    o.baud = *b;
    // An absent option succeeds without touching the target, which keeps the struct's defaults:
    // 1000 ms and 0 retries. The upper bound of int's maximum keeps the later cast from losing
    // digits.
    auto number = [&](const QCommandLineOption &option, int least, int *into) {
        if (!parser.isSet(option))
            return true;
        const auto v = wholeNumberIn(parser.value(option), least, std::numeric_limits<int>::max());
        if (!v) {
            result.error = Text::tr("--%1 的值“%2”无效").arg(option.names().first(), parser.value(option));
            return false;
        }
        *into = int(*v);
        return true;
    };
    // The || stops at the first failure, so a bad timeout's message is not overwritten by one
    // about retries.
    if (!number(timeout, 1, &o.timeoutMs) || !number(retries, 0, &o.retries))
        return result;
    // Options are handed over only here, after every check; the earlier returns leave
    // result.options unset.
    result.options = o;
    return result;
}

// serialdesk-pkgcheck --config FILE [--banner FILE] [--pages] [--params]
// Refuses a config.xml the program's reader faults on (FILE:LINE:COLUMN: message) and a banner the
// window could not show. --pages lists the pages the config describes, one "group<TAB>caption" a
// line; --params the parameter rows, one "address<TAB>caption" a line.
#include "ConfigReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImageReader>

#include <cstdio>

namespace {

void printLine(const QString &text, FILE *to)
{
    // The bytes from toUtf8() are a temporary that lives until the end of this statement, so the
    // pointer stays valid for the whole fputs call.
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), to);
}

// A template because the page lists hold different page types; a caption is all it needs from
// each.
template <typename Pages>
void printPages(const QString &group, const Pages &pages)
{
    for (const auto &page : pages)
        printLine(group + QLatin1Char('\t') + page.caption, stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption configOption(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption bannerOption(QStringLiteral("banner"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption pagesOption(QStringLiteral("pages"));
    const QCommandLineOption paramsOption(QStringLiteral("params"));
    parser.addOptions({configOption, bannerOption, pagesOption, paramsOption});
    // parse() returns false on a bad option where process() would exit by itself, so a bad command
    // line, a missing --config and an empty path all end in the usage text below.
    const QString configPath = parser.parse(QCoreApplication::arguments()) ? parser.value(configOption) : QString();
    if (configPath.isEmpty() || !parser.positionalArguments().isEmpty()) {
        printLine(QStringLiteral("usage: serialdesk-pkgcheck --config FILE [--banner FILE] [--pages] [--params]"), stderr);
        // 2 means a wrong command line, 1 a refused file, 0 that everything asked for passed.
        return 2;
    }
    const QString bannerPath = parser.value(bannerOption);

    const ConfigReadResult result = readConfigFile(configPath);
    if (result.fault) {
        QString place = configPath;
        if (result.fault->line > 0)
            place += QStringLiteral(":%1:%2").arg(result.fault->line).arg(result.fault->column);
        printLine(place + QStringLiteral(": ") + result.fault->message, stderr);
        return 1;
    }
    if (!bannerPath.isEmpty()) {
        QImageReader reader(bannerPath);
        // The picture is really decoded, since a known format alone does not prove that its data
        // can be read.
        if (reader.read().isNull()) {
            printLine(bannerPath + QStringLiteral(": not a readable picture: ") + reader.errorString(), stderr);
            return 1;
        }
    }
    // Listing starts only after both checks, so a refused file leaves stdout empty.
    if (parser.isSet(pagesOption)) {
        printPages(QStringLiteral("DYNC"), result.config.paramPages);
        printPages(QStringLiteral("FIX"), result.config.fixedPages);
        printPages(QStringLiteral("AUTO"), result.config.autoPages);
    }
    if (parser.isSet(paramsOption)) {
        for (const auto &page : result.config.paramPages)
            for (const ParamRow &row : page.rows)
                printLine(QString::number(row.addr) + QLatin1Char('\t') + row.caption, stdout);
    }
    return 0;
}

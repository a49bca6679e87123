/*
 * Builds the report for a config file: it has the reader collect all faults, merges them with the
 * warnings by position, writes one line for each and adds a summary and exit code.
 */
#include "ConfigCheck.h"

#include "ConfigReader.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

struct CheckText
{
    Q_DECLARE_TR_FUNCTIONS(ConfigCheck)
};

struct Finding
{
    ConfigFault fault;
    bool warning = false;
};

} // namespace

ConfigCheckReport checkConfigFile(const QString &path, ConfigWarnings warnings)
{
    ConfigCheckReport report;
    const ConfigReadResult result = readConfigFile(path, ConfigReadMode::AllFaults);
    if (!result.readable) {
        // The reader sets fault whenever it reports a file as unreadable, so this dereference
        // holds.
        report.error = result.fault->what;
        report.exitCode = 2;
        return report;
    }
    // XML that is not well-formed (always the last fault) ends the list; the rest follows the file
    // (a page's own attributes are checked after its rows).
    QVector<Finding> findings;
    // The reader appends the XML fault last, so a malformed file with 3 faults has 2 to sort; the
    // third is added after the sort, whatever its position.
    const qsizetype sortedFaults = result.faults.size() - (result.wellFormed ? 0 : 1);
    for (qsizetype i = 0; i < sortedFaults; ++i)
        findings.append({result.faults.at(i), false});
    for (const ConfigFault &warning : result.warnings)
        findings.append({warning, true});
    // Faults were appended before warnings, and the stable sort keeps that order where line and
    // column are equal.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        return a.fault.line != b.fault.line ? a.fault.line < b.fault.line : a.fault.column < b.fault.column;
    });
    if (!result.wellFormed)
        findings.append({result.faults.constLast(), false});
    for (const Finding &finding : findings) {
        const ConfigFault &fault = finding.fault;
        // Compares addresses, so the loop must go over findings by reference and leave the vector
        // unchanged.
        const bool ends = !result.wellFormed && &finding == &findings.constLast();
        QString what = fault.what;
        if (ends)
            what = CheckText::tr("XML 格式错误：%1").arg(fault.what);
        else if (finding.warning)
            what = CheckText::tr("警告：%1").arg(fault.what);
        report.lines << QStringLiteral("%1:%2:%3: %4").arg(path).arg(fault.line).arg(fault.column).arg(what);
    }
    const int faultCount = int(result.faults.size());
    const int warningCount = int(result.warnings.size());
    QString summary;
    if (faultCount == 0)
        summary = CheckText::tr("%1：没有发现错误").arg(path);
    else if (!result.wellFormed)
        summary = CheckText::tr("%1：%n 处错误，第 %2 行之后无法检查", nullptr, faultCount)
                      .arg(path)
                      .arg(result.faults.last().line);
    else
        summary = CheckText::tr("%1：%n 处错误", nullptr, faultCount).arg(path);
    if (warningCount > 0)
        summary += CheckText::tr("，%n 处警告", nullptr, warningCount);
    report.lines << summary;
    const bool warningsCount = warnings == ConfigWarnings::AreFaults && warningCount > 0;
    // The condition groups as (faults or counted warnings) ? 1 : 0. With no faults and 2 warnings
    // the code is 0 under Allowed and 1 under AreFaults.
    report.exitCode = faultCount > 0 || warningsCount ? 1 : 0;
    return report;
}

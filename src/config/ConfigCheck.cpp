#include "ConfigCheck.h"

#include "ConfigReader.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

struct CheckText
{
    Q_DECLARE_TR_FUNCTIONS(ConfigCheck)
};

} // namespace

ConfigCheckReport checkConfigFile(const QString &path)
{
    ConfigCheckReport report;
    const ConfigReadResult result = readConfigFile(path, ConfigReadMode::AllFaults);
    if (!result.readable) {
        report.error = result.fault->what;
        report.exitCode = 2;
        return report;
    }
    QVector<ConfigFault> faults = result.faults;
    // A page's own attributes are checked after its rows; the list follows the file, and XML that
    // is not well-formed (always the last fault) ends it.
    std::stable_sort(faults.begin(), faults.end() - (result.wellFormed ? 0 : 1),
                     [](const ConfigFault &a, const ConfigFault &b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    for (const ConfigFault &fault : faults) {
        const bool ends = !result.wellFormed && &fault == &faults.constLast();
        const QString what = ends ? CheckText::tr("XML 格式错误：%1").arg(fault.what) : fault.what;
        report.lines << QStringLiteral("%1:%2:%3: %4").arg(path).arg(fault.line).arg(fault.column).arg(what);
    }
    if (faults.isEmpty())
        report.lines << CheckText::tr("%1：没有发现错误").arg(path);
    else if (!result.wellFormed)
        report.lines << CheckText::tr("%1：%n 处错误，第 %2 行之后无法检查", nullptr, int(faults.size()))
                            .arg(path)
                            .arg(faults.last().line);
    else
        report.lines << CheckText::tr("%1：%n 处错误", nullptr, int(faults.size())).arg(path);
    report.exitCode = faults.isEmpty() ? 0 : 1;
    return report;
}

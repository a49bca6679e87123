// serialdesk-params: read, write and compare whole parameter sets of a device from a command line.
#include "ParamsOptions.h"
#include "ParamsRun.h"
#include "UiLanguage.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("serialdesk-params"));
    // Speaks the language the window would: English for an English desktop, else Chinese.
    installUiTranslators(&app, systemUiLanguage());
    const ParamsOptionsResult parsed = parseParamsOptions(QCoreApplication::arguments());
    if (const auto code = exitForArguments("serialdesk-params", parsed, paramsUsage(), UsageAfterError::No))
        return *code;
    return runParams(*parsed.options);
}

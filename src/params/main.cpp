// serialdesk-params: read, write and compare whole parameter sets of a device from a command line.
#include "ParamsOptions.h"
#include "ParamsRun.h"
#include "UiLanguage.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("serialdesk-params"));
    // Speaks the language the window would: English for an English desktop, else Chinese.
    installUiTranslators(&app, systemUiLanguage());
    const ParamsOptionsResult parsed = parseParamsOptions(QCoreApplication::arguments());
    if (parsed.help) {
        std::fputs(paramsUsage().toUtf8().constData(), stdout);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        std::fputs(("serialdesk-params: " + parsed.error + '\n').toUtf8().constData(), stderr);
        return 2;
    }
    return runParams(parsed.options);
}

// serialdesk-soak: the real window against serialdesk-device on a noisy line
// for a bounded time; exit 0 when nothing wrong was shown and memory held.

#include "AppRoutines.h"
#include "SoakOptions.h"
#include "SoakReport.h"
#include "SoakRun.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

namespace {

void onStopSignal(int)
{
    SoakRun::requestStop();
}

} // namespace

int main(int argc, char **argv)
{
    pinLocalTimeZone();
    // Headless unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const SoakOptionsResult parsed = parseSoakOptions(QCoreApplication::arguments());
    if (parsed.helpRequested) {
        std::fputs(soakUsage().toUtf8().constData(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "serialdesk-soak: %s\n", parsed.error.toUtf8().constData());
        std::fputs(soakUsage().toUtf8().constData(), stderr);
        return 2;
    }

    // Ending early still stops the device and prints the figures so far.
    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    SoakReport report;
    QString error;
    SoakRun run(*parsed.options);
    if (!run.run(&report, &error)) {
        std::fprintf(stderr, "serialdesk-soak: %s\n", error.toUtf8().constData());
        return 2;
    }
    std::fputs(report.text().toUtf8().constData(), stdout);
    return report.failures().isEmpty() ? 0 : 1;
}

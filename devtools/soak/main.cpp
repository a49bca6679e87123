// serialdesk-soak: the real window against serialdesk-device on a noisy line
// for a bounded time; exit 0 when nothing wrong was shown and memory held.

#include "AppRoutines.h"
#include "Headless.h"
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
    preferOffscreenPlatform();
    QApplication app(argc, argv);

    const SoakOptionsResult parsed = parseSoakOptions(QCoreApplication::arguments());
    if (const auto code = exitForArguments("serialdesk-soak", parsed, soakUsage(), UsageAfterError::Yes))
        return *code;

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

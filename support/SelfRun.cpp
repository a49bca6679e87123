/*
 * Runs the same program again as a child, collecting its tagged output lines for the caller and
 * passing other non-empty ones on to stdout.
 */
#include "SelfRun.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

void printNow(const QString &text)
{
    std::fputs(qPrintable(text), stdout);
    // Flushed at once, so the text is not lost if the process ends abruptly.
    std::fflush(stdout);
}

bool runSelf(const QStringList &arguments, const QString &tag, QStringList *tagged)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // There is no time limit: a child that does not end blocks the caller.
    child.waitForFinished(-1);
    for (const QString &line : QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(tag))
            tagged->append(line.mid(tag.size()));
        else if (!line.isEmpty())
            printNow(line + QLatin1Char('\n'));
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return true;
    printNow(QStringLiteral("  (run failed: exit code %1)\n").arg(child.exitCode()));
    return false;
}

/*
 * Starts a program with Qt settings that load the probe plugin, waits for it to end and sorts the
 * tab-separated lines of its stdout into a StartUp.
 */
#pragma once

// Runs the real program with WindowProbe loaded into it (no display) and reads back what its
// window built at start-up.
#include "ChildRun.h"

#include <QDebug>
#include <QStringList>

struct StartUp
{
    // Stays false after a nonzero exit status, and the other fields are then empty.
    bool ran = false;
    QString title;
    QStringList pages;  // "GROUP<TAB>caption"
    QStringList messages;
    QString banner;
};

// env: changes over the test's own environment.
inline StartUp runWithProbe(const QString &program, const QStringList &args = {}, const EnvChanges &env = {},
                            const QString &workDir = {})
{
    ChildSetup setup;
    setup.env = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                 {QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(SD_PROBE_DIR)},
                 {QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("sdwindowprobe")}};
    setup.env += env;
    setup.workDir = workDir;
    // Longer than the probe's own 30 s limit, so a missing window can end with the probe's status
    // 3 first.
    setup.timeoutMs = 60000;
    const ChildRun run = runChild(program, args, setup);
    StartUp startUp;
    if (run.exitCode != 0) {
        qWarning() << "run failed:" << program << run.exitCode << run.err;
        return startUp;
    }
    startUp.ran = true;
    for (const QString &line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
        const QString kind = line.section(QLatin1Char('\t'), 0, 0);
        // Keeps later tabs, so a page line yields both group and caption. Lines of an unknown
        // kind, such as the empty one after the last newline, are dropped.
        const QString rest = line.section(QLatin1Char('\t'), 1);
        if (kind == QLatin1String("title"))
            startUp.title = rest;
        else if (kind == QLatin1String("page"))
            startUp.pages << rest;
        else if (kind == QLatin1String("message"))
            startUp.messages << rest;
        else if (kind == QLatin1String("banner"))
            startUp.banner = rest;
    }
    return startUp;
}

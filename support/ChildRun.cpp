/*
 * Runs a child program to its end and collects its exit code and output, applying environment,
 * folder and output file before the start.
 */
#include "ChildRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

EnvChanges forcedLanguage(const QString &lang, const QString &language)
{
    // LC_ALL and LC_MESSAGES outrank LANG, so either one left set would hide lang.
    return {{QStringLiteral("LC_ALL"), QString()},
            {QStringLiteral("LC_MESSAGES"), QString()},
            {QStringLiteral("LANG"), lang},
            {QStringLiteral("LANGUAGE"), language}};
}

ChildRun runChild(const QString &program, const QStringList &args, const ChildSetup &setup)
{
    QProcess process;
    if (!setup.env.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : setup.env) {
            // An empty but non-null value sets the variable to nothing instead of removing it.
            if (value.isNull())
                env.remove(name);
            else
                env.insert(name, value);
        }
        process.setProcessEnvironment(env);
    }
    if (!setup.workDir.isEmpty())
        process.setWorkingDirectory(setup.workDir);
    if (!setup.stdoutFile.isEmpty())
        process.setStandardOutputFile(setup.stdoutFile);
    // Watching begins before the start, so an exit during waitForStarted is recorded and not
    // waited for again.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, args);
    ChildRun run;
    if (!process.waitForStarted(setup.timeoutMs))
        return run;
    if (finished.isEmpty() && !finished.wait(setup.timeoutMs)) {
        process.kill();
        // Reaps the killed child before process is destroyed; its output is dropped.
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

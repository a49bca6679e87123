#pragma once

// Runs the real program with WindowProbe loaded into it (no display) and reads back what its
// window built at start-up.
#include <QDebug>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct StartUp
{
    bool ran = false;
    QString title;
    QStringList pages;  // "GROUP<TAB>caption"
    QStringList messages;
    QString banner;
};

// env: variables set (a null value removes the variable) over the test's own environment.
inline StartUp runWithProbe(const QString &program, const QStringList &args = {},
                            const QList<QPair<QString, QString>> &env = {}, const QString &workDir = {})
{
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(SD_PROBE_DIR));
    e.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("sdwindowprobe"));
    for (const auto &[name, value] : env) {
        if (value.isNull())
            e.remove(name);
        else
            e.insert(name, value);
    }
    process.setProcessEnvironment(e);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, args);
    StartUp startUp;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "run failed:" << program << process.exitCode() << process.readAllStandardError();
        return startUp;
    }
    startUp.ran = true;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString kind = line.section(QLatin1Char('\t'), 0, 0);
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

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Changes to the test's own environment for a child program: each variable set to its value,
// or removed where the value is null.
using EnvChanges = QList<QPair<QString, QString>>;

// The changes that leave a child's language to LANG=lang and LANGUAGE=language alone, whatever
// the test's own environment says; a null value leaves that variable unset.
EnvChanges forcedLanguage(const QString &lang, const QString &language = QString());

// How a child program starts.
struct ChildSetup
{
    EnvChanges env;
    QString workDir;    // empty: the test's own
    QString stdoutFile; // empty: its output comes back in ChildRun::out
    int timeoutMs = 30000;
};

// What a child program did.
struct ChildRun
{
    int exitCode = -1; // -1 when it crashed or was killed for taking too long
    QByteArray out;
    QByteArray err;
};

// Runs program and waits for it with the event loop running, so a peer in this process keeps
// answering it. A child still running after the timeout is killed.
ChildRun runChild(const QString &program, const QStringList &args, const ChildSetup &setup = {});

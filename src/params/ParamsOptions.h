#pragma once

#include "CommandLine.h"

#include <QString>
#include <QStringList>

struct ParamsOptions
{
    enum Command { Read, Write, Diff };
    QString configPath, port;
    qint32 baud = 0;
    Command command = Read;
    QString file;     // write/diff: the set to compare with; read: -o, empty for standard output
    QString page;     // read: only this page
    bool dryRun = false;
    bool verbose = false;
    int timeoutMs = 1000;
    int retries = 0;
};

using ParamsOptionsResult = ParsedOptions<ParamsOptions>;

QString paramsUsage();

// arguments[0] is the program name.
ParamsOptionsResult parseParamsOptions(const QStringList &arguments);

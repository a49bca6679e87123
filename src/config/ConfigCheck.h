#pragma once

#include <QString>
#include <QStringList>

// `serialdesk --check FILE`: every fault of a config file, one "FILE:LINE:COLUMN: message" a
// line in the order of the file, then a summary line.
struct ConfigCheckReport
{
    QStringList lines;  // for standard output
    QString error;      // set when the file cannot be read: one line for standard error
    int exitCode = 0;   // 0 sound, 1 faults, 2 unreadable
};

ConfigCheckReport checkConfigFile(const QString &path);

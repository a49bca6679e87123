#pragma once

#include <QString>
#include <QStringList>

// `serialdesk --check FILE`: every fault and warning of a config file, one "FILE:LINE:COLUMN:
// message" a line in the order of the file (a warning's message starts with "警告："), then a
// summary line.
struct ConfigCheckReport
{
    QStringList lines;  // for standard output
    QString error;      // set when the file cannot be read: one line for standard error
    int exitCode = 0;   // 0 sound, 1 faults (or, with ConfigWarnings::AreFaults, warnings), 2 unreadable
};

// Warnings (names the reader does not know, a page never polled) leave a file loadable; where it
// must be free of them, as for a package, they count as faults.
enum class ConfigWarnings { Allowed, AreFaults };

ConfigCheckReport checkConfigFile(const QString &path, ConfigWarnings warnings = ConfigWarnings::Allowed);

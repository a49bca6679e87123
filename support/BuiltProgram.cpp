/*
 * Finds a sibling program by joining its bare file name to one folder, without checking that it
 * exists.
 */
#include "BuiltProgram.h"

#include <QCoreApplication>
#include <QDir>

QString builtProgramPath(const QString &name)
{
    QString dir = qEnvironmentVariable("SERIALDESK_BIN");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(name);
}

QString deviceProgram()
{
    return builtProgramPath(QStringLiteral("serialdesk-device"));
}

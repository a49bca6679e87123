#pragma once

#include <QDateTime>
#include <QString>

// Waits at least ms milliseconds while the event loop keeps running; pending events are handled at
// least once, so Delay(0) just flushes them.
void Delay(qint32 ms);

// "major.minor.patch.build" from the executable's ".note.package" note; "0.0.0.0" when the file is
// missing, unreadable, not ELF, or carries no usable version.
QString GetFileVersionText(const QString &path);

enum FileTimeKind : qint32 {
    FileTimeCreation = 0,
    FileTimeLastWrite = 1,
    FileTimeLastAccess = 2,
};

// Local time of the file's creation (metadata change when the file system keeps no birth time),
// last write or last access, truncated to even seconds as DOS timestamps are.
// A missing file, or an unknown which, gives 1899-12-30 00:00.
QDateTime GetFileDateTime(const QString &path, qint32 which);

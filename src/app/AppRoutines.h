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

// Each received chunk is stamped with the local time. With TZ unset, glibc checks /etc/localtime
// with a stat on every such lookup: tens of thousands a second at full speed. Naming the same zone
// file in TZ lets it load the zone once. A TZ the user set, even empty, is kept. Call it before any
// thread starts, as it changes the environment; a zone changed while the program runs then shows
// from its next start.
void pinLocalTimeZone();

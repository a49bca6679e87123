#pragma once

#include <QByteArray>
#include <QtGlobal>

// Writes all of data to fd, going on after EINTR. On a non-blocking fd that is
// full (EAGAIN) it waits up to blockedWaitMs for room and tries again; with 0
// it stops there. Returns how many bytes were written; errno tells why it stopped short.
qsizetype writeAll(int fd, const char *data, qsizetype size, int blockedWaitMs = 0);
inline bool writeAll(int fd, const QByteArray &bytes, int blockedWaitMs = 0)
{
    return writeAll(fd, bytes.constData(), bytes.size(), blockedWaitMs) == bytes.size();
}
// Reads exactly size bytes, going on after EINTR; false at end of file or on an error.
bool readAll(int fd, char *data, qsizetype size);

#pragma once

#include "LineFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Every byte on the line both ways, one line per chunk:
//   2026-12-16T17:05:03.120<TAB>TX<TAB>01 03 00 00 00 04 44 09<TAB>text
// The text column shows the bytes as UTF-8 with control characters as their pictures (␍ ␊),
// so a chunk never spans two lines of the log.
class TrafficLog
{
public:
    enum class Direction { Rx, Tx };

    static QByteArray line(const QDateTime &time, Direction direction, const QByteArray &bytes);

    bool start(const QString &path) { return m_file.open(path); }
    // False (and stopped) when the write failed.
    bool record(const QDateTime &time, Direction direction, const QByteArray &bytes)
    {
        return m_file.write(line(time, direction, bytes));
    }
    void stop() { m_file.close(); }

    bool isRecording() const { return m_file.isOpen(); }
    QString error() const { return m_file.error(); }

private:
    LineFile m_file;
};

#pragma once

#include "LineFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Recorded auto-read values as CSV a spreadsheet opens: UTF-8 with BOM, a header naming each
// value "caption [unit]", then one line per answered poll: the local time in ISO 8601 with
// milliseconds and a cell per value, empty where the poll did not carry that value. A value that
// is no number is written as the window shows it: NaN, +Inf, -Inf.
class ValueRecorder
{
public:
    static QString columnName(const QString &caption, const QString &unit);
    // "2026-12-16T17:05:03.120": local time, no zone, as spreadsheets read it.
    static QString timeText(const QDateTime &time);
    // A value's cell: the window's text for it with "." as the decimal point; empty for none.
    static QString cellText(std::optional<double> value);

    // Creates the file and writes the header. False with error() when it cannot.
    bool start(const QString &path, const QStringList &columns);
    // One answered poll; cells holds one entry per column. False (and stopped) when the write
    // failed.
    bool record(const QDateTime &time, const QVector<std::optional<double>> &cells);
    void stop() { m_file.close(); }

    bool isRecording() const { return m_file.isOpen(); }
    QString error() const { return m_file.error(); }

private:
    LineFile m_file;
    int m_columns = 0;
};

/*
 * Compares the two files the window wrote during a soak with what the soak itself noted meanwhile.
 * Both checks stop at the first difference and return it as text; a file that agrees gives a null
 * QString, which the report tests with isEmpty(). Each check zeroes its line count before anything
 * else, so an early fault leaves a count of zero.
 */
#include "SoakRecords.h"

#include "ValueRecorder.h"

#include <QList>

QString checkRecording(const QByteArray &csv, const QVector<QVector<std::optional<double>>> &polls, qint64 *rows)
{
    *rows = 0;
    if (!csv.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("the recording has no BOM");
    if (!csv.isEmpty() && !csv.endsWith('\n'))
        return QStringLiteral("the recording's last line is cut off");
    // mid(3) drops the three BOM bytes. "h\na\n" then splits into "h", "a" and an empty piece;
    // dropping the last and the first leaves one data line.
    QList<QByteArray> lines = csv.mid(3).split('\n');
    lines.removeLast();  // after the final line end
    if (lines.isEmpty())
        return QStringLiteral("the recording has no header");
    lines.removeFirst();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    *rows = lines.size();
    if (lines.size() != polls.size())
        return QStringLiteral("%1 polls were answered while recording, the recording has %2 lines")
            .arg(polls.size())
            .arg(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Numbers and empty cells only: no quoting to undo.
        const QList<QByteArray> cells = lines.at(i).split(',');
        const QVector<std::optional<double>> &poll = polls.at(i);
        // Cell 0 is the time, so poll value c stands in cells[c + 1], which is file column c + 2
        // counted from 1. Data line i is file line i + 2, after the header.
        if (cells.size() != poll.size() + 1)
            return QStringLiteral("line %1 has %2 cells, not %3: %4")
                .arg(i + 2)
                .arg(cells.size())
                .arg(poll.size() + 1)
                .arg(QString::fromUtf8(lines.at(i)));
        for (qsizetype c = 0; c < poll.size(); ++c) {
            // The expected text comes from the recorder's own formatting, so the comparison is
            // exact and needs no tolerance.
            const QString expected = ValueRecorder::cellText(poll.at(c));
            if (QString::fromUtf8(cells.at(c + 1)) != expected)
                return QStringLiteral("line %1, column %2 holds \"%3\", the window showed \"%4\"")
                    .arg(i + 2)
                    .arg(c + 2)
                    .arg(QString::fromUtf8(cells.at(c + 1)), expected);
        }
    }
    return QString();
}

QString checkTrafficLog(const QByteArray &log, const QByteArray &received, qint64 *rxLines)
{
    *rxLines = 0;
    if (!log.isEmpty() && !log.endsWith('\n'))
        return QStringLiteral("the traffic log's last line is cut off");
    QByteArray logged;
    logged.reserve(received.size());
    const QList<QByteArray> lines = log.split('\n');
    // The piece after the final line end is no line, hence i + 1; an empty log splits into one
    // empty piece and is not entered.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        if (fields.size() != 4)
            return QStringLiteral("traffic log line %1 has %2 fields").arg(i + 1).arg(fields.size());
        if (fields.at(1) != "RX")
            continue;
        ++*rxLines;
        logged += QByteArray::fromHex(fields.at(2));
    }
    if (logged == received)
        return QString();
    qsizetype same = 0;
    // Counts the common prefix. When one side is just shorter, this stops at its length.
    while (same < logged.size() && same < received.size() && logged.at(same) == received.at(same))
        ++same;
    return QStringLiteral("the traffic log holds %1 received bytes, the window received %2; they part at byte %3")
        .arg(logged.size())
        .arg(received.size())
        .arg(same);
}

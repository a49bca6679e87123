/*
 * Turns polls of optional numbers into CSV lines and passes them to a LineFile. start() has to
 * succeed before record(), because it opens the file and fixes the column count that shapes each
 * later row.
 */
#include "ValueRecorder.h"

#include "Csv.h"
#include "ValueFormat.h"

#include <QCoreApplication>

QString ValueRecorder::columnName(const QString &caption, const QString &unit)
{
    if (unit.isEmpty())
        return caption;
    return caption + QStringLiteral(" [") + unit + QLatin1Char(']');
}

QString ValueRecorder::timeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString ValueRecorder::cellText(std::optional<double> value)
{
    // "." whatever the system uses: a spreadsheet reads it as a number in any locale.
    return value ? formatGeneral(*value, QLatin1Char('.')) : QString();
}

bool ValueRecorder::start(const QString &path, const QStringList &columns)
{
    if (!m_file.open(path))
        return false;
    m_columns = int(columns.size());
    return m_file.write(csv::utf8Bom()
                        + csv::line(QStringList{QCoreApplication::translate("ValueRecorder", "时间")} + columns));
}

bool ValueRecorder::record(const QDateTime &time, const QVector<std::optional<double>> &cells)
{
    QStringList fields{timeText(time)};
    // value(i) past the end of cells gives an empty optional, so short polls are padded and
    // surplus cells dropped: three columns and two cells yield the time, two values and a blank.
    for (int i = 0; i < m_columns; ++i)
        fields << cellText(cells.value(i));
    return m_file.write(csv::line(fields));
}

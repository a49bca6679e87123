#include "TrafficLog.h"

#include "TerminalText.h"
#include "ValueRecorder.h"

QByteArray TrafficLog::line(const QDateTime &time, Direction direction, const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    // Every control, TAB too, so the columns stay four; a space stays a space.
    for (QChar &c : text)
        c = QChar(controlPicture(c.unicode()));
    const QString fields[] = {ValueRecorder::timeText(time),
                              direction == Direction::Rx ? QStringLiteral("RX") : QStringLiteral("TX"),
                              TerminalText::hexText(bytes).trimmed(), text};
    return (fields[0] + QLatin1Char('\t') + fields[1] + QLatin1Char('\t') + fields[2] + QLatin1Char('\t')
            + fields[3])
               .toUtf8()
           + '\n';
}

#include "TrafficLog.h"

#include "TerminalText.h"
#include "ValueRecorder.h"

QByteArray TrafficLog::line(const QDateTime &time, Direction direction, const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    for (QChar &c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    const QString fields[] = {ValueRecorder::timeText(time),
                              direction == Direction::Rx ? QStringLiteral("RX") : QStringLiteral("TX"),
                              TerminalText::hexText(bytes).trimmed(), text};
    return (fields[0] + QLatin1Char('\t') + fields[1] + QLatin1Char('\t') + fields[2] + QLatin1Char('\t')
            + fields[3])
               .toUtf8()
           + '\n';
}

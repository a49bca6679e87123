#include "ParamCommands.h"

#include <QCoreApplication>

namespace {
const QString kLineEnd = QStringLiteral("\r\n");
}

QString readParamCommand(qint32 addr)
{
    return QStringLiteral("$GETP=") + QString::number(addr) + QLatin1Char('#') + kLineEnd;
}

QString writeParamCommand(qint32 addr, const QString &value)
{
    return QStringLiteral("$SETP=") + QString::number(addr) + QLatin1Char(',') + value
        + QLatin1Char('#') + kLineEnd;
}

WriteValueCheck checkWriteValue(const QString &value)
{
    if (value.isEmpty())
        return WriteValueCheck::Empty;
    if (value.contains(QLatin1Char(' ')))
        return WriteValueCheck::HasBlank;
    return WriteValueCheck::Ok;
}

QString writeValueMessage(WriteValueCheck check)
{
    switch (check) {
    case WriteValueCheck::Empty:
        return QCoreApplication::translate("ParamCommands", "参数不能为空");
    case WriteValueCheck::HasBlank:
        return QCoreApplication::translate("ParamCommands", "参数中不可包含空格");
    case WriteValueCheck::Ok:
        break;
    }
    return QString();
}

QString expandNowToken(const QString &cmd, const QDateTime &now, const DateTimeSeparators &s)
{
    QString line = cmd;
    return line.replace(QStringLiteral("[NOW]"), dateTimeText(now, s), Qt::CaseInsensitive);
}

QString fixedCommandLine(const QString &cmdStr, const QDateTime &now, const DateTimeSeparators &s)
{
    return expandNowToken(cmdStr, now, s) + kLineEnd;
}

std::optional<QString> parseReply(const QString &chunkText)
{
    if (!chunkText.contains(QLatin1Char('$')))
        return std::nullopt;
    const qsizetype p = chunkText.indexOf(QLatin1Char('=')) + 1;
    const qsizetype q = chunkText.indexOf(kLineEnd) + 1;
    const qsizetype count = q - p - 1;
    if (count <= 0)
        return QString();
    // 1-based position p + 1 is 0-based index p.
    return chunkText.mid(p, count);
}

QString chunkReplyText(const QByteArray &chunk)
{
    // The QByteArray overload takes the full size, so a NUL does not end the text.
    return QString::fromUtf8(chunk);
}

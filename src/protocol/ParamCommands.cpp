/*
 * Builds the text commands for reading and writing parameters, and takes the replies apart.
 * Received bytes become text in chunkReplyText(), paramReplies() splits that into lines and
 * extracts address and value, and ParamReplyRouter picks the row each reply belongs to from the
 * reads made so far. Further helpers measure how much of a chunk's start is a MODBUS frame or
 * whole reply lines, and spot damaged replies. Only the router holds state: setRows() has to come
 * before rowRead() and route().
 */
#include "ParamCommands.h"

#include "Modbus.h"

#include <algorithm>

#include <QCoreApplication>
#include <QRegularExpression>

namespace {
const QString kLineEnd = QStringLiteral("\r\n");

// Accepts one leading minus and ASCII digits: "-3" passes, while "-", "+5" and an empty text do
// not.
bool isDecimal(QStringView text)
{
    if (text.startsWith(QLatin1Char('-')))
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

}  // namespace

ParamReply paramReplyOfLine(const QString &line)
{
    ParamReply reply;
    reply.value = parseReply(line).value_or(QString());
    const qsizetype dollar = line.indexOf(QLatin1Char('$'));
    // The search starts behind the "$", so an "=" in noise before it is not taken for the end of
    // the address.
    const qsizetype equals = line.indexOf(QLatin1Char('='), dollar + 1);
    if (equals < 0)
        return reply;
    const QString between = line.mid(dollar + 1, equals - dollar - 1);
    if (!isDecimal(between))
        return reply;
    reply.addressText = between;
    bool ok = false;
    const qint32 addr = between.toInt(&ok, 10);
    // A number too big for 32 bits keeps its addressText but gets no address. The router then
    // drops the reply by name instead of treating it as one without an address.
    if (ok)
        reply.address = addr;
    return reply;
}

QString readParamCommand(qint32 addr)
{
    return QStringLiteral("$GETP=") + QString::number(addr) + QLatin1Char('#') + kLineEnd;
}

// Inserts the value unchecked, so it must have passed checkWriteValue() first.
QString writeParamCommand(qint32 addr, const QString &value)
{
    return QStringLiteral("$SETP=") + QString::number(addr) + QLatin1Char(',') + value
        + QLatin1Char('#') + kLineEnd;
}

// The first failing test decides the message: "a #" is reported as HasBlank, not HasHash.
WriteValueCheck checkWriteValue(const QString &value)
{
    if (value.isEmpty())
        return WriteValueCheck::Empty;
    if (value.contains(QLatin1Char(' ')))
        return WriteValueCheck::HasBlank;
    if (value.contains(QLatin1Char('#')))
        return WriteValueCheck::HasHash;
    if (std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return WriteValueCheck::HasControl;
    return WriteValueCheck::Ok;
}

QString writeValueMessage(WriteValueCheck check)
{
    switch (check) {
    case WriteValueCheck::Empty:
        return QCoreApplication::translate("ParamCommands", "参数不能为空");
    case WriteValueCheck::HasBlank:
        return QCoreApplication::translate("ParamCommands", "参数中不可包含空格");
    case WriteValueCheck::HasHash:
        return QCoreApplication::translate("ParamCommands", "参数中不可包含“#”（它结束一条命令）");
    case WriteValueCheck::HasControl:
        return QCoreApplication::translate("ParamCommands", "参数中不可包含回车、换行、制表符等控制字符");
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
    // For "$12=ab\r\n", p is 4 and q is 7, which leaves 2 characters from index 4: "ab".
    const qsizetype count = q - p - 1;
    // Covers a missing CR LF (q is 0) and one that comes before the "=". The result is an empty
    // text, not nullopt, because the chunk did hold a "$".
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

QVector<ParamReply> paramReplies(const QString &chunkText)
{
    QVector<ParamReply> replies;
    if (!chunkText.contains(QLatin1Char('$')))
        return replies;
    if (!chunkText.contains(kLineEnd)) {
        replies.append(paramReplyOfLine(chunkText));
        return replies;
    }
    qsizetype start = 0;
    for (qsizetype end; (end = chunkText.indexOf(kLineEnd, start)) >= 0; start = end + kLineEnd.size()) {
        // The line keeps its CR LF, since parseReply() needs it to find the end of the value.
        // "$1=5\r\nok\r\n$2" makes one reply: "ok" has no "$", and "$2" is not terminated.
        const QString line = chunkText.mid(start, end + kLineEnd.size() - start);
        if (line.contains(QLatin1Char('$')))
            replies.append(paramReplyOfLine(line));
    }
    return replies;
}

void ParamReplyRouter::setRows(const QVector<qint32> &addresses)
{
    m_readStamp.fill(0, addresses.size());
    m_rowsByAddress.clear();
    // Rows are appended in ascending order, which makes the last entry of each list the highest
    // row; route() relies on that.
    for (int row = 0; row < addresses.size(); ++row)
        m_rowsByAddress[addresses[row]].append(row);
    m_reads = 0;
    m_lastRead = -1;
}

void ParamReplyRouter::rowRead(int row)
{
    if (row < 0 || row >= m_readStamp.size())
        return;
    // Incremented before use, so the first read is stamped 1 and outranks the 0 of rows never
    // read.
    m_readStamp[row] = ++m_reads;
    m_lastRead = row;
}

ParamReplyRouter::Route ParamReplyRouter::route(const ParamReply &reply) const
{
    // Tests the text rather than the number, so that an address that didn't fit 32 bits goes on to
    // be dropped below.
    if (reply.addressText.isEmpty()) {
        if (m_lastRead < 0)
            return {-1, QStringLiteral("no parameter was read")};
        return {m_lastRead, QString()};
    }
    const auto rows = reply.address ? m_rowsByAddress.constFind(*reply.address) : m_rowsByAddress.cend();
    if (rows == m_rowsByAddress.cend())
        return {-1, QStringLiteral("no parameter row has address ") + reply.addressText};
    // Rows sharing an address stand on several pages: the one the user read last asked.
    int best = rows->last();
    for (int row : *rows)
        if (m_readStamp[row] > m_readStamp[best])
            best = row;
    return {best, QString()};
}

qsizetype leadingModbusReadLength(const QByteArray &chunk, quint8 polledAddress)
{
    if (chunk.size() < 2 || quint8(chunk.at(0)) != polledAddress)
        return 0;
    // Clearing the exception bit lets 0x83 and 0x84 pass the same test as 3 and 4.
    const auto function = quint8(quint8(chunk.at(1)) & ~kExceptionFlag);
    if (function != kReadHoldingRegisters && function != kReadInputRegisters)
        return 0;
    // When the bytes declare no length, the whole chunk is taken as the frame; a frame longer than
    // the chunk is capped at its size.
    return std::min(modbusReadFrameLength(chunk).value_or(chunk.size()), chunk.size());
}

qsizetype leadingReplyLinesLength(const QByteArray &chunk)
{
    // A device's reply starts with its "$"; binary bytes before one may be a frame holding 0x24.
    qsizetype start = 0;
    // "$1=5\r\n$2=7\r\n$3=" gives 12: two whole lines of 6 bytes, and the unfinished third is left
    // out.
    for (qsizetype end; chunk.size() > start && chunk.at(start) == '$' && (end = chunk.indexOf("\r\n", start)) >= 0;)
        start = end + 2;
    return start;
}

bool isGarbledReply(const QString &line)
{
    QStringView body(line);
    // The line end goes first, because CR and LF are control characters themselves and would
    // condemn each reply below.
    if (body.endsWith(QLatin1String("\r\n")))
        body.chop(2);
    for (const QChar c : body)
        if (c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control)
            return true;
    // A reply cut in two with another whole reply between its parts reads "$40=$37=x": the
    // second start inside the value says two replies were run together.
    static const QRegularExpression secondReply(QStringLiteral("\\$[0-9]+="));
    const qsizetype equals = body.indexOf(QLatin1Char('='));
    // Searches only behind the first "=", so the reply's own "$40=" can't match. A "$" in a value
    // without digits and "=" after it is accepted.
    return equals >= 0 && secondReply.match(body.mid(equals + 1)).hasMatch();
}

qsizetype replyStart(const QString &line)
{
    const qsizetype first = line.indexOf(QLatin1Char('$'));
    if (first < 0)
        return -1;
    const qsizetype equals = line.indexOf(QLatin1Char('='), first);
    // In "x$$33=330" the first "$" is at 1 and the "=" at 5; searching back from 5 finds the "$"
    // at 2, so the reply reads "$33=330".
    return equals < 0 ? first : line.lastIndexOf(QLatin1Char('$'), equals);
}

#pragma once

#include "DateTimeText.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>

// The device's parameter protocol: ASCII lines ending CR LF.

// "$GETP=<addr>#\r\n", the address in plain decimal.
QString readParamCommand(qint32 addr);

// "$SETP=<addr>,<value>#\r\n", the value exactly as typed.
QString writeParamCommand(qint32 addr, const QString &value);

enum class WriteValueCheck { Ok, Empty, HasBlank, HasHash, HasControl };

// Refuses a blank (0x20), and what would end the command early and let the rest of the value
// pass for commands of its own: "#", CR, LF and every other control character (TAB, NUL, DEL,
// C1). A comma goes to the device as typed.
WriteValueCheck checkWriteValue(const QString &value);

// The message shown for a refused value; empty for Ok.
QString writeValueMessage(WriteValueCheck check);

// Every "[NOW]", in any letter case, replaced by dateTimeText(now, s).
QString expandNowToken(const QString &cmd, const QDateTime &now, const DateTimeSeparators &s);

// The line a fixed-command button sends: the expanded command and CR LF.
QString fixedCommandLine(const QString &cmdStr, const QDateTime &now, const DateTimeSeparators &s);

// The value of a reply in one received chunk, nullopt when the chunk holds no "$".
// With p the 1-based position of the first "=" (0 if none) and q that of the
// first CR LF (0 if none), the value is the q - p - 1 characters from position
// p + 1, empty when that count is not positive. So "$" alone takes everything
// before the first CR LF, and a chunk without CR LF gives an empty value.
std::optional<QString> parseReply(const QString &chunkText);

// One "$" reply: a CR LF-terminated line of a chunk that holds "$".
struct ParamReply
{
    // The text between "$" and the first "=" after it, when that is a decimal number
    // ("12", "-3"); empty when the reply names no address.
    QString addressText;
    // addressText's value; nullopt when it names none or does not fit 32 bits.
    std::optional<qint32> address;
    QString value;  // parseReply's value of the line
};

// The reply one line holding "$" makes.
ParamReply paramReplyOfLine(const QString &line);

// Every "$" reply in one chunk's text, in order. Each CR LF-terminated line holding "$" is a
// reply of its own; lines without "$" are not replies. A chunk holding "$" but no CR LF at all
// is one reply with an empty value, as parseReply has it; text after the last CR LF of a
// chunk that has one is the start of a line cut at the read limit, not a reply.
QVector<ParamReply> paramReplies(const QString &chunkText);

// Which parameter row's box each reply goes to. The window numbers its rows 0, 1, ... in
// creation order and says which one was read last.
class ParamReplyRouter
{
public:
    void setRows(const QVector<qint32> &addresses);
    // The row's 读取 was clicked.
    void rowRead(int row);

    struct Route
    {
        int row = -1;       // -1: dropped
        QString dropped;    // why, for the log
    };
    // A reply naming an address goes to the most recently read row of that address (the last
    // such row when none was read); one naming none to the most recently read row of all.
    Route route(const ParamReply &reply) const;

private:
    QVector<quint64> m_readStamp;  // 0: never read
    QHash<qint32, QVector<int>> m_rowsByAddress;
    quint64 m_reads = 0;
    int m_lastRead = -1;
};

// When a chunk opens like an answer of the polled MODBUS device to a read (function 3 or 4, or
// their exceptions 0x83, 0x84), the length of that frame as its own bytes declare it, at most the
// chunk's; else 0. Such a frame is binary, never a "$" reply, whether it is sound or not; what
// follows it came after it, such as a reply sent right behind it.
qsizetype leadingModbusReadLength(const QByteArray &chunk, quint8 polledAddress);

// How many bytes at the start of chunk are whole "$" reply lines (each starting with "$" and ended
// by CR LF); 0 when it does not open with one. What follows them came after them, such as a MODBUS
// answer sent right behind a reply.
qsizetype leadingReplyLinesLength(const QByteArray &chunk);

// Where the reply in a line starts: at its first "$", or at a later one before the first "=" after
// that: noise ending in "$" in front of a reply ("x$$33=330") must not turn the reply into one
// naming no address. -1 when the line holds no "$".
qsizetype replyStart(const QString &line);

// Whether a reply line (from its "$" to its CR LF, as chunkReplyText decodes it) holds what no
// value a device keeps can: bytes that are no UTF-8, control characters before its line end, or
// the start of another reply ("$12=") inside its value. Noise that fell inside a reply does;
// other printable noise cannot be told from a value.
bool isGarbledReply(const QString &line);

// The text parseReply reads: the chunk decoded as UTF-8 on its own, invalid
// bytes as U+FFFD and NUL bytes kept.
QString chunkReplyText(const QByteArray &chunk);

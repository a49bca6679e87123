#pragma once

#include "DateTimeText.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// The device's parameter protocol: ASCII lines ending CR LF.

// "$GETP=<addr>#\r\n", the address in plain decimal.
QString readParamCommand(qint32 addr);

// "$SETP=<addr>,<value>#\r\n", the value exactly as typed.
QString writeParamCommand(qint32 addr, const QString &value);

enum class WriteValueCheck { Ok, Empty, HasBlank };

// Only the blank (0x20) is refused; a TAB or comma goes to the device as typed.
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

// The text parseReply reads: the chunk decoded as UTF-8 on its own, invalid
// bytes as U+FFFD and NUL bytes kept.
QString chunkReplyText(const QByteArray &chunk);

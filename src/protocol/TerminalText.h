#pragma once

#include "DateTimeText.h"

#include <QByteArray>
#include <QString>
#include <QTime>

enum class RxMode { Text, Hex };

// Builds what a receive area shows for each received chunk. One per receive
// area: a UTF-8 character or a CR LF pair may be split across two chunks, so
// the end of one chunk decides how the start of the next one is shown.
class TerminalText
{
public:
    // The chunk's display text, preceded by "\n<HH:MM:SS>\t" when stamp is set.
    // Text mode decodes UTF-8 across chunks, shows every line end (CR LF, CR,
    // LF) as one "\n" and C0 controls other than TAB as control pictures.
    // A Hex chunk shows each byte as two uppercase digits and a blank; an
    // incomplete UTF-8 sequence still held from the Text chunk before it can
    // no longer be completed and is shown as U+FFFD ahead of that chunk.
    QString chunkText(const QByteArray &chunk, RxMode mode, bool stamp, const QTime &now,
                      const DateTimeSeparators &s);

    // "01 03 " for the bytes 0x01 0x03.
    static QString hexText(const QByteArray &chunk);

private:
    QString decodeText(const QByteArray &chunk);
    QString flushHeldBytes();

    QByteArray m_heldBytes; // start of a UTF-8 sequence the next chunk completes
    bool m_afterCr = false; // the last shown text character was a CR
};

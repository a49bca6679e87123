#pragma once

#include "DateTimeText.h"

#include <QByteArray>
#include <QString>
#include <QTime>

enum class RxMode { Text, Hex };

// The visible stand-in of a control character: U+2400 + c for the C0 controls (␀ .. ␟), ␡ for
// DEL; any other character is returned as it is. Which controls get their picture is up to the caller.
constexpr char16_t controlPicture(char16_t c)
{
    if (c < 0x20)
        return char16_t(0x2400 + c);
    return c == 0x7F ? char16_t(0x2421) : c;
}

// Builds what a receive area shows for each received chunk. One per receive
// area: a CR LF pair may be split across two chunks, and so may a UTF-8
// character when the first chunk was cut at the read limit, so the end of one
// chunk can decide how the start of the next one is shown.
class TerminalText
{
public:
    // fullChunkSize: the read limit. Only a chunk of that size was cut in the middle of the
    // stream; a shorter one ended because the line went quiet, and so ends its characters.
    explicit TerminalText(qsizetype fullChunkSize);

    // The chunk's display text, preceded by "\n<HH:MM:SS>\t" when stamp is set.
    // Text mode decodes UTF-8, shows every line end (CR LF, CR, LF) as one "\n"
    // and C0 controls other than TAB as control pictures. An incomplete sequence
    // at the end of a full chunk is held for the next chunk; at the end of a
    // shorter one it shows as U+FFFD with that chunk.
    // A Hex chunk shows each byte as two uppercase digits and a blank; an
    // incomplete UTF-8 sequence still held from the Text chunk before it can
    // no longer be completed and is shown as U+FFFD ahead of that chunk.
    QString chunkText(const QByteArray &chunk, RxMode mode, bool stamp, const QTime &now,
                      const DateTimeSeparators &s);

    // The stream ended (the port was opened anew, or the area cleared): what is still held
    // can no longer be completed. Returns it as shown (U+FFFD) and starts afresh.
    QString endStream();

    // "01 03 " for the bytes 0x01 0x03.
    static QString hexText(const QByteArray &chunk);

private:
    QString decodeText(const QByteArray &chunk, bool mayContinue);
    QString flushHeldBytes();

    qsizetype m_fullChunkSize;
    QByteArray m_heldBytes; // start of a UTF-8 sequence the next chunk completes
    bool m_afterCr = false; // the last shown text character was a CR
};

/*
 * Turns received chunks into display text, either as hex digits or as decoded UTF-8 with line ends
 * unified. Two things carry over from one chunk to the next: the bytes of an unfinished character
 * and whether the last character was a CR. Chunks must therefore come in the order received, and
 * endStream() must be called where the stream breaks off.
 */
#include "TerminalText.h"

namespace {

// The number of bytes a UTF-8 sequence with this lead byte has; 0 when the
// byte cannot start a multi-byte sequence.
int sequenceLength(uchar lead)
{
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, which UTF-8
    // forbids.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// How many bytes at the end of data start a sequence that is still incomplete.
qsizetype incompleteTail(const QByteArray &data)
{
    const qsizetype size = data.size();
    // A sequence has at most four bytes, so an unfinished one has at most three. For a tail of E4
    // B8, the loop skips B8 and finds E4, which needs three bytes and has two, so 2 is returned.
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const uchar byte = static_cast<uchar>(data.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        return sequenceLength(byte) > back ? back : 0;
    }
    return 0;
}

} // namespace

TerminalText::TerminalText(qsizetype fullChunkSize)
    : m_fullChunkSize(fullChunkSize)
{
}

QString TerminalText::endStream()
{
    m_afterCr = false;
    return flushHeldBytes();
}

QString TerminalText::chunkText(const QByteArray &chunk, RxMode mode, bool stamp, const QTime &now,
                                const DateTimeSeparators &s)
{
    QString out;
    // This comes before the stamp, so the lost character stays on the line of the chunk it arrived
    // with.
    if (mode == RxMode::Hex)
        out = flushHeldBytes();
    if (stamp)
        out += QLatin1Char('\n') + timeText(now, s) + QLatin1Char('\t');
    if (mode == RxMode::Hex) {
        m_afterCr = false;
        out += hexText(chunk);
    } else {
        out += decodeText(chunk, chunk.size() >= m_fullChunkSize);
    }
    return out;
}

QString TerminalText::hexText(const QByteArray &chunk)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out(chunk.size() * 3, Qt::Uninitialized);
    QChar *dst = out.data();
    for (const char c : chunk) {
        const uchar byte = static_cast<uchar>(c);
        *dst++ = QLatin1Char(digits[byte >> 4]);
        *dst++ = QLatin1Char(digits[byte & 0x0F]);
        *dst++ = QLatin1Char(' ');
    }
    return out;
}

QString TerminalText::flushHeldBytes()
{
    if (m_heldBytes.isEmpty())
        return QString();
    QString lost = QString::fromUtf8(m_heldBytes);
    m_heldBytes.clear();
    return lost;
}

QString TerminalText::decodeText(const QByteArray &chunk, bool mayContinue)
{
    QByteArray data = m_heldBytes + chunk;
    const qsizetype tail = mayContinue ? incompleteTail(data) : 0;
    m_heldBytes = data.right(tail);
    data.chop(tail);
    if (data.isEmpty()) {
        // A held byte now sits between an earlier CR and whatever comes next.
        if (tail > 0)
            m_afterCr = false;
        return QString();
    }

    const QString decoded = QString::fromUtf8(data);
    QString out(decoded.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    bool afterCr = m_afterCr;
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            // The CR has already produced the break. "a\r" followed by "\nb" in the next chunk
            // gives "a\n" and then "b".
            if (!afterCr)
                *dst++ = QLatin1Char('\n');
            afterCr = false;
            continue;
        }
        afterCr = u == u'\r';
        if (afterCr)
            *dst++ = QLatin1Char('\n');
        else if (u == u'\t')
            *dst++ = c;
        else
            *dst++ = QChar(controlPicture(u));
    }
    // Each CR LF pair writes one character for two, so the output can be shorter than the space
    // set aside.
    out.truncate(dst - out.constData());
    m_afterCr = afterCr && tail == 0;
    return out;
}

/*
 * Builds one period of the repeating test stream plus one further window, so finding the expected
 * bytes for an offset takes a modulo and checking received data takes one memcmp per window.
 */
#include "StreamPattern.h"

#include "PtyPeer.h"

#include <cstring>

namespace {

constexpr int kLineLength = 80;
constexpr int kPrintable = 94; // '!' .. '~'

// Each line starts one character further on than the line before, so neighbouring lines differ;
// after 94 lines, 7520 bytes, the text repeats exactly.
QByteArray linePattern(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int n = 0; n < count; ++n) {
        const int column = n % kLineLength;
        if (column == kLineLength - 2)
            bytes[n] = '\r';
        else if (column == kLineLength - 1)
            bytes[n] = '\n';
        else
            bytes[n] = char('!' + (n / kLineLength + column) % kPrintable);
    }
    return bytes;
}

} // namespace

StreamPattern::StreamPattern(Kind kind)
    : m_period(kind == Kind::Binary ? 251 : kLineLength * kPrintable)
    , m_bytes(kind == Kind::Binary ? PtyPeer::testPattern(m_period + kWindow) : linePattern(m_period + kWindow))
{
}

const char *StreamPattern::at(quint64 offset) const
{
    // For Lines, offset 7600 gives index 80, the second line. Even from the last byte of the
    // period, kWindow bytes follow.
    return m_bytes.constData() + offset % quint64(m_period);
}

qsizetype StreamPattern::firstMismatch(const QByteArray &bytes, quint64 offset) const
{
    for (qsizetype done = 0; done < bytes.size(); done += kWindow) {
        const qsizetype length = qMin<qsizetype>(kWindow, bytes.size() - done);
        const char *expected = at(offset + quint64(done));
        if (std::memcmp(bytes.constData() + done, expected, size_t(length)) == 0)
            continue;
        for (qsizetype i = 0; i < length; ++i)
            if (bytes[done + i] != expected[i])
                return done + i;
    }
    return -1;
}

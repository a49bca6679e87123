#include "RxFramer.h"

#include "Modbus.h"
#include "RegisterBank.h"

namespace {
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
}

RxFramer::RxFramer(const QSet<quint8> &servedSlaves) : m_served(servedSlaves) {}

void RxFramer::clear()
{
    m_buffer.clear();
    m_discarding = false;
}

QVector<RxFramer::Unit> RxFramer::feed(const QByteArray &bytes, qint64 nowMs)
{
    QVector<Unit> units;
    if (bytes.isEmpty())
        return units;
    if (nowMs - m_lastByteMs > kSilenceMs) {
        if (m_discarding || !m_buffer.startsWith('$'))
            clear();
    }
    m_lastByteMs = nowMs;
    m_buffer.append(bytes);

    while (!m_buffer.isEmpty()) {
        if (m_discarding) {
            if (!discardToLineEnd())
                break;
            continue;
        }
        if (!takeUnit(units))
            break;
    }
    return units;
}

// Function 16 carries its byte count at offset 6; every other request served is 8 bytes.
// 0: not known before more bytes arrive.
qsizetype RxFramer::requestLength(qsizetype pos) const
{
    constexpr quint8 writeMultiple = 16;
    if (pos + 2 > m_buffer.size() || quint8(m_buffer.at(pos + 1)) != writeMultiple)
        return RegisterBank::kRequestSize;
    if (pos + 7 > m_buffer.size())
        return 0;
    return 9 + quint8(m_buffer.at(pos + 6));
}

bool RxFramer::requestAt(qsizetype pos) const
{
    if (pos + RegisterBank::kRequestSize > m_buffer.size() || !m_served.contains(quint8(m_buffer.at(pos))))
        return false;
    const qsizetype length = requestLength(pos);
    return length > 0 && pos + length <= m_buffer.size()
        && hasSoundModbusCrc(m_buffer.constData() + pos, int(length));
}

// Returns false when the buffer holds nothing complete yet.
bool RxFramer::takeUnit(QVector<Unit> &units)
{
    if (requestAt(0)) {
        const qsizetype length = requestLength(0);
        units.append(Unit{Kind::Request, m_buffer.left(length)});
        m_buffer.remove(0, length);
        return true;
    }
    const quint8 first = quint8(m_buffer.at(0));
    if (first != '$' && m_served.contains(first)) {
        const qsizetype length = requestLength(0);
        if (length > 0 && m_buffer.size() >= length) {
            // The CRC failed: no request starts here.
            m_buffer.remove(0, 1);
            return true;
        }
        if (!m_buffer.contains(kLineEnd))
            return false; // the rest of a request may follow
    }
    return takeLineOrNoise(units);
}

bool RxFramer::takeLineOrNoise(QVector<Unit> &units)
{
    const qsizetype lineEnd = m_buffer.indexOf(kLineEnd);
    if (!m_buffer.startsWith('$')) {
        // Noise in front of a request is dropped, not answered.
        for (qsizetype pos = 1; pos + RegisterBank::kRequestSize <= m_buffer.size(); ++pos) {
            if (lineEnd >= 0 && pos > lineEnd)
                break;
            if (requestAt(pos)) {
                m_buffer.remove(0, pos);
                return true;
            }
        }
    }
    if (lineEnd >= 0) {
        units.append(Unit{Kind::Line, m_buffer.left(lineEnd)});
        m_buffer.remove(0, lineEnd + kLineEnd.size());
        return true;
    }
    if (m_buffer.size() > kMaxLine) {
        units.append(Unit{Kind::Overlong, QByteArray()});
        m_discarding = true;
        return true;
    }
    return false;
}

bool RxFramer::discardToLineEnd()
{
    const qsizetype lineEnd = m_buffer.indexOf(kLineEnd);
    if (lineEnd >= 0) {
        m_buffer.remove(0, lineEnd + kLineEnd.size());
        m_discarding = false;
        return true;
    }
    // A CR at the very end may be the first half of the line end.
    m_buffer = m_buffer.endsWith('\r') ? QByteArrayLiteral("\r") : QByteArray();
    return false;
}

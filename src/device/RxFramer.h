#pragma once

#include <QByteArray>
#include <QSet>
#include <QVector>
#include <QtGlobal>

// Splits what arrives on the line into ASCII lines and MODBUS RTU requests.
//  - A MODBUS request: 8 bytes (function 16: 9 + its byte count) starting
//    with a served slave address and ending in a sound CRC. A served address whose 8 bytes fail the CRC is
//    dropped and the rest tried again, so garbage in front of a request costs
//    nothing but itself.
//  - Anything else is a line, kept until CR LF. A line starting with "$" waits
//    for its CR LF however long it takes (a person may be typing); any other
//    partial buffer counts as a RTU fragment or noise and is cleared by
//    silence, as RTU frames are delimited by it.
//  - A line longer than kMaxLine becomes one Overlong unit, and the rest up to
//    its CR LF is dropped, so the buffer stays bounded.
class RxFramer
{
public:
    static constexpr int kMaxLine = 1024;
    static constexpr qint64 kSilenceMs = 50;

    enum class Kind { Line, Request, Overlong };
    struct Unit
    {
        Kind kind;
        QByteArray bytes; // a line without its CR LF, or the whole request
        bool operator==(const Unit &other) const { return kind == other.kind && bytes == other.bytes; }
    };

    explicit RxFramer(const QSet<quint8> &servedSlaves);

    QVector<Unit> feed(const QByteArray &bytes, qint64 nowMs);
    void clear();
    const QByteArray &pending() const { return m_buffer; }

private:
    qsizetype requestLength(qsizetype pos) const;
    bool requestAt(qsizetype pos) const;
    bool takeUnit(QVector<Unit> &units);
    bool takeLineOrNoise(QVector<Unit> &units);
    // Returns false when the line end has not arrived yet.
    bool discardToLineEnd();

    QSet<quint8> m_served;
    QByteArray m_buffer;
    bool m_discarding = false;
    qint64 m_lastByteMs = 0;
};

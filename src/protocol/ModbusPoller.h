#pragma once

#include "Modbus.h"
#include "PollFreshness.h"
#include "TAutoRead.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// Walks the auto-read pages one per tick and remembers what was last asked,
// so a reply can be matched to the request that caused it.
class ModbusPoller
{
public:
    void setAutoReads(const QVector<TAutoRead> &autoReads);
    const QVector<TAutoRead> &autoReads() const { return AutoReads; }

    // The request for the current page (nullopt if the page is not MODBUS or
    // there are no pages), then moves on to the next page.
    std::optional<QByteArray> tick();

    // Whether chunk is a complete, sound answer to the last request sent, and if not, why.
    ReadHoldingCheck checkResponse(const QByteArray &chunk) const;
    // The registers carried by chunk if it is a complete, sound answer to the
    // last request sent.
    std::optional<QVector<RegisterValue>> acceptResponse(const QByteArray &chunk) const;
    // acceptResponse for a chunk off the line: logs the verdict and counts an accepted
    // answer for the page that was asked.
    std::optional<QVector<RegisterValue>> takeResponse(const QByteArray &chunk);
    // The page's last requests went unanswered (see PollFreshness).
    bool isStale(int page) const { return m_freshness.isStale(page); }

    qint32 pollIndex() const { return PollIndex; }
    const QString &pollProtocol() const { return PollProtocol; }
    qint32 pollEquAddr() const { return PollEquAddr; }
    qint32 pollStartReg() const { return PollStartReg; }
    qint32 pollRegLen() const { return PollRegLen; }

private:
    QVector<RegisterValue> numbered(const QVector<quint16> &values) const;

    QVector<TAutoRead> AutoReads;
    qint32 PollIndex = 0;
    QString PollProtocol;
    qint32 PollEquAddr = 0;
    qint32 PollStartReg = 0;
    qint32 PollRegLen = 0;
    PollFreshness m_freshness;
};

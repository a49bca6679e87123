#pragma once

#include "Modbus.h"
#include "ModbusPollCounters.h"
#include "PollChunk.h"
#include "PollFreshness.h"
#include "TAutoRead.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// How one poll ended: with the page's values, decoded as its rows declare (before
// scaling; NaN for a row the answer does not cover), or with no usable answer.
struct PollOutcome
{
    int page = -1;
    bool usable = false;
    QVector<double> values;  // with usable, one per TAutoRead::values entry
    QString reason;          // without usable: why, as logged
};

// Walks the auto-read pages one per tick and remembers what was asked, so a reply can be
// matched to the request that caused it.
//
// The line is half-duplex: a request is not sent while the answer to the one before can
// still be on its way (10 bits a byte of the expected answer at the line's baud rate, plus
// the 100 ms that end a chunk); such a tick is skipped and counted as busy. MODBUS answers
// carry no request number, so an answer that matches the request before the newest one
// while that one could still be answering late is refused as late; the device has then
// shown that it answers late, and each request holds the line kLateAnswerMs longer until
// an answer comes promptly again. When both requests asked the same (device, function,
// registers) the answer reads the same registers either way and is the newest's.
class ModbusPoller
{
public:
    static constexpr qint64 kQuietMs = 100;
    static constexpr qint64 kLateAnswerMs = 1500;
    static constexpr qint64 kTickMs = 1000;

    void setAutoReads(const QVector<TAutoRead> &autoReads);
    const QVector<TAutoRead> &autoReads() const { return AutoReads; }

    // The baud rate of the open line; 0 when none is open (nothing then waits for the line).
    void setLineBaud(qint32 baud) { m_baud = baud; }
    // How long the answer to a read of regLen registers can take on the line.
    static qint64 answerTimeMs(qint32 regLen, qint32 baud);

    // The request for the current page, then moves on to the next page. nullopt when the
    // page is not MODBUS, there are no pages, or the line is busy (the page keeps its turn).
    std::optional<QByteArray> tick(qint64 nowMs = 0);
    // Whether the last tick was skipped because the line was busy.
    bool lastTickBusy() const { return m_lastTickBusy; }
    // The request of the last tick waited for the line and went out only now: its answer is
    // timed from here.
    void requestWentOut(qint64 nowMs);
    // The request of the last tick never went out (reading was switched off while it waited for
    // the line): nothing is awaited, it is not counted as asked, and its page keeps its turn.
    void requestWithdrawn();
    // How long after it went out the newest request's answer can still arrive.
    qint64 holdMs() const;
    // Whether its answer may still come: nothing came yet but bytes that are no frame of the
    // device's (noise, too short, another device's or function's). Those may be followed by the
    // answer itself, so the line stays the poll's until its time is up; an exception or the
    // device's own frame with a bad CRC or count was the answer.
    bool answerMayStillCome() const;

    // The answer the newest request still waits for; nullopt when it was answered, or none can
    // come (no request, or a device address a frame cannot carry).
    std::optional<AwaitedRead> awaitedRead() const;

    // Whether chunk is a complete, sound answer to the last request sent, and if not, why.
    ReadHoldingCheck checkResponse(const QByteArray &chunk) const;
    // The registers carried by chunk if it is a complete, sound answer to the
    // last request sent.
    std::optional<QVector<RegisterValue>> acceptResponse(const QByteArray &chunk) const;
    // acceptResponse for a chunk off the line: refuses a late answer, logs the verdict, counts it
    // for its page and reports an accepted answer, decoded, through the outcome handler. True
    // when accepted.
    bool takeResponse(const QByteArray &chunk, qint64 nowMs = 0);

    // Called once per poll as it ends: with the values when answered, without when the next
    // request replaces it (or the counters are reset) with no usable answer.
    void setOutcomeHandler(std::function<void(const PollOutcome &)> handler) { m_onOutcome = std::move(handler); }

    // The page's last requests went unanswered (see PollFreshness).
    bool isStale(int page) const { return m_freshness.isStale(page); }
    const ModbusPageCounters &counters(int page) const;
    // A new connection: counts start again, and nothing asked before is awaited any more.
    void resetCounters();

    qint32 pollIndex() const { return PollIndex; }
    const QString &pollProtocol() const { return PollProtocol; }
    qint32 pollEquAddr() const { return PollEquAddr; }
    qint32 pollStartReg() const { return PollStartReg; }
    qint32 pollRegLen() const { return PollRegLen; }
    qint32 pollFuncCode() const { return m_current ? m_current->function : kReadHoldingRegisters; }

private:
    enum class Outcome { None, Good, Exception, Refused };
    struct Request
    {
        int page = -1;
        quint8 function = kReadHoldingRegisters;
        qint32 equAddr = 0;
        qint32 startReg = 0;
        qint32 regLen = 0;
        qint64 sentMs = 0;
        qint64 answerMs = 0;
        Outcome outcome = Outcome::None;
        ResponseFault refusal = ResponseFault::None;
        QString reason;
    };

    ReadHoldingCheck check(const Request &request, const QByteArray &chunk) const;
    static bool asksTheSame(const Request &a, const Request &b);
    QVector<RegisterValue> numbered(const QVector<quint16> &values) const;
    // Decodes the rows of page from registers the page's read returned.
    QVector<double> decodePage(int page, const QVector<quint16> &registers) const;
    void closeCurrent();
    void report(const PollOutcome &outcome) const;
    ModbusPageCounters *countersOf(int page);
    void logCounters(int page) const;

    QVector<TAutoRead> AutoReads;
    qint32 PollIndex = 0;
    QString PollProtocol;
    qint32 PollEquAddr = 0;
    qint32 PollStartReg = 0;
    qint32 PollRegLen = 0;
    PollFreshness m_freshness;

    qint32 m_baud = 0;
    std::optional<Request> m_current;   // the newest request
    std::optional<Request> m_previous;  // the one before, unanswered: its answer may yet come
    bool m_deviceLate = false;
    bool m_lastTickBusy = false;
    QVector<ModbusPageCounters> m_counters;
    std::function<void(const PollOutcome &)> m_onOutcome;
};

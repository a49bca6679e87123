#pragma once

#include "DeviceConfig.h"
#include "ModbusPoller.h"
#include "RegisterBank.h"

#include <QByteArray>
#include <QSet>
#include <QVector>

// Follows the window's poller tick for tick and splits every chunk the window
// receives as the window does (splitPollChunk), running the same strict check,
// ModbusPoller::acceptResponse, on the frame: so it sees the registers of what
// the window accepts. The window's own count of answered polls comes from its
// autoReadValues signal. With the registers frozen every sound read response is
// a known byte string, so the tally also finds every response that arrived
// whole, alone in its chunk or not.
class ResponseTally
{
public:
    // autoReads: the window's own pages (TForm_Main::autoReads()).
    ResponseTally(const DeviceConfig &config, const QVector<TAutoRead> &autoReads);

    // Connected after the window's own handlers, so it sees each tick and
    // chunk right after the window did; autoReadOn as the window saw it.
    void tick(bool autoReadOn);
    void chunk(const QByteArray &bytes, bool autoReadOn);

    qint64 requests() const { return m_requests; }
    qint64 chunks() const { return m_chunks; }
    qint64 bytes() const { return m_bytes; }
    // Called for each poll the window itself took an answer for.
    void windowTook() { ++m_windowTook; }
    qint64 windowAccepted() const { return m_windowTook; }
    qint64 accepted() const { return m_accepted; }
    // Accepted, yet carrying values the device does not hold: noise that
    // passed as data.
    qint64 acceptedForeign() const { return m_acceptedForeign; }
    // Sound responses found whole in the chunks, accepted or not.
    qint64 arrivedWhole() const { return m_arrivedWhole; }
    // Chunks holding a response together with other bytes (noise, a "$" reply, or a
    // response run together with the next).
    qint64 mergedWithNoise() const { return m_mergedWithNoise; }
    // Chunks that are exactly a response, but not to the request last sent.
    qint64 notAwaited() const { return m_notAwaited; }

private:
    ModbusPoller m_poller;
    RegisterBank m_bank;
    QSet<QByteArray> m_knownResponses;
    qint64 m_requests = 0;
    qint64 m_chunks = 0;
    qint64 m_bytes = 0;
    qint64 m_accepted = 0;
    qint64 m_windowTook = 0;
    qint64 m_acceptedForeign = 0;
    qint64 m_arrivedWhole = 0;
    qint64 m_mergedWithNoise = 0;
    qint64 m_notAwaited = 0;
};

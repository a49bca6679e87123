#pragma once

#include "DeviceConfig.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <random>

// Traffic nobody asked for, as a noisy line carries it. A burst is one of:
//  - random bytes, weighted towards those a receiver is most likely to take
//    for something meaningful: NUL, "$", CR, LF, the served slave addresses
//    and the read function code;
//  - a well-formed "$addr=value" CR LF reply to no request;
//  - a read response from a served slave whose CRC is wrong.
// No burst is ever a sound read response on its own, so a receiver that checks
// length and CRC can always tell noise from data.
class LineNoise
{
public:
    enum class Kind { RandomBytes, DollarReply, BrokenResponse };
    struct Burst
    {
        Kind kind;
        QByteArray bytes;
    };

    static constexpr int kMaxRandomBytes = 24;
    static constexpr int kMaxResponseRegisters = 8;

    // burstsPerSecond > 0. paramAddrs may be empty (the replies then name
    // addresses of their own).
    LineNoise(double burstsPerSecond, quint32 seed, const QList<quint8> &slaves, const QList<qint32> &paramAddrs);
    // The slaves and parameters the config describes.
    LineNoise(double burstsPerSecond, quint32 seed, const DeviceConfig &config);

    // Milliseconds from one burst to the next, exponentially distributed: the
    // bursts come at random moments at the given mean rate.
    qint64 nextGapMs();
    // Timing and content are drawn apart, so the bursts of a seed come in the
    // same order however many moments were skipped.
    Burst next();

    // True when bytes, taken alone, would pass as a sound read response of a
    // served slave.
    bool passesAsResponse(const QByteArray &bytes) const;

private:
    QByteArray randomBytes();
    QByteArray dollarReply();
    QByteArray brokenResponse();
    quint8 anySlave();
    int uniform(int low, int high);

    std::mt19937 m_timing;
    std::mt19937 m_random;
    std::exponential_distribution<double> m_gapSeconds;
    QList<quint8> m_slaves;
    QList<qint32> m_paramAddrs;
    QByteArray m_likelyBytes;
};

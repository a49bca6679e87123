/*
 * Produces the unrequested traffic of a noisy line as a sequence of bursts, each drawn from a
 * seeded generator, along with the waits between them. Waits come from one generator and contents
 * from another, so asking for one doesn't shift the other. A content draw first picks the kind of
 * burst, then builds its bytes, and random bytes that happen to form a valid read response are
 * thrown away and drawn again.
 */
#include "LineNoise.h"

#include "Modbus.h"
#include "RegisterBank.h"

#include <cmath>

namespace {

constexpr quint8 kReadHolding = 0x03;

// An address that occurs in several rows is kept as often as it occurs, and is drawn that much
// more often.
QList<qint32> paramAddresses(const DeviceConfig &config)
{
    QList<qint32> addrs;
    for (const auto &page : config.paramPages) {
        if (page.modbusDevice)
            continue; // registers, not $GETP addresses
        for (const ParamRow &row : page.rows)
            addrs.append(row.addr);
    }
    return addrs;
}

} // namespace

// The XOR gives the two generators different starting points from the one seed; with equal seeds,
// waits and contents would be drawn from the same number sequence.
LineNoise::LineNoise(double burstsPerSecond, quint32 seed, const QList<quint8> &slaves,
                     const QList<qint32> &paramAddrs)
    : m_timing(seed), m_random(seed ^ 0x9E3779B9u), m_gapSeconds(burstsPerSecond), m_slaves(slaves), m_paramAddrs(paramAddrs)
{
    // The length is given because the first byte is NUL, which would otherwise end the text before
    // it began.
    m_likelyBytes = QByteArray("\0$\r\n", 4);
    m_likelyBytes.append(char(kReadHolding));
    for (const quint8 slave : m_slaves)
        m_likelyBytes.append(char(slave));
}

LineNoise::LineNoise(double burstsPerSecond, quint32 seed, const DeviceConfig &config)
    : LineNoise(burstsPerSecond, seed, RegisterBank(config).servedSlaves(), paramAddresses(config))
{
}

qint64 LineNoise::nextGapMs()
{
    // At 10 bursts a second the mean wait is 100 ms. A draw below half a millisecond rounds to 0,
    // so two bursts can fall due at once.
    return qint64(std::llround(m_gapSeconds(m_timing) * 1000.0));
}

int LineNoise::uniform(int low, int high)
{
    // Both ends are included. Each call advances m_random, so adding, removing or reordering draws
    // changes the bursts that a given seed yields.
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

quint8 LineNoise::anySlave()
{
    // With no slaves configured, the address comes from 1 to 247, the range MODBUS gives to
    // individual slaves.
    return m_slaves.isEmpty() ? quint8(uniform(1, 247)) : m_slaves.at(uniform(0, int(m_slaves.size()) - 1));
}

LineNoise::Burst LineNoise::next()
{
    // Out of 100 draws, about 60 give random bytes, 25 a "$" reply and 15 a broken response.
    const int pick = uniform(0, 99);
    Burst burst{Kind::RandomBytes, {}};
    if (pick < 60) {
        // Random bytes can, however rarely, add up to a sound frame; such a
        // burst would be data, not noise, so it is drawn again.
        do
            burst.bytes = randomBytes();
        while (passesAsResponse(burst.bytes));
    } else if (pick < 85) {
        burst = {Kind::DollarReply, dollarReply()};
    } else {
        burst = {Kind::BrokenResponse, brokenResponse()};
    }
    return burst;
}

QByteArray LineNoise::randomBytes()
{
    const int size = uniform(1, kMaxRandomBytes);
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i) {
        // One byte in four comes from the likely list, the others from the full range.
        if (uniform(0, 3) == 0)
            bytes.append(m_likelyBytes.at(uniform(0, int(m_likelyBytes.size()) - 1)));
        else
            bytes.append(char(uniform(0, 255)));
    }
    return bytes;
}

QByteArray LineNoise::dollarReply()
{
    const qint32 addr = m_paramAddrs.isEmpty() ? uniform(0, 99) : m_paramAddrs.at(uniform(0, int(m_paramAddrs.size()) - 1));
    QByteArray value;
    const int size = uniform(1, 8);
    for (int i = 0; i < size; ++i)
        value.append(char(uniform('a', 'z')));
    return '$' + QByteArray::number(addr) + '=' + value + "\r\n";
}

QByteArray LineNoise::brokenResponse()
{
    // The frame is 5 + 2 * count bytes long: 3 registers make 11.
    const int count = uniform(1, kMaxResponseRegisters);
    QByteArray frame;
    frame.append(char(anySlave()));
    frame.append(char(kReadHolding));
    frame.append(char(2 * count));
    for (int i = 0; i < 2 * count; ++i)
        frame.append(char(uniform(0, 255)));
    frame = withModbusCrc(frame);
    // Any non-zero change keeps it unsound.
    const int which = int(frame.size()) - 1 - uniform(0, 1);
    // The byte changed is one of the two CRC bytes at the end, so address, function and length
    // still fit and only the CRC gives the frame away.
    frame[which] = char(frame.at(which) ^ uniform(1, 255));
    return frame;
}

bool LineNoise::passesAsResponse(const QByteArray &bytes) const
{
    // Five bytes are address, function, byte count and CRC with no data between. Testing the size
    // first keeps the at() calls in range.
    if (bytes.size() < 5 || !m_slaves.contains(quint8(bytes.at(0))) || quint8(bytes.at(1)) != kReadHolding)
        return false;
    // The byte count has to match what lies between header and CRC: a frame of 9 bytes must say 4.
    if (quint8(bytes.at(2)) != bytes.size() - 5)
        return false;
    return hasSoundModbusCrc(bytes.constData(), int(bytes.size()));
}

/*
 * Counts how the responses to the automatic reads fare on the line. The constructor asks its own
 * register bank for the response to each page; tick moves a private poller along, and chunk looks
 * for those responses in the received bytes and offers the bytes to that poller. Ticks and chunks
 * must come in the window's order, or the poller awaits another read than the window does.
 */
#include "ResponseTally.h"

#include "Modbus.h"

namespace {

const QString kModbus = QStringLiteral("MODBUS");

// Counts without overlap; needle must not be empty, as the search advances by its length.
qint64 occurrences(const QByteArray &haystack, const QByteArray &needle)
{
    qint64 count = 0;
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace

ResponseTally::ResponseTally(const DeviceConfig &config, const QVector<TAutoRead> &autoReads)
    : m_bank(config)
{
    m_poller.setAutoReads(autoReads);
    for (const TAutoRead &read : autoReads) {
        // The address has to fit one byte: cast unchecked, 257 would ask device 1.
        if (read.protocol != kModbus || read.equAddr < 0 || read.equAddr > 0xFF)
            continue;
        // Each page as the poller asks it: function 4 pages read input registers.
        const quint8 function = quint8(read.funcCode);
        const QByteArray response =
            m_bank.respond(buildReadRequest(function, quint8(read.equAddr), read.startReg, read.regLen), 0.0);
        if (checkReadResponse(response, quint8(read.equAddr), function, quint16(read.regLen & 0xFFFF)).accepted())
            m_knownResponses.insert(response);
    }
}

void ResponseTally::tick(bool autoReadOn)
{
    // With auto-read off the poller is not ticked at all, so its place in the page list stays.
    if (autoReadOn && m_poller.tick())
        ++m_requests;
}

void ResponseTally::chunk(const QByteArray &bytes, bool autoReadOn)
{
    ++m_chunks;
    m_bytes += bytes.size();
    qint64 whole = 0;
    for (const QByteArray &response : m_knownResponses)
        whole += occurrences(bytes, response);
    m_arrivedWhole += whole;

    const PollChunkSplit split = m_poller.pollProtocol().isEmpty()
                                     ? PollChunkSplit{}
                                     : splitPollChunk(bytes, quint8(m_poller.pollEquAddr() & 0xFF), m_poller.awaitedRead());
    const auto values = autoReadOn ? m_poller.acceptResponse(split.length > 0 ? split.frame(bytes) : bytes) : std::nullopt;
    if (values) {
        ++m_accepted;
        for (const RegisterValue &v : *values) {
            // A register the bank does not hold compares unequal too. One wrong register is
            // enough, and the response counts once.
            if (m_bank.value(quint8(m_poller.pollEquAddr()), quint8(m_poller.pollFuncCode()), v.reg, 0.0)
                != std::optional<quint16>(v.raw)) {
                ++m_acceptedForeign;
                break;
            }
        }
    } else if (m_knownResponses.contains(bytes)) {
        ++m_notAwaited;
    }
    if (whole > 0 && !m_knownResponses.contains(bytes))
        ++m_mergedWithNoise;
}

// A receive area fed chunk after chunk in Text or Hex mode, with time stamps, clears, user
// edits and frame flushes in any order. Checks:
//  - each chunk's text has the shape its mode promises (stamp, hex digits, no raw controls);
//  - the Text chunks between two Hex chunks (or clears, or ends of stream) read together as
//    that byte run decoded at once, except that a chunk shorter than the read limit ends its
//    characters: a CR LF pair cut by any chunk boundary is still one line end, a character
//    only when the chunk before the cut was full;
//  - the widget, after each flush, holds exactly what was appended since the last clear.
#include "FuzzCheck.h"
#include "RxDisplayBuffer.h"
#include "TerminalText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

enum class Step : uint8_t { Chunk, Flush, Clear, AutoClear, UserEdit, EndStream, kMaxValue = EndStream };

// Small, so that full chunks, and characters cut at their end, come up often.
constexpr qsizetype kFullChunk = 16;
// Small, so that long lines come up often.
constexpr qsizetype kLongLine = 40;

// The Text mode rules written out independently of TerminalText: every line end (CR LF,
// CR, LF) as one "\n", C0 controls other than TAB and DEL as control pictures.
QString referenceText(const QString &decoded)
{
    QString out;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const char16_t u = decoded.at(i).unicode();
        if (u == u'\r') {
            out += QLatin1Char('\n');
            if (i + 1 < decoded.size() && decoded.at(i + 1) == u'\n')
                ++i;
        } else if (u == u'\n' || u == u'\t') {
            out += QChar(u);
        } else if (u < 0x20) {
            out += QChar(char16_t(0x2400 + u));
        } else if (u == 0x7F) {
            out += QChar(char16_t(0x2421));
        } else {
            out += QChar(u);
        }
    }
    return out;
}

QString stampText(const QTime &t, QChar separator)
{
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return QLatin1Char('\n') + two(t.hour()) + separator + two(t.minute()) + separator + two(t.second())
        + QLatin1Char('\t');
}

bool hasRawControl(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7F)
            return true;
    }
    return false;
}

// The window's side of the receive area: the widget text and what it expects to see.
struct AreaModel
{
    QString widget;
    QString pending;      // appended since the last flush
    bool cleared = false; // cleared since the last flush

    qsizetype length() const { return (cleared ? 0 : widget.size()) + pending.size(); }
    void clear()
    {
        pending.clear();
        cleared = true;
    }
};

class Harness
{
public:
    explicit Harness(FuzzedDataProvider &in)
        : m_in(in)
    {
    }

    void run()
    {
        while (m_in.remaining_bytes() > 0) {
            switch (m_in.ConsumeEnum<Step>()) {
            case Step::Chunk:
                chunk();
                break;
            case Step::Flush:
                flush();
                break;
            case Step::Clear:
                // As the clear button does: what the decoder held goes with the cleared text.
                endRun(m_text.endStream());
                m_buffer.clear();
                m_model.clear();
                break;
            case Step::EndStream: {
                // The port closed: what was held shows after the last chunk.
                const QString held = m_text.endStream();
                endRun(held);
                addText(held);
                break;
            }
            case Step::AutoClear: {
                const auto limit = m_in.ConsumeIntegralInRange<qsizetype>(0, 20000);
                const bool expected = m_model.length() > limit;
                FUZZ_CHECK(m_buffer.autoClearBefore(limit) == expected);
                if (expected)
                    m_model.clear();
                break;
            }
            case Step::UserEdit:
                // The user cut the widget's text short (only between frames, as in the window).
                if (!m_model.cleared) {
                    const auto shown =
                        m_in.ConsumeIntegralInRange<qsizetype>(0, m_model.widget.size());
                    m_model.widget.truncate(shown);
                    m_buffer.setShownLength(shown, shown - m_model.widget.lastIndexOf(QLatin1Char('\n')) - 1);
                }
                break;
            }
            FUZZ_CHECK(m_buffer.length() == m_model.length());
        }
        // The line ends: a Hex chunk with no bytes shows whatever the decoder still held.
        endRun(m_text.chunkText(QByteArray(), RxMode::Hex, false, QTime(), {}));
        flush();
        FUZZ_CHECK(!m_buffer.takeFlush().has_value());
    }

private:
    void chunk()
    {
        const bool hex = m_in.ConsumeBool();
        const bool stamp = m_in.ConsumeBool();
        const QTime now(m_in.ConsumeIntegralInRange(0, 23), m_in.ConsumeIntegralInRange(0, 59),
                        m_in.ConsumeIntegralInRange(0, 59));
        DateTimeSeparators s;
        s.time = QChar(m_in.ConsumeIntegral<char16_t>());
        const std::string raw = m_in.ConsumeRandomLengthString(2 * kFullChunk);
        const QByteArray bytes(raw.data(), qsizetype(raw.size()));

        const QString text = m_text.chunkText(bytes, hex ? RxMode::Hex : RxMode::Text, stamp, now, s);
        const QString stampPart = stamp ? stampText(now, s.time) : QString();
        if (hex) {
            const QString hexPart = TerminalText::hexText(bytes);
            FUZZ_CHECK(hexPart.size() == 3 * bytes.size());
            FUZZ_CHECK(text.endsWith(stampPart + hexPart));
            endRun(text.left(text.size() - stampPart.size() - hexPart.size()));
        } else {
            FUZZ_CHECK(text.startsWith(stampPart));
            const QString decoded = text.mid(stampPart.size());
            FUZZ_CHECK(!hasRawControl(decoded) && !decoded.contains(QLatin1Char('\r')));
            m_openBytes += bytes;
            if (bytes.size() < kFullChunk) {
                m_runDecoded += QString::fromUtf8(m_openBytes);
                m_openBytes.clear();
            }
            m_runText += decoded;
        }
        addText(text);
    }

    // A long line ends before the next chunk; never elsewhere, and a line never grows past the
    // limit by more than one chunk.
    void addText(const QString &text)
    {
        const QString before = (m_model.cleared ? QString() : m_model.widget) + m_model.pending;
        const qsizetype line = before.size() - before.lastIndexOf(QLatin1Char('\n')) - 1;
        const bool broke = m_buffer.append(text);
        FUZZ_CHECK(broke == (line >= kLongLine && !text.isEmpty() && !text.startsWith(QLatin1Char('\n'))));
        if (broke)
            m_model.pending += QLatin1Char('\n');
        m_model.pending += text;
    }

    // A Hex chunk or the end of the stream ends a Text run; heldText is what it showed for
    // bytes the run left unfinished.
    void endRun(const QString &heldText)
    {
        FUZZ_CHECK(m_runText + heldText == referenceText(m_runDecoded + QString::fromUtf8(m_openBytes)));
        m_runDecoded.clear();
        m_openBytes.clear();
        m_runText.clear();
    }

    void flush()
    {
        const std::optional<RxDisplayBuffer::Flush> flush = m_buffer.takeFlush();
        FUZZ_CHECK(flush.has_value() == (m_model.cleared || !m_model.pending.isEmpty()));
        if (flush) {
            FUZZ_CHECK(flush->replaceAll == m_model.cleared);
            FUZZ_CHECK(flush->text == m_model.pending);
            if (flush->replaceAll)
                m_model.widget = flush->text;
            else
                m_model.widget += flush->text;
        }
        m_model.pending.clear();
        m_model.cleared = false;
        FUZZ_CHECK(m_buffer.length() == m_model.widget.size());
    }

    FuzzedDataProvider &m_in;
    TerminalText m_text {kFullChunk};
    RxDisplayBuffer m_buffer {RxDisplayBuffer::kKeepLimit, RxDisplayBuffer::kKeepAfterDrop, kLongLine};
    AreaModel m_model;
    QString m_runDecoded;   // Text since the run began, decoded up to the last short chunk
    QByteArray m_openBytes; // Text bytes since then: full chunks only
    QString m_runText;      // what chunkText showed for the run, stamps left out
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Harness(in).run();
    return 0;
}

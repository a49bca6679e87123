#pragma once

#include "ValueFormat.h"

#include <QVector>
#include <QtGlobal>

#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

// Time-stamped samples of a fixed set of values, each kept for a bounded span (24 h by default)
// behind its newest sample; older ones are dropped. A gap stands for a poll that got no usable
// answer: a line is never drawn across it.
//
// A sample gives back the very double it was added as (the readout shows the main window's text
// for it), yet takes about 8 bytes: a 32-bit millisecond offset from the start of its chunk and
// the 32-bit register word the value was made from. Every value the window shows is such a word
// run through its row's decoding, so the word is found again by undoing the scaling and kept only
// when decoding it gives back exactly the value added. Anything else (a value no decoding
// explains) keeps its double beside the chunk. Fifty values at 1 Hz for 24 h take about 36 MiB.
class TrendStore
{
public:
    static constexpr qint64 kDefaultKeepMs = 24LL * 3600 * 1000;
    static constexpr int kChunkSamples = 4096;

    // How a value is made from its register word: read as a float (meaning its shortest decimal),
    // a signed or an unsigned 32-bit integer, then scaled.
    enum class WordKind { Float, Signed, Unsigned };
    struct Decoding
    {
        WordKind kind = WordKind::Float;
        Scaling scaling;
    };

    struct Sample
    {
        qint64 timeMs = 0;  // milliseconds since the epoch
        double value = 0;   // may be ±Inf or NaN as the device sent it
        bool gap = false;   // the poll got no usable answer

        bool isGap() const { return gap; }
    };

    explicit TrendStore(int valueCount = 0, qint64 keepMs = kDefaultKeepMs);

    int valueCount() const { return int(m_series.size()); }
    // Before the value's first sample; a float read as is by default.
    void setDecoding(int value, const Decoding &decoding);

    // Times are expected in order per value; a time before the value's newest (the clock
    // stepped back) is taken as that newest time, so the order holds. A NaN or ±Inf v is a
    // sample like any other; only addGap makes a gap.
    void add(int value, qint64 timeMs, double v);
    void addGap(int value, qint64 timeMs);

    qint64 sampleCount(int value) const;
    std::optional<Sample> oldest(int value) const;
    std::optional<Sample> newest(int value) const;
    // Over all values; nullopt while the store is empty.
    std::optional<qint64> firstTime() const;
    std::optional<qint64> lastTime() const;

    // Samples with from <= time <= to in time order, plus the one just before and the one just
    // after, so that a line runs to the edges of the window. Gaps included.
    QVector<Sample> samples(int value, qint64 from, qint64 to) const;

    // As samples(), thinned for a plot buckets wide: a bucket holding more samples keeps its
    // first, lowest, highest and last between any two gaps, in time order. Gaps and values that
    // are no finite number are all kept. Values are for drawing: a float word is taken as its
    // binary value, not its shortest decimal, which costs too much for a day of samples.
    QVector<Sample> thinned(int value, qint64 from, qint64 to, int buckets) const;

    // The sample nearest to timeMs within toleranceMs (a gap when a gap is nearest).
    std::optional<Sample> nearest(int value, qint64 timeMs, qint64 toleranceMs) const;

    // Bytes held for samples, chunk bookkeeping included.
    qint64 memoryBytes() const;

private:
    using Bits = std::array<quint64, kChunkSamples / 64>;
    struct Chunk
    {
        qint64 baseMs = 0;
        int count = 0;
        std::vector<qint32> offsets;
        std::vector<quint32> words;  // the register word, or with `exact` set an index into doubles
        Bits gaps{};
        Bits exact{};
        std::vector<double> doubles;
    };
    struct Series
    {
        std::deque<Chunk> chunks;
        int firstIndex = 0;  // samples of chunks.front() before this were dropped
        Decoding decoding;
    };
    struct Position
    {
        std::size_t chunk = 0;
        int index = 0;
    };

    void append(int value, qint64 timeMs, std::optional<double> v);
    void dropOlderThan(Series &series, qint64 limitMs);
    // Drawing values (see thinned()) unless exact.
    Sample at(const Series &series, Position p, bool exact = true) const;
    QVector<Sample> range(int value, qint64 from, qint64 to, bool exact) const;
    bool valid(const Series &series, Position p) const;
    Position first(const Series &series) const;
    Position next(const Series &series, Position p) const;
    // The first position whose time is >= timeMs (invalid when none).
    Position lowerBound(const Series &series, qint64 timeMs) const;
    Position previous(const Series &series, Position p) const;

    std::vector<Series> m_series;
    qint64 m_keepMs;
};

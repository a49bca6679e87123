#pragma once

#include <QVector>
#include <QtGlobal>

#include <cmath>
#include <deque>
#include <optional>
#include <vector>

// Time-stamped samples of a fixed set of values, each kept for a bounded span (24 h by default)
// behind its newest sample; older ones are dropped. A gap stands for a poll that got no usable
// answer: a line is never drawn across it.
//
// Samples take 8 bytes: a float and a 32-bit millisecond offset from the start of their chunk.
// Fifty values at 1 Hz for 24 h fit in about 35 MB.
class TrendStore
{
public:
    static constexpr qint64 kDefaultKeepMs = 24LL * 3600 * 1000;
    static constexpr int kChunkSamples = 4096;

    struct Sample
    {
        qint64 timeMs = 0;  // milliseconds since the epoch
        double value = 0;   // NaN for a gap

        bool isGap() const { return std::isnan(value); }
    };

    explicit TrendStore(int valueCount = 0, qint64 keepMs = kDefaultKeepMs);

    int valueCount() const { return int(m_series.size()); }

    // Times are expected in order per value; a time before the value's newest (the clock
    // stepped back) is taken as that newest time, so the order holds.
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
    // first, lowest, highest and last between any two gaps, in time order. Gaps are all kept.
    QVector<Sample> thinned(int value, qint64 from, qint64 to, int buckets) const;

    // The sample nearest to timeMs within toleranceMs (a gap when a gap is nearest).
    std::optional<Sample> nearest(int value, qint64 timeMs, qint64 toleranceMs) const;

    // Bytes held for samples, chunk bookkeeping included.
    qint64 memoryBytes() const;

private:
    struct Chunk
    {
        qint64 baseMs = 0;
        int count = 0;
        std::vector<qint32> offsets;
        std::vector<float> values;
    };
    struct Series
    {
        std::deque<Chunk> chunks;
        int firstIndex = 0;  // samples of chunks.front() before this were dropped
    };
    struct Position
    {
        std::size_t chunk = 0;
        int index = 0;
    };

    void append(int value, qint64 timeMs, float v);
    void dropOlderThan(Series &series, qint64 limitMs);
    Sample at(const Series &series, Position p) const;
    bool valid(const Series &series, Position p) const;
    Position first(const Series &series) const;
    Position next(const Series &series, Position p) const;
    // The first position whose time is >= timeMs (invalid when none).
    Position lowerBound(const Series &series, qint64 timeMs) const;
    Position previous(const Series &series, Position p) const;

    std::vector<Series> m_series;
    qint64 m_keepMs;
};

/*
 * Keeps a compact time series in memory for each value index and answers queries over stretches of
 * time. add() and addGap() both go through append(), which packs the sample into the series'
 * newest chunk and then drops what has aged out of that series. Reading works on Positions:
 * lowerBound() finds one by time, next() and previous() step from it, valid() tells whether it
 * holds a kept sample, and at() decodes it. Nothing here locks, so writing from one thread while
 * another reads needs a lock in the caller.
 */
#include "TrendStore.h"

#include "ModbusTypes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Bit i lives in 64-bit word i / 64 at place i % 64: sample 130 is bit 2 of word 2.
template <typename Bits>
bool bitAt(const Bits &bits, int i)
{
    return (bits[std::size_t(i / 64)] >> (i % 64)) & 1U;
}

template <typename Bits>
void setBit(Bits &bits, int i)
{
    // The 1 has to be 64 bits wide before the shift, since a plain int cannot be shifted by up to
    // 63 places.
    bits[std::size_t(i / 64)] |= quint64(1) << (i % 64);
}

// exact: as the window decoded it; otherwise a float's binary value, which is cheap.
double decodedWord(quint32 word, const TrendStore::Decoding &d, bool exact)
{
    // The same 32 bits mean different numbers by kind: 0xFFFFFFFF is -1 when signed and 4294967295
    // when unsigned.
    switch (d.kind) {
    case TrendStore::WordKind::Signed:
        return scaledValue(double(qint32(word)), d.scaling);
    case TrendStore::WordKind::Unsigned:
        return scaledValue(double(word), d.scaling);
    case TrendStore::WordKind::Float:
        break;
    }
    float f = 0;
    std::memcpy(&f, &word, sizeof f);
    return scaledValue(exact ? floatDecimal(f) : double(f), d.scaling);
}

// The word that decodes to exactly v, if there is one.
std::optional<quint32> wordOf(double v, const TrendStore::Decoding &d)
{
    // Undoes the scaling in floating point, so the result may miss the source by a rounding error.
    // The integer cases round it to the nearest whole number, and the comparison at the end
    // decides whether the word is good enough: 0.3 / 0.1 gives 2.9999999999999996, which rounds to
    // 3.
    const double source = v / d.scaling.m - d.scaling.a;
    quint32 word = 0;
    switch (d.kind) {
    case TrendStore::WordKind::Signed: {
        const double r = std::nearbyint(source);
        // Written as a negated range test so that NaN, for which every comparison is false, is
        // refused too. The cast below is undefined for values out of range.
        if (!(r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()))
            return std::nullopt;
        word = quint32(qint32(r));
        break;
    }
    case TrendStore::WordKind::Unsigned: {
        const double r = std::nearbyint(source);
        if (!(r >= 0 && r <= std::numeric_limits<quint32>::max()))
            return std::nullopt;
        word = quint32(r);
        break;
    }
    case TrendStore::WordKind::Float: {
        // A finite double beyond float's range must not reach the cast, which would be undefined.
        // Infinities and NaN pass, because a float can hold them.
        if (std::isfinite(source) && std::fabs(source) > double(std::numeric_limits<float>::max()))
            return std::nullopt;
        const float f = float(source);
        std::memcpy(&word, &f, sizeof word);
        break;
    }
    }
    // Decodes exactly as at() does for samples(), so a word is accepted only if reading it back
    // gives v. NaN never equals itself and needs its own test.
    const double back = decodedWord(word, d, true);
    if (back == v || (std::isnan(back) && std::isnan(v)))
        return word;
    return std::nullopt;
}

} // namespace

// A negative count gives a store without values, where every index is out of range.
TrendStore::TrendStore(int valueCount, qint64 keepMs)
    : m_series(std::size_t(std::max(0, valueCount)))
    , m_keepMs(keepMs)
{
}

// Words already stored are not converted. at() applies the decoding in force when it reads, so a
// change after the first sample would alter what older words read back as.
void TrendStore::setDecoding(int value, const Decoding &decoding)
{
    if (value >= 0 && value < valueCount())
        m_series[std::size_t(value)].decoding = decoding;
}

void TrendStore::add(int value, qint64 timeMs, double v)
{
    append(value, timeMs, v);
}

void TrendStore::addGap(int value, qint64 timeMs)
{
    append(value, timeMs, std::nullopt);
}

// Stores one sample, or a gap when v is empty. An index out of range is ignored.
void TrendStore::append(int value, qint64 timeMs, std::optional<double> v)
{
    if (value < 0 || value >= valueCount())
        return;
    Series &series = m_series[std::size_t(value)];
    // Keeps times from decreasing within a series, which the binary searches in lowerBound() rely
    // on and which keeps offsets from going negative.
    if (const auto last = newest(value))
        timeMs = std::max(timeMs, last->timeMs);
    // A new chunk also starts when the offset would not fit in 32 bits, about 24.8 days after the
    // chunk's base. A chunk gets its first sample right below, so no stored chunk is empty and
    // count - 1 is a usable index elsewhere.
    if (series.chunks.empty() || series.chunks.back().count == kChunkSamples
        || timeMs - series.chunks.back().baseMs > std::numeric_limits<qint32>::max()) {
        Chunk chunk;
        chunk.baseMs = timeMs;
        // Both arrays get their full length at once, so count, not their size, tells how many
        // entries are filled.
        chunk.offsets.resize(kChunkSamples);
        chunk.words.resize(kChunkSamples);
        series.chunks.push_back(std::move(chunk));
    }
    Chunk &chunk = series.chunks.back();
    const int i = chunk.count;
    chunk.offsets[std::size_t(i)] = qint32(timeMs - chunk.baseMs);
    if (!v) {
        setBit(chunk.gaps, i);
    } else if (const auto word = wordOf(*v, series.decoding)) {
        chunk.words[std::size_t(i)] = *word;
    } else {
        setBit(chunk.exact, i);
        // The index is taken before the push: the third such value in a chunk stores 2.
        chunk.words[std::size_t(i)] = quint32(chunk.doubles.size());
        chunk.doubles.push_back(*v);
    }
    ++chunk.count;
    dropOlderThan(series, timeMs - m_keepMs);
}

// Frees memory by whole chunks and only moves firstIndex past old samples in the chunk that
// remains. A sample exactly at limitMs stays. This runs only from append(), so a series that gets
// no new samples keeps its old ones. Removing a chunk shifts the numbers of those behind it, so a
// Position must not be kept across an append.
void TrendStore::dropOlderThan(Series &series, qint64 limitMs)
{
    while (!series.chunks.empty()) {
        Chunk &front = series.chunks.front();
        // The last chunk may still have room and be filled further, so it is not removed until it
        // is full.
        const bool full = front.count == kChunkSamples || series.chunks.size() > 1;
        if (full && front.baseMs + front.offsets[std::size_t(front.count - 1)] < limitMs) {
            series.chunks.pop_front();
            series.firstIndex = 0;
            continue;
        }
        while (series.firstIndex < front.count
               && front.baseMs + front.offsets[std::size_t(series.firstIndex)] < limitMs)
            ++series.firstIndex;
        return;
    }
}

TrendStore::Sample TrendStore::at(const Series &series, Position p, bool exact) const
{
    const Chunk &chunk = series.chunks[p.chunk];
    const qint64 t = chunk.baseMs + chunk.offsets[std::size_t(p.index)];
    // Gaps are tested first, because a gap's entry in words is never set to anything meaningful.
    if (bitAt(chunk.gaps, p.index))
        return {t, std::numeric_limits<double>::quiet_NaN(), true};
    const quint32 word = chunk.words[std::size_t(p.index)];
    if (bitAt(chunk.exact, p.index))
        return {t, chunk.doubles[word], false};
    return {t, decodedWord(word, series.decoding, exact), false};
}

bool TrendStore::valid(const Series &series, Position p) const
{
    if (p.chunk >= series.chunks.size())
        return false;
    const int lowest = p.chunk == 0 ? series.firstIndex : 0;
    return p.index >= lowest && p.index < series.chunks[p.chunk].count;
}

TrendStore::Position TrendStore::first(const Series &series) const
{
    return {0, series.firstIndex};
}

// Needs a valid p. Past the newest sample it gives a chunk number equal to the chunk count, which
// valid() refuses.
TrendStore::Position TrendStore::next(const Series &series, Position p) const
{
    if (p.index + 1 < series.chunks[p.chunk].count)
        return {p.chunk, p.index + 1};
    return {p.chunk + 1, 0};
}

// Stepping back from a position past the end gives the newest sample; stepping back from the
// oldest kept sample gives the past-the-end position. Callers therefore check the result with
// valid(), and must not loop on without doing so, as it would wrap round.
TrendStore::Position TrendStore::previous(const Series &series, Position p) const
{
    if (p.chunk >= series.chunks.size()) {
        if (series.chunks.empty())
            return {series.chunks.size(), 0};
        return {series.chunks.size() - 1, series.chunks.back().count - 1};
    }
    const int lowest = p.chunk == 0 ? series.firstIndex : 0;
    if (p.index > lowest)
        return {p.chunk, p.index - 1};
    if (p.chunk == 0)
        return {series.chunks.size(), 0};
    return {p.chunk - 1, series.chunks[p.chunk - 1].count - 1};
}

TrendStore::Position TrendStore::lowerBound(const Series &series, qint64 timeMs) const
{
    // The first chunk whose newest sample is not before timeMs, then the sample inside it.
    const auto chunkIt = std::partition_point(series.chunks.begin(), series.chunks.end(), [&](const Chunk &c) {
        return c.baseMs + c.offsets[std::size_t(c.count - 1)] < timeMs;
    });
    if (chunkIt == series.chunks.end())
        return {series.chunks.size(), 0};
    const std::size_t ci = std::size_t(chunkIt - series.chunks.begin());
    const Chunk &c = *chunkIt;
    const int lowest = ci == 0 ? series.firstIndex : 0;
    const auto begin = c.offsets.begin() + lowest;
    const auto end = c.offsets.begin() + c.count;
    // Kept in 64 bits, as timeMs may lie far before the chunk's base; a negative offset then finds
    // the lowest kept sample.
    const qint64 offset = timeMs - c.baseMs;
    const auto it = std::lower_bound(begin, end, offset, [](qint32 o, qint64 t) { return o < t; });
    return {ci, int(it - c.offsets.begin())};
}

qint64 TrendStore::sampleCount(int value) const
{
    if (value < 0 || value >= valueCount())
        return 0;
    const Series &series = m_series[std::size_t(value)];
    qint64 n = 0;
    for (const Chunk &c : series.chunks)
        n += c.count;
    // Only the front chunk holds dropped samples, and firstIndex is their number.
    return n - series.firstIndex;
}

std::optional<TrendStore::Sample> TrendStore::newest(int value) const
{
    if (value < 0 || value >= valueCount())
        return std::nullopt;
    const Series &series = m_series[std::size_t(value)];
    const Position p = previous(series, {series.chunks.size(), 0});
    if (!valid(series, p))
        return std::nullopt;
    return at(series, p);
}

std::optional<TrendStore::Sample> TrendStore::oldest(int value) const
{
    if (value < 0 || value >= valueCount())
        return std::nullopt;
    const Series &series = m_series[std::size_t(value)];
    if (!valid(series, first(series)))
        return std::nullopt;
    return at(series, first(series));
}

std::optional<qint64> TrendStore::firstTime() const
{
    std::optional<qint64> result;
    for (int v = 0; v < valueCount(); ++v)
        if (const auto s = oldest(v))
            result = result ? std::min(*result, s->timeMs) : s->timeMs;
    return result;
}

std::optional<qint64> TrendStore::lastTime() const
{
    std::optional<qint64> result;
    for (int v = 0; v < valueCount(); ++v)
        if (const auto s = newest(v))
            result = result ? std::max(*result, s->timeMs) : s->timeMs;
    return result;
}

QVector<TrendStore::Sample> TrendStore::samples(int value, qint64 from, qint64 to) const
{
    return range(value, from, to, true);
}

// With samples at 0, 1000, 2000, 3000 and 4000, asking for 1500 to 2500 starts at 2000, puts 1000
// before it, and stops after adding 3000.
QVector<TrendStore::Sample> TrendStore::range(int value, qint64 from, qint64 to, bool exact) const
{
    QVector<Sample> out;
    if (value < 0 || value >= valueCount() || to < from)
        return out;
    const Series &series = m_series[std::size_t(value)];
    Position p = lowerBound(series, from);
    const Position before = previous(series, p);
    if (valid(series, before))
        out.append(at(series, before, exact));
    for (; valid(series, p); p = next(series, p)) {
        const Sample s = at(series, p, exact);
        out.append(s);
        if (s.timeMs > to)
            break;
    }
    return out;
}

QVector<TrendStore::Sample> TrendStore::thinned(int value, qint64 from, qint64 to, int buckets) const
{
    const QVector<Sample> all = range(value, from, to, false);
    // A bucket without breaks yields up to four samples, so a list no longer than that is returned
    // whole.
    if (buckets <= 0 || all.size() <= 4 * qsizetype(buckets))
        return all;
    const double width = double(to - from + 1) / buckets;
    // Samples outside the window get buckets of their own, -1 and buckets, so they do not merge
    // with those inside. For 0 to 999 in 10 buckets the width is 100, and time 250 falls in bucket
    // 2.
    auto bucketOf = [&](qint64 t) {
        return t < from ? -1 : t > to ? buckets : std::min(buckets - 1, int(double(t - from) / width));
    };

    QVector<Sample> out;
    // The run of samples since the last gap or bucket change: its first, lowest, highest, last.
    int runBucket = std::numeric_limits<int>::min();
    QVector<Sample> run;  // up to four, in time order
    Sample low{}, high{};
    auto flush = [&] {
        if (run.isEmpty())
            return;
        const Sample firstSample = run.first();
        const Sample lastSample = run.last();
        // One sample can fill several roles, so equal neighbours are written once: values 5, 9, 7
        // give 5, 5, 9, 7 here and 5, 9, 7 in the output.
        QVector<Sample> keep{firstSample, low, high, lastSample};
        std::sort(keep.begin(), keep.end(), [](const Sample &a, const Sample &b) { return a.timeMs < b.timeMs; });
        for (int i = 0; i < keep.size(); ++i)
            if (i == 0 || keep[i].timeMs != keep[i - 1].timeMs || keep[i].value != keep[i - 1].value)
                out.append(keep[i]);
        run.clear();
    };
    for (const Sample &s : all) {
        const int bucket = bucketOf(s.timeMs);
        // A value that is no number has no place among the lowest and highest: kept as it is.
        if (s.isGap() || !std::isfinite(s.value)) {
            flush();
            out.append(s);
            // No bucket has this number, so the next finite sample starts a new run even in the
            // same bucket.
            runBucket = std::numeric_limits<int>::min();
            continue;
        }
        if (bucket != runBucket) {
            flush();
            runBucket = bucket;
        }
        if (run.isEmpty()) {
            run.append(s);
            low = high = s;
        } else {
            // run holds at most two samples, the first and the latest; the extremes are tracked
            // apart in low and high.
            if (run.size() == 1)
                run.append(s);
            else
                run.last() = s;
            if (s.value < low.value)
                low = s;
            if (s.value > high.value)
                high = s;
        }
    }
    flush();
    return out;
}

std::optional<TrendStore::Sample> TrendStore::nearest(int value, qint64 timeMs, qint64 toleranceMs) const
{
    if (value < 0 || value >= valueCount())
        return std::nullopt;
    const Series &series = m_series[std::size_t(value)];
    const Position after = lowerBound(series, timeMs);
    const Position before = previous(series, after);
    std::optional<Sample> best;
    for (const Position p : {before, after}) {
        if (!valid(series, p))
            continue;
        const Sample s = at(series, p);
        if (std::llabs(s.timeMs - timeMs) > toleranceMs)
            continue;
        // The earlier sample is tried first and wins a tie: at 1500, between samples at 1000 and
        // 2000, the one at 1000 is returned.
        if (!best || std::llabs(s.timeMs - timeMs) < std::llabs(best->timeMs - timeMs))
            best = s;
    }
    return best;
}

// Counts capacity, not use, so a chunk weighs its full arrays from its first sample on, and
// dropped samples count until their chunk goes.
qint64 TrendStore::memoryBytes() const
{
    qint64 bytes = qint64(m_series.capacity() * sizeof(Series));
    for (const Series &series : m_series)
        for (const Chunk &c : series.chunks)
            bytes += qint64(sizeof(Chunk) + c.offsets.capacity() * sizeof(qint32)
                            + c.words.capacity() * sizeof(quint32) + c.doubles.capacity() * sizeof(double));
    return bytes;
}

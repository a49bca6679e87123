#include "ModbusTypes.h"
#include "TrendStore.h"

#include <QTest>

#include <cstring>
#include <limits>

namespace {

// One step of feeding the store: value index, time, and a reading or a gap.
struct Feed
{
    int value;
    qint64 t;
    double v;  // NaN: a gap
};
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

using Feeds = QVector<Feed>;
// Expected samples as "t=v" or "t=gap", joined by blanks: failures show what came back.
QString text(const QVector<TrendStore::Sample> &samples)
{
    QStringList parts;
    for (const auto &s : samples)
        parts << QStringLiteral("%1=%2").arg(s.timeMs).arg(s.isGap() ? QStringLiteral("gap") : QString::number(s.value));
    return parts.join(QLatin1Char(' '));
}

void feed(TrendStore &store, const Feeds &feeds)
{
    for (const Feed &f : feeds) {
        if (std::isnan(f.v))
            store.addGap(f.value, f.t);
        else
            store.add(f.value, f.t, f.v);
    }
}

// n readings of value 0, one every step ms from t0, the reading equal to its index.
Feeds ramp(int n, qint64 t0 = 0, qint64 step = 1000, int value = 0)
{
    Feeds out;
    for (int i = 0; i < n; ++i)
        out.append({value, t0 + i * step, double(i)});
    return out;
}

} // namespace

class TestTrendStore : public QObject
{
    Q_OBJECT
private slots:
    void windows_data();
    void windows();
    void boundAcrossChunks();
    void thinning();
    void thinningKeepsWhatIsNoNumber_data();
    void thinningKeepsWhatIsNoNumber();
    void nearest();
    void valuesComeBackExactly_data();
    void valuesComeBackExactly();
    void memoryPerSample();
};

void TestTrendStore::windows_data()
{
    QTest::addColumn<qint64>("keepMs");
    QTest::addColumn<Feeds>("feeds");
    QTest::addColumn<int>("value");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QString>("expected");

    const qint64 day = TrendStore::kDefaultKeepMs;
    QTest::newRow("window takes one sample either side") << day << ramp(10) << 0 << qint64(3000) << qint64(5000)
                                                         << "2000=2 3000=3 4000=4 5000=5 6000=6";
    QTest::newRow("window between two samples") << day << ramp(10) << 0 << qint64(3500) << qint64(3600)
                                                << "3000=3 4000=4";
    QTest::newRow("window after the newest") << day << ramp(3) << 0 << qint64(60000) << qint64(70000) << "2000=2";
    QTest::newRow("window before the oldest") << day << ramp(3, 10000) << 0 << qint64(0) << qint64(5000)
                                              << "10000=0";
    QTest::newRow("empty value") << day << ramp(3) << 1 << qint64(0) << qint64(5000) << "";
    QTest::newRow("unknown value") << day << ramp(3) << 7 << qint64(0) << qint64(5000) << "";
    QTest::newRow("gaps stay in place") << day
                                        << Feeds{{0, 0, 1}, {0, 1000, kGap}, {0, 2000, kGap}, {0, 3000, 4}}
                                        << 0 << qint64(0) << qint64(3000) << "0=1 1000=gap 2000=gap 3000=4";
    QTest::newRow("values kept apart") << day << Feeds{{0, 0, 1}, {1, 500, 2}, {0, 1000, 3}, {1, 1500, kGap}}
                                       << 1 << qint64(0) << qint64(2000) << "500=2 1500=gap";
    QTest::newRow("oldest beyond the span dropped") << qint64(10000) << ramp(21) << 0 << qint64(0)
                                                    << qint64(12000) << "10000=10 11000=11 12000=12 13000=13";
    QTest::newRow("sample exactly at the bound kept") << qint64(10000) << ramp(11) << 0 << qint64(0)
                                                      << qint64(1000) << "0=0 1000=1 2000=2";
    QTest::newRow("gaps age out like samples") << qint64(2000)
                                               << Feeds{{0, 0, kGap}, {0, 1000, 1}, {0, 5000, 2}} << 0
                                               << qint64(0) << qint64(9000) << "5000=2";
    QTest::newRow("bound is per value") << qint64(2000) << Feeds{{1, 0, 7}, {0, 0, 1}, {0, 9000, 2}} << 1
                                        << qint64(0) << qint64(9000) << "0=7";
    QTest::newRow("clock stepped back keeps order") << day << Feeds{{0, 5000, 1}, {0, 3000, 2}, {0, 6000, 3}} << 0
                                                    << qint64(0) << qint64(9000) << "5000=1 5000=2 6000=3";
}

void TestTrendStore::windows()
{
    QFETCH(qint64, keepMs);
    QFETCH(Feeds, feeds);
    QFETCH(int, value);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QString, expected);
    TrendStore store(2, keepMs);
    feed(store, feeds);
    QCOMPARE(text(store.samples(value, from, to)), expected);
}

void TestTrendStore::boundAcrossChunks()
{
    // Enough samples to fill and drop whole chunks, with the oldest kept one inside a chunk.
    TrendStore store(1, 5000);
    const int n = 3 * TrendStore::kChunkSamples + 123;
    feed(store, ramp(n, 0, 1));
    QCOMPARE(store.sampleCount(0), qint64(5001));
    QCOMPARE(store.firstTime(), std::optional<qint64>(n - 1 - 5000));
    QCOMPARE(store.lastTime(), std::optional<qint64>(n - 1));
    const auto all = store.samples(0, 0, n);
    QCOMPARE(all.size(), 5001);
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(all[i].timeMs, qint64(n - 1 - 5000 + i));

    // A pause longer than a chunk's 32-bit offsets reach starts a new chunk instead of wrapping.
    TrendStore late(1, qint64(100) * 24 * 3600 * 1000);
    late.add(0, 0, 1);
    late.add(0, qint64(40) * 24 * 3600 * 1000, 2);
    QCOMPARE(text(late.samples(0, 0, qint64(50) * 24 * 3600 * 1000)), QStringLiteral("0=1 3456000000=2"));
}

void TestTrendStore::thinning()
{
    TrendStore store(1);
    // A day at 1 Hz: a sine-ish saw with one spike and one gap.
    Feeds feeds;
    for (int i = 0; i < 86400; ++i)
        feeds.append({0, qint64(i) * 1000, i == 40000 ? 1000.0 : double(i % 100)});
    feeds[50000].v = kGap;
    feed(store, feeds);
    const auto thin = store.thinned(0, 0, 86399000, 800);
    QVERIFY2(thin.size() <= 4 * 800 + 2, qPrintable(QString::number(thin.size())));
    double high = 0, low = 1e9;
    int gaps = 0;
    for (int i = 0; i < thin.size(); ++i) {
        if (i > 0)
            QVERIFY(thin[i].timeMs >= thin[i - 1].timeMs);
        if (thin[i].isGap()) {
            ++gaps;
            QCOMPARE(thin[i].timeMs, qint64(50000000));
            continue;
        }
        high = std::max(high, thin[i].value);
        low = std::min(low, thin[i].value);
    }
    QCOMPARE(gaps, 1);
    QCOMPARE(high, 1000.0);  // the spike survives
    QCOMPARE(low, 0.0);
    // Short windows come back whole.
    QCOMPARE(text(store.thinned(0, 0, 100000, 800)), text(store.samples(0, 0, 100000)));
}

void TestTrendStore::thinningKeepsWhatIsNoNumber_data()
{
    QTest::addColumn<double>("odd");      // the reading that is no finite number
    QTest::addColumn<double>("extreme");  // the finite reading that is its bucket's extreme

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 500.0;
    QTest::newRow("+Inf beside the bucket's highest") << inf << 500.0;
    QTest::newRow("-Inf beside the bucket's lowest") << -inf << -500.0;
}

// 1000 readings over 10 buckets: bucket 3 holds the extreme at 350 s and the odd reading at 360 s,
// both amid ordinary ones. The zoomed-out line keeps the odd reading where it was (its mark)
// and the bucket's extreme as it was.
void TestTrendStore::thinningKeepsWhatIsNoNumber()
{
    QFETCH(double, odd);
    QFETCH(double, extreme);
    TrendStore store(1);
    for (int i = 0; i < 1000; ++i)
        store.add(0, qint64(i) * 1000, i == 350 ? extreme : i == 360 ? odd : double(i % 100));
    const auto thin = store.thinned(0, 0, 999000, 10);
    QVERIFY2(thin.size() < 100, qPrintable(QString::number(thin.size())));
    int odds = 0;
    double high = 0, low = 0;
    for (const TrendStore::Sample &s : thin) {
        if (std::isfinite(s.value)) {
            high = std::max(high, s.value);
            low = std::min(low, s.value);
            continue;
        }
        ++odds;
        QCOMPARE(s.timeMs, qint64(360000));
        QVERIFY2(std::isnan(odd) ? std::isnan(s.value) : s.value == odd, qPrintable(text({s})));
    }
    QCOMPARE(odds, 1);
    QCOMPARE(extreme > 0 ? high : low, extreme);
}

void TestTrendStore::nearest()
{
    TrendStore store(1);
    feed(store, {{0, 1000, 1}, {0, 2000, kGap}, {0, 3000, 3}});
    QCOMPARE(store.nearest(0, 1400, 500)->value, 1.0);
    QVERIFY(store.nearest(0, 1600, 500)->isGap());
    QCOMPARE(store.nearest(0, 2900, 500)->value, 3.0);
    QVERIFY(!store.nearest(0, 5000, 500));
    QVERIFY(!store.nearest(0, 0, 500));
    // A NaN the device sent is a reading, not a gap: gaps are only what addGap says.
    store.add(0, 4000, kGap);
    QCOMPARE(store.sampleCount(0), qint64(4));
    QVERIFY(!store.nearest(0, 4000, 500)->isGap());
    QVERIFY(std::isnan(store.nearest(0, 4000, 500)->value));
}

using Kind = TrendStore::WordKind;

void TestTrendStore::valuesComeBackExactly_data()
{
    // The readout shows formatGeneral of what comes back: it must be the very double the window
    // computed, so every digit the window showed reads the same.
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("m");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    auto row = [](const char *name, Kind kind, double a, double m, double value) {
        QTest::newRow(name) << int(kind) << a << m << value;
    };
    row("uint32 beyond a float", Kind::Unsigned, 0, 1, 4294967295.0);
    row("int32 just past 2^24", Kind::Signed, 0, 1, 16777217.0);
    row("int32 most negative", Kind::Signed, 0, 1, -2147483648.0);
    row("int16 scaled by 0.1", Kind::Signed, 0, 0.1, scaledValue(-12345, {0, 0.1}));
    row("uint32 offset and scaled", Kind::Unsigned, -5, 0.001, scaledValue(4000000001.0, {-5, 0.001}));
    row("float as its shortest decimal", Kind::Float, 0, 1, floatDecimal(22.75455f));
    row("tiny float", Kind::Float, 0, 1, floatDecimal(1e-40f));
    row("float scaled", Kind::Float, 0.5, 0.01, scaledValue(floatDecimal(22.75455f), {0.5, 0.01}));
    row("+Inf", Kind::Float, 0, 1, inf);
    row("-Inf", Kind::Float, 0, 1, -inf);
    row("NaN", Kind::Float, 0, 1, kGap);
    // Not what any word of the row decodes to: kept as a double beside the words.
    row("no word explains it", Kind::Float, 0, 1, 0.1 + 0.2);
    row("integer kind given a fraction", Kind::Unsigned, 0, 1, 2.5);
    row("integer kind given NaN", Kind::Signed, 0, 1, kGap);
    row("beyond uint32", Kind::Unsigned, 0, 1, 4294967296.0);
    row("zero factor", Kind::Signed, 3, 0, 0.0);
}

void TestTrendStore::valuesComeBackExactly()
{
    QFETCH(int, kind);
    QFETCH(double, a);
    QFETCH(double, m);
    QFETCH(double, value);
    TrendStore store(1);
    store.setDecoding(0, {Kind(kind), {a, m}});
    store.add(0, 1000, value);
    const auto back = store.nearest(0, 1000, 0);
    QVERIFY(back && !back->isGap());
    QCOMPARE(formatGeneral(back->value, QLatin1Char('.')), formatGeneral(value, QLatin1Char('.')));
    if (!std::isnan(value))
        QVERIFY2(std::memcmp(&back->value, &value, sizeof value) == 0,
                 qPrintable(QString::number(back->value, 'g', 17)));
    QCOMPARE(store.samples(0, 0, 2000).value(0).value, back->value);
}

void TestTrendStore::memoryPerSample()
{
    // Compact storage is the point of the chunks: 8 bytes a sample plus little else.
    TrendStore store(3);
    for (int v = 0; v < 3; ++v)
        feed(store, ramp(20000, 0, 1000, v));
    const double perSample = double(store.memoryBytes()) / (3 * 20000);
    QVERIFY2(perSample < 9.0, qPrintable(QString::number(perSample)));

    // Values no float holds keep to that when a register word explains them.
    TrendStore counters(2);
    counters.setDecoding(0, {Kind::Unsigned, {0, 1}});
    counters.setDecoding(1, {Kind::Float, {0, 0.1}});
    for (int i = 0; i < 20000; ++i) {
        counters.add(0, i * 1000, 4000000000.0 + i * 7);
        counters.add(1, i * 1000, scaledValue(floatDecimal(float(i) * 1.37f), {0, 0.1}));
    }
    const double countersPerSample = double(counters.memoryBytes()) / (2 * 20000);
    QVERIFY2(countersPerSample < 9.0, qPrintable(QString::number(countersPerSample)));
    QCOMPARE(counters.nearest(0, 19999000, 0)->value, 4000000000.0 + 19999 * 7);
}

QTEST_APPLESS_MAIN(TestTrendStore)
#include "test_trend_store.moc"

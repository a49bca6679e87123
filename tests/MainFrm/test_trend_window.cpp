// The trend window on a store filled by the test: what it draws around gaps, and how the view
// moves with the span buttons, pause, the wheel and dragging.
#include "ModbusTypes.h"
#include "TrendStore.h"
#include "TrendView.h"
#include "TrendWindow.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLegend>
#include <QLegendMarker>
#include <QXYSeries>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <QWheelEvent>

#include <limits>

namespace {

constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

// Readings (or gaps) one second apart, ending a second ago.
TrendStore storeOf(const QVector<double> &readings)
{
    TrendStore store(1);
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - qint64(readings.size()) * 1000;
    for (int i = 0; i < readings.size(); ++i) {
        if (std::isnan(readings[i]))
            store.addGap(0, t0 + i * 1000);
        else
            store.add(0, t0 + i * 1000, readings[i]);
    }
    return store;
}

// "1 2 | 4 | 6 7" for runs of values between gaps.
QString drawn(const TrendWindow &window)
{
    QStringList runs;
    for (const auto &run : window.drawnSegments(0)) {
        QStringList values;
        for (const QPointF &p : run)
            values << QString::number(p.y());
        runs << values.join(QLatin1Char(' '));
    }
    return runs.join(QStringLiteral(" | "));
}

const QVector<TrendWindow::Line> kLine{{0, QStringLiteral("温度"), QStringLiteral("℃")}};

QValueAxis *valueAxis(const TrendWindow &window)
{
    return qobject_cast<QValueAxis *>(window.chart()->axes(Qt::Vertical).value(0));
}

} // namespace

class TestTrendWindow : public QObject
{
    Q_OBJECT
private slots:
    void drawsRunsBetweenGaps_data();
    void drawsRunsBetweenGaps();
    void viewMoves();
    void nonFiniteValuesLeaveTheScale();
    void scaleFollowsOnlyWhatIsInView();
    void seriesStayFewWhateverTheGaps();
    void readoutShowsWhatTheWindowShowed_data();
    void readoutShowsWhatTheWindowShowed();
};

void TestTrendWindow::drawsRunsBetweenGaps_data()
{
    QTest::addColumn<QVector<double>>("readings");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no gap") << QVector<double>{1, 2, 3} << "1 2 3";
    QTest::newRow("one missed poll splits the line") << QVector<double>{1, 2, kGap, 4, 5} << "1 2 | 4 5";
    QTest::newRow("a stale stretch") << QVector<double>{1, 2, kGap, kGap, kGap, 6, 7} << "1 2 | 6 7";
    // Listed after the lines: a lone reading between gaps is a dot of its own.
    QTest::newRow("lone reading between gaps") << QVector<double>{1, 2, kGap, 4, kGap, 6, 7} << "1 2 | 6 7 | 4";
    QTest::newRow("gap first and last") << QVector<double>{kGap, 2, 3, kGap} << "2 3";
}

void TestTrendWindow::drawsRunsBetweenGaps()
{
    QFETCH(QVector<double>, readings);
    QFETCH(QString, expected);
    const TrendStore store = storeOf(readings);
    TrendWindow window(store, QStringLiteral("p"), kLine);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(drawn(window), expected);
}

void TestTrendWindow::viewMoves()
{
    // Two hours of readings: the spans have something to show.
    QVector<double> readings;
    for (int i = 0; i < 7200; ++i)
        readings << i;
    const TrendStore store = storeOf(readings);
    TrendWindow window(store, QStringLiteral("p"), kLine);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qint64 last = *store.lastTime();
    auto width = [&] { return window.visibleTo() - window.visibleFrom(); };

    // Ten minutes up to now by default; the buttons pick the others.
    QCOMPARE(width(), 10 * TrendWindow::kMinute);
    QVERIFY(window.visibleTo() >= last);
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("span0")), Qt::LeftButton);
    QCOMPARE(width(), TrendWindow::kMinute);
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("span3")), Qt::LeftButton);
    QCOMPARE(window.visibleFrom(), *store.firstTime());
    QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("span2")), Qt::LeftButton);
    QCOMPARE(width(), 60 * TrendWindow::kMinute);

    // The wheel zooms the time axis; live, the view keeps ending now.
    auto *view = window.findChild<QChartView *>();
    const QPointF centre = view->viewport()->rect().center();
    QWheelEvent wheelIn(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheelIn);
    QCOMPARE(width(), qint64(60 * TrendWindow::kMinute * 0.8));
    QVERIFY(!window.isPaused());
    QVERIFY(window.visibleTo() >= last);

    // A drag moves the view back in time and holds it there.
    const QPoint from = centre.toPoint();
    const qint64 toBefore = window.visibleTo();
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view->viewport(), from + QPoint(200, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(200, 0));
    QVERIFY(window.isPaused());
    QVERIFY2(window.visibleTo() < toBefore - 60 * 1000, qPrintable(QString::number(toBefore - window.visibleTo())));
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("pauseButton"))->text(), QStringLiteral("继续"));

    // Paused, zooming keeps the time under the mouse in place.
    const qint64 anchor = window.visibleFrom() + width() / 4;
    const qint64 shareBefore = (anchor - window.visibleFrom()) * 1000 / width();
    window.zoom(0.5, anchor);
    QVERIFY(std::abs((anchor - window.visibleFrom()) * 1000 / width() - shareBefore) <= 1);

    // Resumed, it follows the live end again with the zoomed span.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("pauseButton")), Qt::LeftButton);
    QVERIFY(!window.isPaused());
    QVERIFY(window.visibleTo() >= last);

    // The readout names the nearest reading with its time, and a dash in a gap.
    QVERIFY2(window.readoutAt(last).endsWith(QStringLiteral("温度 7199 ℃")), qPrintable(window.readoutAt(last)));
    QVERIFY(window.readoutAt(last).startsWith(QDateTime::fromMSecsSinceEpoch(last).toString(QStringLiteral("HH:mm:ss.zzz"))));
    QVERIFY(window.readoutAt(last + 60000).endsWith(QStringLiteral("温度 —")));

    // Clicking a legend entry hides its line; the entry stays, struck out, to bring it back.
    QLegendMarker *marker = window.chart()->legend()->markers().value(1);
    QCOMPARE(marker->label(), QStringLiteral("温度 [℃]"));
    emit marker->clicked();
    QVERIFY(!marker->series()->isVisible());
    QVERIFY(marker->isVisible());
    QVERIFY(marker->font().strikeOut());
    emit marker->clicked();
    QVERIFY(marker->series()->isVisible());
    QVERIFY(!marker->font().strikeOut());
}

void TestTrendWindow::nonFiniteValuesLeaveTheScale()
{
    // ±Inf and NaN as a float register may hold them: the line breaks there, a mark at the edge
    // shows where, and the axis keeps to the numbers.
    const double inf = std::numeric_limits<double>::infinity();
    const QVector<double> readings{10, 11, inf, 12, 13, -inf, 14, 15, kGap, 16, 17};
    TrendStore store(1);
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - qint64(readings.size()) * 1000;
    for (int i = 0; i < readings.size(); ++i)
        store.add(0, t0 + i * 1000, readings[i]);
    TrendWindow window(store, QStringLiteral("p"), kLine);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(drawn(window), QStringLiteral("10 11 | 12 13 | 14 15 | 16 17"));
    QValueAxis *axis = valueAxis(window);
    QVERIFY2(axis->min() > 8 && axis->min() < 10 && axis->max() > 17 && axis->max() < 19,
             qPrintable(QStringLiteral("%1..%2").arg(axis->min()).arg(axis->max())));
    const QVector<QPointF> marks = window.drawnMarks(0);
    QCOMPARE(marks.size(), 3);
    QCOMPARE(marks[0].x(), double(t0 + 2000));
    QVERIFY(marks[0].y() > 17 && marks[0].y() < axis->max());  // +Inf at the top
    QVERIFY(marks[1].y() < 10 && marks[1].y() > axis->min());  // -Inf at the bottom
    QVERIFY(marks[2].y() < 10 && marks[2].y() > axis->min());  // NaN too
    QVERIFY2(window.readoutAt(t0 + 2000).endsWith(QStringLiteral("温度 +Inf ℃")), qPrintable(window.readoutAt(t0 + 2000)));
    QVERIFY(window.readoutAt(t0 + 5000).endsWith(QStringLiteral("温度 -Inf ℃")));
    QVERIFY(window.readoutAt(t0 + 8000).endsWith(QStringLiteral("温度 NaN ℃")));

    // Nothing but Inf in view: a plain axis, the mark still there.
    TrendStore only(1);
    only.add(0, QDateTime::currentMSecsSinceEpoch() - 1000, inf);
    TrendWindow lone(only, QStringLiteral("p"), kLine);
    lone.setAttribute(Qt::WA_DeleteOnClose, false);
    lone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lone));
    QTRY_COMPARE(lone.drawnMarks(0).size(), 1);
    QCOMPARE(valueAxis(lone)->min(), 0.0);
    QCOMPARE(valueAxis(lone)->max(), 1.0);
}

void TestTrendWindow::scaleFollowsOnlyWhatIsInView()
{
    // Spikes just before and just after the view: their lines run to its edges, but the scale
    // is that of the values in view.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    TrendStore store(1);
    store.add(0, now - 200000, 1000);
    for (int i = 0; i < 5; ++i)
        store.add(0, now - 170000 + i * 10000, 1 + i);
    store.add(0, now - 100000, -1000);
    TrendWindow window(store, QStringLiteral("p"), kLine);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setSpan(TrendWindow::kMinute);
    window.setPaused(true);
    window.pan(now - 175000 - window.visibleFrom());
    QCOMPARE(window.visibleFrom(), now - 175000);
    // The ten minutes shown first held the spikes too: wait for the view moved.
    QValueAxis *axis = valueAxis(window);
    QTRY_VERIFY2(axis->min() > 0 && axis->max() < 6, qPrintable(QStringLiteral("%1..%2").arg(axis->min()).arg(axis->max())));
    QCOMPARE(drawn(window), QStringLiteral("1000 1 2 3 4 5 -1000"));
}

void TestTrendWindow::seriesStayFewWhateverTheGaps()
{
    // A poll missed every third second: far more runs in view than are drawn as lines.
    QVector<double> readings;
    for (int i = 0; i < 450; ++i)
        readings << (i % 3 == 2 ? kGap : i);
    TrendStore store = storeOf(readings);
    TrendWindow window(store, QStringLiteral("p"), kLine);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Series are kept for reuse and each costs tens of kilobytes: a line never holds more than
    // its runs drawn as lines, one for its dots and one for its marks, redraw after redraw.
    const int bound = TrendView::kMaxSegments + 2;
    qint64 t = *store.lastTime();
    for (int redraw = 0; redraw < 10; ++redraw) {
        const double newest = 100000 + redraw;
        store.add(0, t += 1000, newest - 1);
        store.add(0, t += 1000, newest);
        store.addGap(0, t += 1000);
        window.dataChanged();
        QTRY_COMPARE(window.drawnSegments(0).last().last().y(), newest);
        QVERIFY(window.drawnSegments(0).size() > bound);
        QVERIFY2(window.chart()->series().size() <= bound, qPrintable(QString::number(window.chart()->series().size())));
    }
}

void TestTrendWindow::readoutShowsWhatTheWindowShowed_data()
{
    // The main window's text for these values, which a float would change.
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("m");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    using Kind = TrendStore::WordKind;
    QTest::newRow("uint32 full") << int(Kind::Unsigned) << 1.0 << 4294967295.0 << "4294967295";
    QTest::newRow("int32 past 2^24") << int(Kind::Signed) << 1.0 << 16777217.0 << "16777217";
    QTest::newRow("-Inf") << int(Kind::Float) << 1.0 << -std::numeric_limits<double>::infinity() << "-Inf";
    QTest::newRow("tiny float") << int(Kind::Float) << 1.0 << floatDecimal(1e-40f) << "1E-40";
    QTest::newRow("scaled counter") << int(Kind::Unsigned) << 0.001 << scaledValue(123456789, {0, 0.001})
                                    << "123456.789";
}

void TestTrendWindow::readoutShowsWhatTheWindowShowed()
{
    QFETCH(int, kind);
    QFETCH(double, m);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatGeneral(value, QLatin1Char('.')), text);  // what the main window shows
    TrendStore store(1);
    store.setDecoding(0, {TrendStore::WordKind(kind), {0, m}});
    const qint64 t = QDateTime::currentMSecsSinceEpoch() - 1000;
    store.add(0, t, value);
    TrendWindow window(store, QStringLiteral("p"), kLine);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY2(window.readoutAt(t).endsWith(QStringLiteral("温度 ") + text + QStringLiteral(" ℃")),
             qPrintable(window.readoutAt(t)));
}

QTEST_MAIN(TestTrendWindow)
#include "test_trend_window.moc"

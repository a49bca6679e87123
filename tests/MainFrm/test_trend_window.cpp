// The trend window on a store filled by the test: what it draws around gaps, and how the view
// moves with the span buttons, pause, the wheel and dragging.
#include "TrendStore.h"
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

} // namespace

class TestTrendWindow : public QObject
{
    Q_OBJECT
private slots:
    void drawsRunsBetweenGaps_data();
    void drawsRunsBetweenGaps();
    void viewMoves();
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

QTEST_MAIN(TestTrendWindow)
#include "test_trend_window.moc"

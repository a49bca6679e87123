// Where the window opens on screens too small for it.
#include "WindowPlacement.h"

#include <QTest>

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
};

void TestWindowPlacement::placement_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("placed");

    // The window's 1322 x 720 client area with a 30 px title bar and 1 px borders.
    const QSize frame(1324, 751);
    const QPoint designed(212, 233);
    QTest::newRow("1920x1080: as designed") << frame << QRect(0, 0, 1920, 1080) << designed;
    QTest::newRow("just fits at the designed place") << frame << QRect(0, 0, 1536, 984) << designed;
    QTest::newRow("one pixel short to the right") << frame << QRect(0, 0, 1535, 984) << QPoint(211, 233);
    QTest::newRow("1366x768 less a 32 px panel: whole width, top at the top") << frame << QRect(0, 0, 1366, 736)
                                                                                << QPoint(42, 0);
    QTest::newRow("1366x768, panel at the top") << frame << QRect(0, 32, 1366, 736) << QPoint(42, 32);
    QTest::newRow("scale 2 on 1920x1080: the top-left part") << frame << QRect(0, 0, 960, 540) << QPoint(0, 0);
    QTest::newRow("second screen to the right") << frame << QRect(1920, 0, 1366, 768) << QPoint(1920, 17);
    QTest::newRow("second screen to the left, fits") << frame << QRect(-1920, 0, 1920, 1080) << QPoint(-1324, 233);
    QTest::newRow("no screen known") << frame << QRect() << designed;
}

void TestWindowPlacement::placement()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, placed);
    const QPoint at = placeWindowFrame(QPoint(212, 233), frame, available);
    QCOMPARE(at, placed);
    if (!available.isValid())
        return;
    // The title bar's start is on screen, and no other place shows more of the frame.
    QVERIFY(available.contains(at));
    const QRect shown = available.intersected(QRect(at, frame));
    QCOMPARE(shown.size(), frame.boundedTo(available.size()));
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "test_windowplacement.moc"

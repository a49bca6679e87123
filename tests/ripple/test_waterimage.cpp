/*
 * Checks the defaults of a WaterImage, then drives it through painting, mouse input and visibility
 * changes. It is judged by the pixels it paints and by whether a QTimer below it is running, so
 * the tests need no access to the ripples themselves. init shows a fresh banner for each test and
 * cleanup deletes it; grabbed frames are compared with each other or with stillPicture.
 */
#include "WaterImage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtTest>

namespace {

// Fine texture, so any refraction shows up as changed pixels.
QImage stripedPicture()
{
    // Half the size init gives the banner, so painting has to scale it by two. Red steps by 37 per
    // column and wraps at 256: columns 0, 1 and 7 hold 0, 37 and 3.
    QImage picture(330, 24, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37) & 0xff, (y * 53) & 0xff, ((x ^ y) * 11) & 0xff));
    return picture;
}

// Searches the whole QObject tree, so a timer owned by a nested child counts too. A timer that is
// not a QTimer child would go unseen.
bool anyTimerRunning(const QObject &object)
{
    const QList<QTimer *> timers = object.findChildren<QTimer *>();
    return std::any_of(timers.begin(), timers.end(), [](const QTimer *timer) { return timer->isActive(); });
}

// grab() paints on demand, even while the widget is hidden, which the pause test relies on.
// QImage's == also compares formats, hence the fixed one.
QImage shown(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void moveMouse(QWidget &widget, const QPoint &at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

} // namespace

class TestWaterImage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaults();
    void inactiveShowsTheStillPictureWithoutTimers();
    void activeWaterChangesTheFrame();
    void inputStartsRipplesThatSettleBackToThePicture_data();
    void inputStartsRipplesThatSettleBackToThePicture();
    void pausesWhileNotOnScreen_data();
    void pausesWhileNotOnScreen();

private:
    QImage stillPicture();

    WaterImage *m_water = nullptr;
};

void TestWaterImage::init()
{
    m_water = new WaterImage;
    m_water->setPicture(stripedPicture());
    m_water->resize(660, 48);
    m_water->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_water));
}

void TestWaterImage::cleanup()
{
    delete m_water;
    m_water = nullptr;
}

// Sized in logical pixels, so it matches a grabbed frame only at a device pixel ratio of 1. The
// comparison is exact, so the scaling must equal the banner's own.
QImage TestWaterImage::stillPicture()
{
    QImage still(m_water->size(), QImage::Format_RGB32);
    QPainter painter(&still);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(still.rect(), m_water->picture());
    return still;
}

void TestWaterImage::defaults()
{
    WaterImage water;
    QCOMPARE(water.damping(), 5);
    QCOMPARE(water.rippleRadius(), 3);
    QCOMPARE(water.interval(), 20);
    QCOMPARE(water.randomDropDelay(), 100);
    QCOMPARE(water.isActive(), false);
    QCOMPARE(water.sizeHint(), QSize(1320, 95));
}

void TestWaterImage::inactiveShowsTheStillPictureWithoutTimers()
{
    QVERIFY(!m_water->isActive());
    QVERIFY(!anyTimerRunning(*m_water));
    QCOMPARE(shown(*m_water), stillPicture());

    // Mouse movement does not stir still water.
    moveMouse(*m_water, QPoint(100, 20));
    QVERIFY(!anyTimerRunning(*m_water));
    QCOMPARE(shown(*m_water), stillPicture());

    // Starting and stopping must take effect inside setActive: no event loop runs between these
    // lines.
    m_water->setActive(true);
    QVERIFY(anyTimerRunning(*m_water));
    m_water->setActive(false);
    QVERIFY(!anyTimerRunning(*m_water));
    QCOMPARE(shown(*m_water), stillPicture());
}

void TestWaterImage::activeWaterChangesTheFrame()
{
    const QImage still = shown(*m_water);
    m_water->setActive(true);
    // Random drops alone set the water moving.
    QTRY_VERIFY_WITH_TIMEOUT(shown(*m_water) != still, 10000);
    // A second change shows the water keeps moving; one altered frame that then froze would pass
    // the check above.
    const QImage moving = shown(*m_water);
    QTRY_VERIFY_WITH_TIMEOUT(shown(*m_water) != moving, 10000);

    m_water->setActive(false);
    QVERIFY(!anyTimerRunning(*m_water));
    QCOMPARE(shown(*m_water), still);
}

void TestWaterImage::inputStartsRipplesThatSettleBackToThePicture_data()
{
    QTest::addColumn<bool>("press");
    QTest::newRow("mouse trail") << false;
    QTest::newRow("press") << true;
}

void TestWaterImage::inputStartsRipplesThatSettleBackToThePicture()
{
    QFETCH(bool, press);
    // A delay of 0 turns random drops off, leaving the mouse to start the ripples.
    m_water->setRandomDropDelay(0);
    m_water->setDamping(3);
    m_water->setActive(true);
    // Calm water with no drops to come does no work at all.
    QVERIFY(!anyTimerRunning(*m_water));
    const QImage still = shown(*m_water);

    if (press) {
        QTest::mousePress(m_water, Qt::LeftButton, Qt::NoModifier, QPoint(400, 30));
        QTest::mouseRelease(m_water, Qt::LeftButton, Qt::NoModifier, QPoint(400, 30));
    } else {
        for (int x = 50; x < 300; x += 10)
            moveMouse(*m_water, QPoint(x, 24));
    }
    QVERIFY(anyTimerRunning(*m_water));
    // Seeing a changed frame first matters: without it the final comparison could pass on water
    // that never moved.
    QTRY_VERIFY_WITH_TIMEOUT(shown(*m_water) != still, 10000);

    // Once the ripples die out the timers stop and no displaced pixel is left behind.
    QTRY_VERIFY_WITH_TIMEOUT(!anyTimerRunning(*m_water), 30000);
    QCOMPARE(shown(*m_water), still);
}

void TestWaterImage::pausesWhileNotOnScreen_data()
{
    QTest::addColumn<bool>("ownWindow");
    QTest::addColumn<QString>("how");
    QTest::newRow("banner hidden") << false << QStringLiteral("banner");
    QTest::newRow("window hidden") << false << QStringLiteral("window");
    QTest::newRow("window minimized") << false << QStringLiteral("minimized");
    // Here hiding the banner and hiding the window are the same call, so two rows are enough.
    QTest::newRow("banner as its own window, hidden") << true << QStringLiteral("window");
    QTest::newRow("banner as its own window, minimized") << true << QStringLiteral("minimized");
}

void TestWaterImage::pausesWhileNotOnScreen()
{
    // Normally the banner sits inside a window, as in the program: the window is what the user
    // hides or minimizes.
    QFETCH(bool, ownWindow);
    QFETCH(QString, how);
    QWidget window;
    // water is the banner under test and top the window around it; both are m_water when the
    // banner is its own window. Otherwise the child is built before window.show() so that both
    // appear together, and window deletes it.
    WaterImage *water = m_water;
    QWidget *top = m_water;
    if (!ownWindow) {
        window.resize(700, 100);
        water = new WaterImage(&window);
        water->setGeometry(10, 10, 660, 48);
        water->setPicture(stripedPicture());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        top = &window;
    }
    water->setActive(true);
    QVERIFY(anyTimerRunning(*water));
    const QImage moving = shown(*water);
    QTRY_VERIFY_WITH_TIMEOUT(shown(*water) != moving, 10000);

    if (how == QLatin1String("banner"))
        water->hide();
    else if (how == QLatin1String("window"))
        top->hide();
    else
        top->showMinimized();
    // Timers must have stopped by the time the hide or minimize call returns.
    QVERIFY(!anyTimerRunning(*water));
    // No frame advances: what the banner would paint stays the same.
    const QImage paused = shown(*water);
    QTest::qWait(300);
    QCOMPARE(shown(*water), paused);

    if (how == QLatin1String("banner"))
        water->show();
    else if (how == QLatin1String("window"))
        top->show();
    else
        top->showNormal();
    // setActive is not called again: coming back on screen is enough to resume.
    QVERIFY(anyTimerRunning(*water));
    QTRY_VERIFY_WITH_TIMEOUT(shown(*water) != paused, 10000);
}

QTEST_MAIN(TestWaterImage)
#include "test_waterimage.moc"

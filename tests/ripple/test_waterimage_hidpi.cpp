// On a scaled screen the banner shows the picture at device pixels: a picture with as many pixels
// as the screen has there comes through unchanged, not stretched from a smaller copy. The scale
// comes from QT_SCALE_FACTOR, set per test in CMakeLists.txt.
#include "WaterImage.h"

#include <QMouseEvent>
#include <QtTest>

namespace {

// One-pixel columns: any resampling turns them grey.
QImage columns(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 128));
    return picture;
}

// Varied enough that any refraction changes pixels.
QImage texture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37) & 0xff, (y * 53) & 0xff, ((x ^ y) * 11) & 0xff));
    return picture;
}

} // namespace

class TestWaterImageHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void stillPictureAtDevicePixels();
    void ripplesStartUnderTheMouse();
};

void TestWaterImageHiDpi::stillPictureAtDevicePixels()
{
    WaterImage water;
    water.resize(100, 20);
    water.show();
    QVERIFY(QTest::qWaitForWindowExposed(&water));
    const qreal ratio = water.devicePixelRatioF();
    QVERIFY2(ratio > 1.0, "run with QT_SCALE_FACTOR above 1");
    const QSize pixels = (QSizeF(water.size()) * ratio).toSize();
    const QImage picture = columns(pixels);
    water.setPicture(picture);

    QImage shown = water.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), pixels);
    shown.setDevicePixelRatio(1);
    QCOMPARE(shown, picture);
}

void TestWaterImageHiDpi::ripplesStartUnderTheMouse()
{
    // A ripple at the right edge in logical pixels bends the right end of the device image.
    WaterImage water;
    water.resize(200, 20);
    water.setRandomDropDelay(0);
    water.setPicture(texture((QSizeF(200, 20) * 3).toSize()));
    water.setActive(true);
    water.show();
    QVERIFY(QTest::qWaitForWindowExposed(&water));
    const QImage still = water.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at(190, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, water.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&water, &press);
    QImage moved;
    QTRY_VERIFY((moved = water.grab().toImage().convertToFormat(QImage::Format_RGB32)) != still);
    const int split = int(150 * water.devicePixelRatioF());
    QCOMPARE(moved.copy(0, 0, split, moved.height()), still.copy(0, 0, split, still.height()));
}

QTEST_MAIN(TestWaterImageHiDpi)
#include "test_waterimage_hidpi.moc"

/*
 * Checks that RippleFrame keeps a displaced picture up to date and names the pixels it touched. A
 * frame gets its picture through setSource(); after the field has stepped, update() redraws
 * image() and returns the changed region. RippleField::render(), which draws the whole picture,
 * serves as the reference. Once the water is calm, image() must be the source again and update()
 * must return nothing more.
 */
#include "RippleField.h"
#include "RippleFrame.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QImage noisePicture(int width, int height, quint32 seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random.generate() | 0xff000000u);
    return picture;
}

// The first pixel where the two images differ outside region, or (-1, -1).
QPoint changeOutside(const QImage &before, const QImage &after, const QRegion &region)
{
    // Both images must have the same size. A pixel inside region may change or not; only a change
    // that region does not cover is a miss.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !region.contains(QPoint(x, y)))
                return {x, y};
    return {-1, -1};
}

} // namespace

class TestRippleFrame : public QObject
{
    Q_OBJECT

private slots:
    void followsTheFieldAndNamesEveryChange_data();
    void followsTheFieldAndNamesEveryChange();
    void calmWaterChangesNothing();
    void sourceOfAnotherSizeIsLeftAlone();
    void sourceBecomes32Bit();
};

void TestRippleFrame::followsTheFieldAndNamesEveryChange_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("dropEvery");

    // Not whole tiles, so the cut-off tiles at the right and bottom take part.
    QTest::newRow("banner-like") << QSize(400, 95) << 5;
    QTest::newRow("sparse drops") << QSize(300, 40) << 25;
    QTest::newRow("smaller than a tile") << QSize(7, 5) << 9;
}

void TestRippleFrame::followsTheFieldAndNamesEveryChange()
{
    // The banner repaints only the region an update returns: the image must match rendering the
    // whole field, and every pixel that changed must lie in that region.
    QFETCH(QSize, size);
    QFETCH(int, dropEvery);
    const QImage source = noisePicture(size.width(), size.height(), 42);
    RippleField field(size.width(), size.height());
    RippleFrame frame;
    frame.setSource(source);
    QRandomGenerator random(9);
    QImage full;
    for (int step = 0; step < 300; ++step) {
        // Drops stop at step 200, which leaves 100 steps in which waves only fade. With dropEvery
        // 25 that makes 8 drops, from step 0 to step 175.
        if (step % dropEvery == 0 && step < 200)
            field.disturb(random.bounded(size.width()), random.bounded(size.height()), 3, random.bounded(80, 400));
        field.step();
        // QImage shares pixels until one holder writes, so before keeps the old picture while
        // update() draws.
        const QImage before = frame.image();
        const QRegion changed = frame.update(field);
        field.render(source, full);
        if (frame.image() != full)
            QFAIL(qPrintable(QStringLiteral("step %1 differs from the whole field rendered").arg(step)));
        const QPoint missed = changeOutside(before, frame.image(), changed);
        if (missed != QPoint(-1, -1))
            QFAIL(qPrintable(QStringLiteral("step %1: (%2, %3) changed outside the region").arg(step).arg(missed.x()).arg(missed.y())));
        QVERIFY(changed.isEmpty() || QRect(QPoint(0, 0), size).contains(changed.boundingRect()));
    }

    while (!field.isCalm()) {
        field.step();
        frame.update(field);
    }
    // The region of this call is not checked; only once isStill() holds must a further update()
    // return nothing.
    frame.update(field);
    QCOMPARE(frame.image(), source);
    QVERIFY(frame.isStill());
    QVERIFY(frame.update(field).isEmpty());
}

void TestRippleFrame::calmWaterChangesNothing()
{
    const QImage source = noisePicture(100, 20, 1);
    RippleField field(100, 20);
    RippleFrame frame;
    frame.setSource(source);
    // image() equals the source although update() reports nothing, so showing a newly set picture
    // is up to the caller.
    QVERIFY(frame.update(field).isEmpty());
    QCOMPARE(frame.image(), source);
    QVERIFY(frame.isStill());

    // One drop changes pixels only near it.
    field.disturb(80, 10, 3, 600);
    field.step();
    const QRegion changed = frame.update(field);
    QVERIFY(!changed.isEmpty());
    QVERIFY(!frame.isStill());
    // This point is 75 cells from the drop in the same row: after one step the region must not
    // have grown to the whole picture.
    QVERIFY(!changed.contains(QPoint(5, 10)));
}

void TestRippleFrame::sourceOfAnotherSizeIsLeftAlone()
{
    const QImage source = noisePicture(50, 10, 2);
    RippleField field(60, 10);
    field.disturb(20, 5, 3, 600);
    field.step();
    RippleFrame frame;
    frame.setSource(source);
    // 50 columns against 60: the field has waves, but the frame leaves its picture as it is, while
    // RippleField::render() accepts other sizes.
    QVERIFY(frame.update(field).isEmpty());
    QCOMPARE(frame.image(), source);

    RippleFrame empty;
    QVERIFY(empty.update(field).isEmpty());
    QVERIFY(empty.image().isNull());
}

void TestRippleFrame::sourceBecomes32Bit()
{
    const QImage indexed = noisePicture(40, 9, 3).convertToFormat(QImage::Format_Indexed8);
    RippleField field(40, 9);
    field.disturb(20, 4, 3, 600);
    field.step();
    RippleFrame frame;
    frame.setSource(indexed);
    QCOMPARE(frame.source().format(), QImage::Format_RGB32);
    QVERIFY(!frame.update(field).isEmpty());
    QImage full;
    // Rendered from frame.source(), the converted picture, since that is what the frame draws
    // from.
    field.render(frame.source(), full);
    QCOMPARE(frame.image(), full);
}

QTEST_GUILESS_MAIN(TestRippleFrame)
#include "test_rippleframe.moc"

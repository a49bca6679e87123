/*
 * Drives RippleField through both of its jobs: integer water heights that disturb() sets and
 * step() moves and damps, and render(), which copies a picture with pixels displaced by the waves.
 * The heights are compared cell by cell with PlainWater, which applies the same rule to the whole
 * grid. Rendering is checked with pictures whose pixels give away where they came from or that
 * they moved. Several tests disturb the field, step it until isCalm() and then look at what is
 * left.
 */
#include "RippleField.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr int kStepLimit = 5000;

// Leaves the field calm unless it returns kStepLimit, so callers test for a smaller number. A
// field that is calm from the start gives 0 and is not stepped.
int stepsUntilCalm(RippleField &field)
{
    for (int steps = 0; steps < kStepLimit; ++steps) {
        if (field.isCalm())
            return steps;
        field.step();
    }
    return kStepLimit;
}

int largestHeight(const RippleField &field)
{
    int largest = 0;
    for (int y = 0; y < field.height(); ++y)
        for (int x = 0; x < field.width(); ++x)
            largest = std::max(largest, std::abs(field.heightAt(x, y)));
    return largest;
}

// Each pixel names its own position, so a rendered pixel tells where it was taken from.
QImage coordinatePicture(int width, int height)
{
    // Red holds the low byte of x, green the high byte and blue y, so y must stay below 256. For x
    // = 300, y = 40 the colour is (44, 1, 40), and takenFrom() gets 44 | 1 << 8 = 300 back.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x & 0xff, x >> 8, y));
    return picture;
}

// Works only while render() copies whole pixels; a blend of two colours would decode to a position
// that means nothing.
QPoint takenFrom(const QImage &rendered, int x, int y)
{
    const QRgb pixel = rendered.pixel(x, y);
    return {qRed(pixel) | qGreen(pixel) << 8, qBlue(pixel)};
}

QImage noisePicture(int width, int height, quint32 seed)
{
    // A fixed seed repeats the same picture. In noise a displaced pixel nearly always changes the
    // colour, which a flat picture would hide.
    QRandomGenerator random(seed);
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random.generate() | 0xff000000u);
    return picture;
}

// Steps every cell of the whole field, as the water rule reads, with none of the field's area bookkeeping.
class PlainWater
{
public:
    PlainWater(int width, int height, int damping)
        : m_width(width), m_height(height), m_damping(damping), m_now(width * height), m_before(width * height) {}

    // Takes over the current heights only and keeps m_before, so it relies on disturb() leaving
    // the previous heights alone. Call it after disturb() and before either side steps, or the two
    // run apart.
    void copyFrom(const RippleField &field)
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                m_now[y * m_width + x] = field.heightAt(x, y);
    }

    void step()
    {
        std::vector<int> next(m_now.size());
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                // With neighbours adding up to 100, a previous height of 10 and damping 4, value
                // is 50 - 10 = 40, loss is (40 + 15) >> 4 = 3 and the new height is 37.
                const int sum = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
                const int value = sum / 2 - m_before[y * m_width + x];
                const int magnitude = std::abs(value);
                // Rounded up, so that a height other than 0 loses at least 1. With a plain shift a
                // height of 1 would lose nothing and the water might never come to rest.
                const int loss = (magnitude + (1 << m_damping) - 1) >> m_damping;
                next[y * m_width + x] = value < 0 ? value + loss : value - loss;
            }
        }
        // m_now has to be saved before it is replaced: the next step subtracts it.
        m_before = m_now;
        m_now = next;
    }

    // Cells outside count as 0, so a wave is thrown back at the edge as from a fixed border.
    int at(int x, int y) const
    {
        return x < 0 || y < 0 || x >= m_width || y >= m_height ? 0 : m_now[y * m_width + x];
    }

    // Flat water can still be in motion: with m_now at 0 and 40 in m_before, the next value is
    // -40. So both grids must be zero.
    bool isCalm() const
    {
        const auto zero = [](int height) { return height == 0; };
        return std::all_of(m_now.begin(), m_now.end(), zero) && std::all_of(m_before.begin(), m_before.end(), zero);
    }

private:
    int m_width;
    int m_height;
    // Used as a shift, so a larger number damps less: 1 takes half of the height, 7 about 1/128.
    int m_damping;
    std::vector<int> m_now;
    std::vector<int> m_before;
};

} // namespace

class TestRippleField : public QObject
{
    Q_OBJECT

private slots:
    void disturbanceDiesOutToCalm();
    void heavierDampingDiesFaster();
    void centredWaveStaysSymmetric();
    void followsTheWaterRuleEverywhere_data();
    void followsTheWaterRuleEverywhere();
    void disturbAtAndBeyondEdges_data();
    void disturbAtAndBeyondEdges();
    void tinyFieldsWork_data();
    void tinyFieldsWork();

    void calmFieldRendersTheSourceExactly();
    void renderMovesPixelsOnlyNearWaves();
    void renderNeverSamplesOutsideThePicture();
    void renderAcceptsOtherPictureSizes();
};

void TestRippleField::disturbanceDiesOutToCalm()
{
    RippleField field(300, 95);
    field.setDamping(5);
    field.disturb(150, 47, 3, 500);
    field.disturb(20, 10, 6, -800);
    const int steps = stepsUntilCalm(field);
    QVERIFY2(steps < kStepLimit, "the water never came to rest");
    QCOMPARE(largestHeight(field), 0);
}

void TestRippleField::heavierDampingDiesFaster()
{
    // 0 stands for no earlier run. The loop goes from the weakest damping to the strongest, so
    // each run must need strictly fewer steps than the one before.
    int previousSteps = 0;
    for (int damping = 7; damping >= 1; --damping) {
        RippleField field(160, 60);
        field.setDamping(damping);
        QCOMPARE(field.damping(), damping);
        field.disturb(80, 30, 4, 1000);
        const int steps = stepsUntilCalm(field);
        QVERIFY2(steps < kStepLimit, qPrintable(QStringLiteral("damping %1 never calms").arg(damping)));
        if (previousSteps > 0)
            QVERIFY2(steps < previousSteps, qPrintable(QStringLiteral("damping %1: %2 steps, weaker damping: %3").arg(damping).arg(steps).arg(previousSteps)));
        previousSteps = steps;
    }
}

void TestRippleField::centredWaveStaysSymmetric()
{
    // The field is odd and square: cell 20 is then its own mirror image (40 - 20 = 20), and
    // swapping x and y stays inside. From radius 5 the edge is 15 cells off, so 120 steps leave
    // time for reflections.
    RippleField field(41, 41);
    field.setDamping(6);
    field.disturb(20, 20, 5, 900);
    for (int steps = 0; steps < 120; ++steps) {
        for (int y = 0; y < 41; ++y) {
            for (int x = 0; x < 41; ++x) {
                const int height = field.heightAt(x, y);
                if (height != field.heightAt(40 - x, y) || height != field.heightAt(x, 40 - y) || height != field.heightAt(y, x))
                    QFAIL(qPrintable(QStringLiteral("asymmetric at (%1, %2) after %3 steps").arg(x).arg(y).arg(steps)));
            }
        }
        field.step();
    }
}

void TestRippleField::followsTheWaterRuleEverywhere_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("damping");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<int>("steps");

    // Sizes that are not whole tiles put waves into cut-off tiles at the right and bottom edges.
    QTest::newRow("scattered drops") << QSize(90, 37) << 4 << 4 << 37 << 400;
    QTest::newRow("the banner as shown") << QSize(1320, 95) << 5 << 3 << 5 << 300;
    QTest::newRow("one tile and a cell") << QSize(RippleField::kTileWidth + 1, RippleField::kTileHeight + 1) << 3 << 2 << 7 << 120;
    QTest::newRow("smaller than a tile") << QSize(5, 3) << 2 << 1 << 11 << 60;
}

void TestRippleField::followsTheWaterRuleEverywhere()
{
    // Disturbances keep landing while older waves are still moving and bouncing off the edges,
    // so the skipped parts of the field have to be exactly the ones without waves.
    QFETCH(QSize, size);
    QFETCH(int, damping);
    QFETCH(int, radius);
    QFETCH(int, dropEvery);
    QFETCH(int, steps);
    const int width = size.width();
    const int height = size.height();
    RippleField field(width, height);
    field.setDamping(damping);
    PlainWater plain(width, height, damping);
    QRandomGenerator random(5);
    bool everMoved = false;
    int calmSteps = 0;
    for (int step = 0; step < steps; ++step) {
        // No drops fall in the last quarter, so the waves get time to fade. With 400 steps and a
        // drop every 37, the last one lands at step 296.
        if (step % dropEvery == 0 && step < steps * 3 / 4) {
            field.disturb(random.bounded(-3, width + 3), random.bounded(-3, height + 3), random.bounded(0, radius + 1), random.bounded(-600, 600));
            plain.copyFrom(field);
        }
        field.step();
        plain.step();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (field.heightAt(x, y) != plain.at(x, y))
                    QFAIL(qPrintable(QStringLiteral("(%1, %2) after %3 steps: %4, expected %5").arg(x).arg(y).arg(step).arg(field.heightAt(x, y)).arg(plain.at(x, y))));
        // Calm water stops the banner's timer: never claimed while a wave is left, and claimed
        // once the last one has been gone for a step.
        calmSteps = plain.isCalm() ? calmSteps + 1 : 0;
        if (field.isCalm())
            QVERIFY2(calmSteps > 0, qPrintable(QStringLiteral("claims calm with waves left after %1 steps").arg(step)));
        // In the first step that leaves PlainWater all zero, isCalm() may still say either; from
        // the second on it must be true.
        if (calmSteps >= 2)
            QVERIFY2(field.isCalm(), qPrintable(QStringLiteral("still not calm after %1 steps").arg(step)));
        everMoved = everMoved || !field.isCalm();
    }
    // Guards against a run in which the drops all missed and two still grids were compared.
    QVERIFY2(everMoved, "no disturbance reached the field");
}

void TestRippleField::disturbAtAndBeyondEdges_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("strength");
    // Whether any height differs from 0 right after the first disturb(). The last cell of the 80
    // by 30 field is (79, 29).
    QTest::addColumn<bool>("reachesField");

    QTest::newRow("top left corner") << 0 << 0 << 3 << 500 << true;
    QTest::newRow("bottom right corner") << 79 << 29 << 3 << 500 << true;
    QTest::newRow("left of field, radius reaches in") << -2 << 15 << 3 << 500 << true;
    // 32 - 3 = 29 is the last row, so a cell at exactly the radius must still be changed. In the
    // next row -4 + 3 = -1 just misses the field.
    QTest::newRow("below field, radius reaches in") << 40 << 32 << 3 << -500 << true;
    QTest::newRow("just beyond radius") << -4 << 15 << 3 << 500 << false;
    QTest::newRow("far outside") << 5000 << -5000 << 3 << 500 << false;
    // INT_MAX + 3 does not fit an int, so the reach of a drop must not be worked out as a plain
    // int sum.
    QTest::newRow("extreme coordinates") << INT_MAX << INT_MIN << 3 << 500 << false;
    QTest::newRow("extreme radius") << 40 << 15 << INT_MAX << 500 << true;
    QTest::newRow("negative radius is a point") << 40 << 15 << -7 << 500 << true;
    QTest::newRow("zero strength") << 40 << 15 << 3 << 0 << false;
    QTest::newRow("extreme strength") << 79 << 0 << 10 << INT_MAX << true;
    QTest::newRow("extreme negative strength") << 0 << 29 << 10 << INT_MIN << true;
}

void TestRippleField::disturbAtAndBeyondEdges()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, radius);
    QFETCH(int, strength);
    QFETCH(bool, reachesField);

    RippleField field(80, 30);
    field.disturb(x, y, radius, strength);
    QCOMPARE(largestHeight(field) > 0, reachesField);
    QVERIFY(largestHeight(field) <= RippleField::kMaxHeight);
    // Stacked disturbances still stay within the height limit.
    for (int i = 0; i < 5; ++i)
        field.disturb(x, y, radius, strength);
    QVERIFY(largestHeight(field) <= RippleField::kMaxHeight);

    int largest = 0;
    for (int steps = 0; steps < kStepLimit && !field.isCalm(); ++steps) {
        field.step();
        largest = std::max(largest, largestHeight(field));
    }
    QVERIFY(field.isCalm());
    // Only the heights straight after disturb() are held to kMaxHeight. By the water rule,
    // neighbours at H and a previous height of -H give 2H + H = 3H before the loss, so moving
    // water gets a wider limit.
    QVERIFY2(largest <= 8 * RippleField::kMaxHeight, qPrintable(QString::number(largest)));
    QCOMPARE(field.heightAt(-1, 0), 0);
    QCOMPARE(field.heightAt(80, 29), 0);
}

void TestRippleField::tinyFieldsWork_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("empty") << QSize(0, 0);
    QTest::newRow("one cell") << QSize(1, 1);
    QTest::newRow("one column") << QSize(1, 7);
    QTest::newRow("one row") << QSize(9, 1);
    QTest::newRow("negative width") << QSize(-3, 4);
}

void TestRippleField::tinyFieldsWork()
{
    QFETCH(QSize, size);
    RippleField field(size.width(), size.height());
    field.disturb(0, 0, 3, 800);
    QCOMPARE(stepsUntilCalm(field) < kStepLimit, true);
    const QImage source = noisePicture(std::max(1, size.width()), std::max(1, size.height()), 3);
    QImage target;
    field.disturb(0, 0, 2, 800);
    field.render(source, target);
    if (field.width() > 0 && field.height() > 0)
        QCOMPARE(target.size(), QSize(field.width(), field.height()));
}

void TestRippleField::calmFieldRendersTheSourceExactly()
{
    const QImage source = noisePicture(320, 95, 11);
    RippleField field(320, 95);
    QImage target;
    field.render(source, target);
    QCOMPARE(target, source);

    // After waves have come and gone, not a pixel is left displaced.
    field.disturb(160, 40, 3, 700);
    field.disturb(0, 94, 5, -700);
    field.render(source, target);
    // Shows that the waves did displace pixels, or the comparison after they have gone would prove
    // nothing.
    QVERIFY(target != source);
    QVERIFY(stepsUntilCalm(field) < kStepLimit);
    field.render(source, target);
    QCOMPARE(target, source);
}

void TestRippleField::renderMovesPixelsOnlyNearWaves()
{
    const int width = 300;
    const int height = 80;
    const QImage source = coordinatePicture(width, height);
    RippleField field(width, height);
    field.disturb(150, 40, 4, 600);
    const int steps = 12;
    for (int i = 0; i < steps; ++i)
        field.step();

    QImage target;
    field.render(source, target);
    // Radius 4, one cell for each of the 12 steps and one to spare make 17, so pixels may move
    // from x = 133 to 167 and from y = 23 to 57.
    const int reach = 4 + steps + 1;
    int moved = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QPoint from = takenFrom(target, x, y);
            if (from == QPoint(x, y))
                continue;
            ++moved;
            if (std::abs(x - 150) > reach || std::abs(y - 40) > reach)
                QFAIL(qPrintable(QStringLiteral("(%1, %2) moved, far from the wave").arg(x).arg(y)));
        }
    }
    QVERIFY2(moved > 50, qPrintable(QString::number(moved)));
}

void TestRippleField::renderNeverSamplesOutsideThePicture()
{
    const int width = 120;
    const int height = 40;
    const QImage source = coordinatePicture(width, height);
    RippleField field(width, height);
    // Steep waves right at the edges push the sampling point as far out as it can go.
    field.disturb(0, 0, 6, RippleField::kMaxHeight);
    field.disturb(width - 1, height - 1, 6, -RippleField::kMaxHeight);
    field.disturb(width / 2, 0, 2, RippleField::kMaxHeight);
    QImage target;
    bool clampedAtEdge = false;
    for (int steps = 0; steps < 40; ++steps) {
        field.render(source, target);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QPoint from = takenFrom(target, x, y);
                QVERIFY(from.x() >= 0 && from.x() < width && from.y() >= 0 && from.y() < height);
                QCOMPARE(qAlpha(target.pixel(x, y)), 255);
                const bool atEdge = from.x() == 0 || from.y() == 0 || from.x() == width - 1 || from.y() == height - 1;
                // A pixel at x = 10 taken from x = 0 counts: it moved more than 3 and came from
                // the border, as when a point further out is pulled back in.
                clampedAtEdge = clampedAtEdge || (atEdge && (std::abs(from.x() - x) > 3 || std::abs(from.y() - y) > 3));
            }
        }
        field.step();
    }
    QVERIFY(clampedAtEdge);
}

void TestRippleField::renderAcceptsOtherPictureSizes()
{
    RippleField field(64, 16);
    field.disturb(32, 8, 3, 500);
    QImage target;
    // Smaller than the field and with a palette: the result must have the field's size and 32 bits
    // all the same.
    const QImage small = noisePicture(10, 5, 1).convertToFormat(QImage::Format_Indexed8);
    field.render(small, target);
    QCOMPARE(target.size(), QSize(64, 16));
    QCOMPARE(target.depth(), 32);

    QImage none;
    field.render(QImage(), none);
    QVERIFY(none.isNull());
}

QTEST_GUILESS_MAIN(TestRippleField)
#include "test_ripplefield.moc"

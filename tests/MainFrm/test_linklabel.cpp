// The link label keeps a picture of itself; it must look exactly as a plain label would, and
// follow every change that alters what the label shows.
#include "LinkLabel.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>

#include <functional>

namespace {

// Both labels over the same striped background, the way the link sits over the banner.
QImage paintedOverStripes(QLabel &label)
{
    QWidget host;
    host.resize(label.size());
    label.setParent(&host);
    label.move(0, 0);
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGreen);
    QPainter painter(&image);
    for (int x = 0; x < image.width(); x += 4)
        painter.fillRect(x, 0, 2, image.height(), x % 8 ? Qt::darkBlue : Qt::darkRed);
    painter.end();
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    label.setParent(nullptr);
    return image;
}

void setUpLikeTheLink(QLabel &label)
{
    label.setText(QStringLiteral("联系我们"));
    label.resize(81, 24);
    QFont font = label.font();
    font.setPixelSize(16);
    font.setItalic(true);
    font.setUnderline(true);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
    label.setPalette(palette);
    label.setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace

class TestLinkLabel : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeAPlainLabel_data();
    void looksLikeAPlainLabel();
};

void TestLinkLabel::looksLikeAPlainLabel_data()
{
    using Change = std::function<void(QLabel &)>;
    QTest::addColumn<Change>("change");
    QTest::newRow("as set up") << Change([](QLabel &) {});
    QTest::newRow("new text") << Change([](QLabel &label) { label.setText(QStringLiteral("帮助")); });
    QTest::newRow("new font") << Change([](QLabel &label) {
        QFont font = label.font();
        font.setPixelSize(11);
        font.setBold(true);
        label.setFont(font);
    });
    QTest::newRow("new colour") << Change([](QLabel &label) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, Qt::yellow);
        label.setPalette(palette);
    });
    QTest::newRow("new alignment") << Change([](QLabel &label) { label.setAlignment(Qt::AlignRight | Qt::AlignBottom); });
    QTest::newRow("resized") << Change([](QLabel &label) { label.resize(120, 40); });
    QTest::newRow("disabled") << Change([](QLabel &label) { label.setEnabled(false); });
}

void TestLinkLabel::looksLikeAPlainLabel()
{
    QFETCH(std::function<void(QLabel &)>, change);
    LinkLabel link;
    QLabel plain;
    setUpLikeTheLink(link);
    setUpLikeTheLink(plain);
    // The first painting plans the picture; the change must not leave the old one in use.
    paintedOverStripes(link);
    QCoreApplication::processEvents();
    const QImage before = paintedOverStripes(link);
    QCOMPARE(before, paintedOverStripes(plain));
    change(link);
    change(plain);
    const QImage expected = paintedOverStripes(plain);
    QCOMPARE(paintedOverStripes(link), expected);
    QCoreApplication::processEvents();
    QCOMPARE(paintedOverStripes(link), expected);
}

QTEST_MAIN(TestLinkLabel)
#include "test_linklabel.moc"

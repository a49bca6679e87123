// The desktop's palette: the designed colours stay on the usual light palette; on a dark one the
// colours the window fixes (yellow receive area, send area on the highlight colour, red row
// captions, the white link on the banner) stay and every other text stays readable.
#include "FormFixture.h"
#include "WindowDriver.h"
#include "VclLook.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace VclLook;

namespace {

QColor text(QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT
private slots:
    void readable_data();
    void readable();
    void window_data();
    void window();
};

void TestPalette::readable_data()
{
    QTest::addColumn<QColor>("fore");
    QTest::addColumn<QColor>("back");
    QTest::addColumn<bool>("kept");

    const QColor light(239, 239, 239);
    const QColor dark(53, 53, 53);
    QTest::newRow("green on light") << clGreen << light << true;
    QTest::newRow("blue on light") << clBlue << light << true;
    QTest::newRow("grey on light") << clGray << light << true;
    QTest::newRow("red on light") << clRed << light << true;
    QTest::newRow("green on dark") << clGreen << dark << false;
    QTest::newRow("blue on dark") << clBlue << dark << false;
    QTest::newRow("black on dark") << clBlack << dark << false;
    QTest::newRow("white on dark") << clWhite << dark << true;
    QTest::newRow("white on white") << clWhite << clWhite << false;
    QTest::newRow("yellow on light") << clYellow << light << false;
}

void TestPalette::readable()
{
    QFETCH(QColor, fore);
    QFETCH(QColor, back);
    QFETCH(bool, kept);
    const QColor shown = readableOn(fore, back);
    QCOMPARE(shown == fore, kept);
    QVERIFY2(contrast(shown, back) >= 3.0, qPrintable(shown.name()));
    // Only made lighter or darker: a coloured text keeps its hue.
    if (!kept && fore.hsvHue() >= 0 && shown.hsvHue() >= 0)
        QVERIFY2(std::abs(shown.hsvHue() - fore.hsvHue()) <= 3, qPrintable(shown.name()));
}

void TestPalette::window_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestPalette::window()
{
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    if (dark)
        QApplication::setPalette(desktopDarkPalette());
    const QPalette desktop = QApplication::palette();
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();

    // Fixed whatever the palette.
    auto *rx = f.child<QPlainTextEdit>("mmo_RX");
    QCOMPARE(rx->palette().color(QPalette::Base), clYellow);
    QCOMPARE(rx->palette().color(QPalette::Text), clGreen);
    QCOMPARE(f.child<QPlainTextEdit>("mmo_TX")->palette().color(QPalette::Base), desktop.color(QPalette::Highlight));
    QCOMPARE(text(f.child<QLabel>("lbl_Web")), clWhite);
    QWidget *params = f.child<QWidget>("pg_DYNC");
    QVERIFY(params);
    QLabel *caption = paramRowWidgets(*f.form, 1).value(0).name;
    QVERIFY(caption);
    QCOMPARE(text(caption), clRed);

    // As designed on the light palette, readable on the dark one.
    const QColor back = desktop.color(QPalette::Window);
    const struct { const char *name; QColor designed; } designed[] = {
        {"Label19", clGreen}, {"Label18", clBlue}, {"lbl_Node1", clBlue},
        {"GroupBox3", clGreen}, {"GroupBox6", clGreen}};
    for (const auto &d : designed) {
        QWidget *w = f.child<QWidget>(d.name);
        if (!dark)
            QCOMPARE(text(w), d.designed);
        else
            QVERIFY2(contrast(text(w), back) >= 3.0, d.name);
    }
    // What the design left black (the rows of the pages) is the desktop's own text colour.
    QLabel *fixedRow = f.child<QWidget>("pg_FIX")->findChild<QLabel *>();
    QVERIFY(fixedRow);
    QCOMPARE(text(fixedRow), desktop.color(QPalette::WindowText));
    QLineEdit *box = params->findChild<QLineEdit *>();
    QVERIFY(box);
    QCOMPARE(box->palette().color(QPalette::Text), desktop.color(QPalette::Text));

    QApplication::setPalette(before);
}

QTEST_MAIN(TestPalette)
#include "test_palette.moc"

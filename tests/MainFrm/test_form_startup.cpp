// The window's fixed controls and its start-up from the files beside the executable.
#include "FormFixture.h"

#include "FlowTabWidget.h"
#include "LampWidget.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

// Starts the main window through FormFixture and checks the controls, messages and banner it comes
// up with. initTestCase opens one window, m_started, with a banner but no config, and the tests
// that only look at it share it. Tests that need other files, move the focus or click build a
// FormFixture of their own, so the shared window stays as it started. In either case the files
// have to be in the fixture's directory before start(), because what the window shows and reports
// depends on what it finds there. fixedControls and linkOpensOrSaysWhyNot run once per row of
// their _data slots.
class TestFormStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fixedControls_data();
    void fixedControls();
    void comboItems();
    void timers();
    void missingFilesAreReported();
    void brokenXmlShowsParserPosition();
    void unreadableConfigIsReported();
    void bannerLoadsAndAnimates();
    void opensWhereMostOfItShows();
    void baudTextsFitTheirBox();
    void tabWalksTheWholeWindow();
    void linkOpensOrSaysWhyNot_data();
    void linkOpensOrSaysWhyNot();

private:
    // The window as it starts with a banner and no config; the tests that only look share it.
    FormFixture m_started;
};

void TestFormStartup::initTestCase()
{
    // The banner has to be there before start(): without it CnWaterImage1 stays hidden, as
    // missingFilesAreReported shows, and fixedControls would fail on its visibility check. No
    // config is copied, so the combo boxes and notes keep the texts the table in
    // fixedControls_data lists.
    m_started.copyExample(QStringLiteral("banner.jpg"));
    m_started.start();
}

void TestFormStartup::fixedControls_data()
{
    // The columns are filled by position, so their order must match the order of the << values in
    // the loop at the end.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // A null text means the text is not checked, while "" means the control must be empty. An
    // empty geometry {} makes an invalid QRect, which switches fixedControls to the looser check
    // for page areas.
    struct Row { const char *name, *kind, *parent; QRect geometry; const char *text; };
    // Positions are relative to the parent named in the row, not to the window: btn_Connect at
    // 360,24 inside GroupBox1 at 8,104 lies at 368,128 in the window.
    const Row rows[] = {
        {"Panel1", "QLabel", "Form_Main", {0, 0, 1322, 97}, nullptr},
        {"CnWaterImage1", "WaterImage", "Panel1", {1, 1, 1320, 95}, nullptr},
        {"lbl_Web", "LinkLabel", "Panel1", {1240, 1, 81, 24}, "联系我们"},
        {"GroupBox1", "QGroupBox", "Form_Main", {8, 104, 457, 65}, "连接"},
        {"Label1", "QLabel", "GroupBox1", {16, 24, 65, 17}, "端口："},
        {"cbb_Port", "QComboBox", "GroupBox1", {80, 24, 65, 21}, "COM1"},
        {"Label2", "QLabel", "GroupBox1", {160, 24, 65, 17}, "波特率："},
        {"cbb_Baud", "QComboBox", "GroupBox1", {224, 24, 65, 21}, "9600"},
        {"shp_led", "LampWidget", "GroupBox1", {312, 24, 20, 20}, nullptr},
        {"btn_Connect", "QPushButton", "GroupBox1", {360, 24, 75, 25}, "连接端口"},
        {"GroupBox2", "QGroupBox", "Form_Main", {8, 184, 457, 409}, "数据收发"},
        {"chk_showDT", "QCheckBox", "GroupBox2", {16, 24, 97, 17}, "显示时间"},
        {"chk_autoClearRxmmo", "QCheckBox", "GroupBox2", {104, 24, 97, 17}, "自动清空"},
        {"rbtn_Ascii", "QRadioButton", "GroupBox2", {192, 24, 57, 17}, "字符串"},
        {"rbtn_Hex", "QRadioButton", "GroupBox2", {256, 24, 57, 17}, "16进制"},
        {"btn_ClearRxmmo", "QPushButton", "GroupBox2", {352, 20, 89, 25}, "清空接收区"},
        {"mmo_RX", "QPlainTextEdit", "GroupBox2", {8, 48, 433, 233}, ""},
        {"mmo_TX", "QPlainTextEdit", "GroupBox2", {8, 288, 433, 69}, ""},
        {"shp_TX", "LampWidget", "GroupBox2", {24, 368, 20, 20}, nullptr},
        {"Label19", "QLabel", "GroupBox2", {56, 370, 33, 17}, "发送"},
        {"shp_RX", "LampWidget", "GroupBox2", {104, 368, 20, 20}, nullptr},
        {"Label18", "QLabel", "GroupBox2", {128, 370, 33, 17}, "接收"},
        {"btn_Send", "QPushButton", "GroupBox2", {168, 366, 75, 25}, "发送"},
        {"Label20", "QLabel", "GroupBox2", {256, 370, 65, 17}, "常用指令："},
        {"ComboBox1", "QComboBox", "GroupBox2", {320, 368, 89, 21}, ""},
        {"GroupBox3", "QGroupBox", "Form_Main", {488, 104, 457, 385}, "动态指令"},
        {"pg_DYNC", "FlowTabWidget", "GroupBox3", {}, nullptr},
        {"GroupBox4", "QGroupBox", "Form_Main", {488, 496, 457, 217}, "固定指令"},
        {"pg_FIX", "FlowTabWidget", "GroupBox4", {}, nullptr},
        {"GroupBox5", "QGroupBox", "Form_Main", {8, 600, 457, 113}, "使用说明"},
        {"lbl_Node1", "QLabel", "GroupBox5", {8, 24, 417, 25}, "使用说明1"},
        {"lbl_Node2", "QLabel", "GroupBox5", {8, 48, 417, 25}, "使用说明2"},
        {"lbl_Node3", "QLabel", "GroupBox5", {8, 72, 417, 25}, "使用说明3"},
        {"chb_AutoRead", "QCheckBox", "Form_Main", {984, 112, 97, 17}, "自动读取"},
        {"GroupBox6", "QGroupBox", "Form_Main", {968, 136, 345, 577}, "自动读取"},
        {"pg_AUTO", "FlowTabWidget", "GroupBox6", {}, nullptr},
    };
    // The difference between null and empty has to survive the conversion: fromUtf8("") gives an
    // empty string that is not null, whereas QString() is null. fixedControls tests isNull(), so
    // mmo_RX is still compared with "" but Panel1 is skipped.
    for (const Row &r : rows)
        QTest::newRow(r.name) << r.name << r.kind << r.parent << r.geometry
                              << (r.text ? QString::fromUtf8(r.text) : QString());
}

// Finds the visible text whatever the kind of control, by trying the base classes in turn;
// LinkLabel is covered as a QLabel and the push, check and radio buttons as QAbstractButton. Other
// kinds give a null string, which equals "", so a new kind of control with text needs its own
// branch here before its row means anything.
static QString widgetText(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return e->toPlainText();
    return {};
}

void TestFormStartup::fixedControls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    const FormFixture &f = m_started;
    // Stops the row before the pointer is used; a failing QVERIFY returns from this function only.
    QVERIFY(f.form);
    QCOMPARE(f.form->objectName(), QStringLiteral("Form_Main"));
    QCOMPARE(f.form->size(), QSize(1322, 720));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window, and the
    // fixed positions in the table rely on that.
    QCOMPARE(f.form->minimumSize(), f.form->maximumSize());

    auto *w = f.form->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // inherits() goes by class name through the meta-object, so a subclass passes as its base. On
    // failure the message gives the class the control really has.
    QVERIFY2(w->inherits(qPrintable(kind)), w->metaObject()->className());
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // Only the three pg_ areas come without a geometry. They must lie inside their group and be
    // wider than 300 px; the narrowest of these groups, GroupBox6, is 345 px wide.
    if (geometry.isValid())
        QCOMPARE(w->geometry(), geometry);
    else  // page areas fill their group below its caption
        QVERIFY(w->parentWidget()->rect().contains(w->geometry()) && w->width() > 400 - 100);
    if (!text.isNull())
        QCOMPARE(widgetText(w), text);
    // isVisible() is true only if the ancestors are shown as well, so this also needs a window
    // that is really open.
    QVERIFY(w->isVisible());
}

void TestFormStartup::comboItems()
{
    const FormFixture &f = m_started;
    QVERIFY(f.form);
    auto *port = f.child<QComboBox>("cbb_Port");
    QVERIFY(port->isEditable());
    // itemText() gives an empty string past the end, so a list shorter than COM1 to COM16 fails
    // here without a separate count.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(port->itemText(i), QStringLiteral("COM%1").arg(i + 1));
    auto *baud = f.child<QComboBox>("cbb_Baud");
    // Collected into one list so that a missing, extra or misplaced rate fails the comparison, not
    // just a wrong one.
    QStringList bauds;
    for (int i = 0; i < baud->count(); ++i)
        bauds << baud->itemText(i);
    QCOMPARE(bauds, QStringList({"1200", "2400", "4800", "9600", "14400", "19200", "38400", "43000",
                                 "56000", "57600", "115200", "128000", "256000"}));
    QVERIFY(f.child<QCheckBox>("chk_showDT")->isChecked());
    QVERIFY(f.child<QCheckBox>("chk_autoClearRxmmo")->isChecked());
    QVERIFY(f.child<QRadioButton>("rbtn_Ascii")->isChecked());
    QVERIFY(!f.child<QCheckBox>("chb_AutoRead")->isChecked());
    // The lamps' colours at rest, before anything was connected, sent or received.
    QCOMPARE(f.child<LampWidget>("shp_led")->color(), QColor(0, 0, 0));
    QCOMPARE(f.child<LampWidget>("shp_TX")->color(), QColor(128, 128, 0));
    QCOMPARE(f.child<LampWidget>("shp_RX")->color(), QColor(128, 128, 0));
    QCOMPARE(f.child<QPlainTextEdit>("mmo_RX")->palette().color(QPalette::Base), QColor(255, 255, 0));
}

void TestFormStartup::timers()
{
    const FormFixture &f = m_started;
    QVERIFY(f.form);
    // The timers are found by object name among the form's children, so renaming one or giving it
    // another parent breaks this test.
    auto *poll = f.form->findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(poll && poll->isActive());
    QCOMPARE(poll->interval(), 1000);
    // The two lamp timers must exist but stand still, since no traffic has started them.
    for (const char *name : {"tmr_RxLed", "tmr_TxLed"}) {
        auto *t = f.form->findChild<QTimer *>(QLatin1String(name));
        QVERIFY(t && !t->isActive());
    }
}

void TestFormStartup::missingFilesAreReported()
{
    // Nothing is copied into this fixture's directory, so both files are missing. The two failures
    // are reported in different places: the config in a message, the banner as text on Panel1
    // where the picture would have been.
    FormFixture f;
    f.start();
    const QString dir = f.dir.path() + QLatin1Char('/');
    // Comparing the whole list also proves that the missing banner adds no message of its own.
    QCOMPARE(f.messages(), QStringList(QStringLiteral("未发现配置文件") + dir + QStringLiteral("config.xml")));
    QCOMPARE(f.child<QLabel>("Panel1")->text(),
             QStringLiteral("加载图片") + dir + QStringLiteral("banner.jpg时发生错误图片大小952*95"));
    QCOMPARE(f.child<QLabel>("Panel1")->alignment(), Qt::AlignCenter);
    QVERIFY(!f.child<QWidget>("CnWaterImage1")->isVisible());
    // With no config there is no appName to show, so the title remains the form's object name.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Form_Main"));
    QCOMPARE(f.child<FlowTabWidget>("pg_DYNC")->count(), 0);
    QCOMPARE(f.child<FlowTabWidget>("pg_AUTO")->count(), 0);
}

void TestFormStartup::brokenXmlShowsParserPosition()
{
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"), "<?xml version=\"1.0\"?>\n<KAVREL appName=\"x\">\n  <COMM>\n</KAVREL>\n");
    // This file exists but cannot be decoded, and must end in the same panel text as a missing
    // one.
    f.writeFile(QStringLiteral("banner.jpg"), "not a jpeg");
    f.start();
    const QStringList texts = f.messages();
    // Checked before texts[0] is read, which would be out of range in an empty list.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(QStringLiteral("第 4 行")), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("列")), qPrintable(texts[0]));
    QCOMPARE(f.child<FlowTabWidget>("pg_DYNC")->count(), 0);
    QVERIFY(f.child<QLabel>("Panel1")->text().contains(QStringLiteral("时发生错误")));
}

void TestFormStartup::unreadableConfigIsReported()
{
    FormFixture f;
    // A directory called config.xml exists but cannot be read as a file. This reaches the reading
    // error rather than the "not found" message, and needs no change of file permissions.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("config.xml")));
    f.start();
    const QStringList texts = f.messages();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith(QStringLiteral("无法读取配置文件")), qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(f.dir.filePath(QStringLiteral("config.xml"))), qPrintable(texts[0]));
    // A file that could not be read must not be reported as bad XML. The search is case-sensitive,
    // so the lower-case config.xml in the path does not match.
    QVERIFY2(!texts[0].contains(QStringLiteral("XML")), qPrintable(texts[0]));
    QCOMPARE(f.child<FlowTabWidget>("pg_DYNC")->count(), 0);
}

void TestFormStartup::bannerLoadsAndAnimates()
{
    FormFixture f;
    f.copyExample(QStringLiteral("banner.jpg"));
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    QVERIFY(f.messages().isEmpty());
    QVERIFY(f.child<QLabel>("Panel1")->text().isEmpty());
    auto *banner = f.child<QWidget>("CnWaterImage1");
    QVERIFY(banner->isVisible());
    // Nothing moves the mouse or touches the banner after this first picture, so a later
    // difference must come from its own animation. The QTRY macro keeps the event loop running,
    // which timers need, and gives up after 5 seconds.
    const QImage first = banner->grab().toImage();
    QTRY_VERIFY_WITH_TIMEOUT(banner->grab().toImage() != first, 5000);
}


void TestFormStartup::opensWhereMostOfItShows()
{
    // The offscreen screen is 800 x 600: smaller than the window, which then shows from its
    // top-left corner, title bar first.
    const FormFixture &f = m_started;
    QVERIFY(f.form);
    const QRect available = f.form->screen()->availableGeometry();
    const QRect frame = f.form->frameGeometry();
    QVERIFY2(available.contains(frame.topLeft()), qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));
    // boundedTo() takes the smaller width and the smaller height. For a frame larger than an 800 x
    // 600 area in both directions the visible part must be the full 800 x 600; on a screen with
    // room to spare it must be the whole frame.
    QCOMPARE(available.intersected(frame).size(), frame.size().boundedTo(available.size()));
}

void TestFormStartup::baudTextsFitTheirBox()
{
    const FormFixture &f = m_started;
    QVERIFY(f.form);
    auto *baud = f.child<QComboBox>("cbb_Baud");
    // The box keeps its fixed size, so the longest rates, such as 115200, have to fit without
    // widening it.
    QCOMPARE(baud->geometry(), QRect(224, 24, 65, 21));
    QLineEdit *edit = baud->lineEdit();
    // Where QLineEdit draws its text: its contents less the text margins and 2 px a side.
    QStyleOptionFrame option;
    option.initFrom(edit);
    // A line width of 0 tells the style that there is no frame to subtract from the contents.
    option.lineWidth = 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    for (int i = 0; i < baud->count(); ++i) {
        // Measured with the edit's own font, since that is the one the text is drawn in. The 4 px
        // taken off below are the 2 px on either side.
        const int width = edit->fontMetrics().horizontalAdvance(baud->itemText(i));
        QVERIFY2(width <= contents.width() - 4,
                 qPrintable(QStringLiteral("%1: %2 px in %3 px").arg(baud->itemText(i)).arg(width).arg(contents.width() - 4)));
    }
}

void TestFormStartup::tabWalksTheWholeWindow()
{
    // This test needs device pages to walk through and changes focus and text, so it does not use
    // the shared window.
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    f.form->activateWindow();
    // Focus is only handed out in an active window; before that QApplication::focusWidget() may be
    // null and the key clicks would have no target.
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    auto *rx = f.child<QPlainTextEdit>("mmo_RX");
    auto *tx = f.child<QPlainTextEdit>("mmo_TX");
    // Some text in the box lets the later comparison notice a Tab that was typed into it.
    rx->setPlainText(QStringLiteral("received"));

    // Tab leaves each text area without typing into it; Shift+Tab comes back.
    rx->setFocus();
    QTest::keyClick(rx, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tx);
    QTest::keyClick(tx, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.child<QWidget>("btn_Send"));
    // Qt::Key_Backtab is the key Qt reports for Shift+Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), tx);
    QTest::keyClick(tx, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), rx);
    QCOMPARE(rx->toPlainText(), QStringLiteral("received"));
    QCOMPARE(tx->toPlainText(), QString());

    // One round from the port box: the controls in reading order, then the rows of each page area.
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    auto *fix = f.child<FlowTabWidget>("pg_FIX");
    auto *port = f.child<QComboBox>("cbb_Port");
    port->setFocus();
    QList<QWidget *> round;
    // Each widget is noted before Tab leaves it, so the round begins with the port box and does
    // not list it twice. The limit of 300 ends a chain that never comes back to it, and the
    // comparison after the loop then fails.
    for (int i = 0; i < 300; ++i) {
        round << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == port)
            break;
    }
    QCOMPARE(QApplication::focusWidget(), port);
    // value(0) gives null if the page has no edit; the check for nullptr among the landmarks
    // catches that.
    auto *firstEdit = dync->page(0)->findChildren<QLineEdit *>().value(0);
    // Only chosen stops are listed, in the order they must come up. Other controls may lie between
    // them without failing the test.
    QList<QWidget *> landmarks;
    landmarks << port << f.child<QWidget>("cbb_Baud") << f.child<QWidget>("btn_Connect")
              << f.child<QWidget>("chk_showDT") << f.child<QWidget>("btn_ClearRxmmo") << rx << tx
              << f.child<QWidget>("btn_Send") << f.child<QWidget>("ComboBox1") << dync->tabButton(0) << firstEdit
              << WindowDriver(dync->page(0)).button(QStringLiteral("读取")) << fix->tabButton(0)
              << fix->page(0)->findChildren<QAbstractButton *>().value(0)
              << f.child<QWidget>("chb_AutoRead") << f.child<QWidget>("lbl_Web");
    QVERIFY(!landmarks.contains(nullptr));
    // Filters the round down to the landmarks, keeping the order of their first visit. One that
    // Tab never reaches is missing here, so the comparison fails.
    QList<QWidget *> seen;
    for (QWidget *w : std::as_const(round))
        if (landmarks.contains(w) && !seen.contains(w))
            seen << w;
    // Turns widgets into names so that a failure can be read. Widgets without an object name, such
    // as buttons built from the config, are shown by their text.
    auto names = [](const QList<QWidget *> &widgets) {
        QStringList out;
        for (QWidget *w : widgets)
            out << (w->objectName().isEmpty() ? w->property("text").toString() : w->objectName());
        return out;
    };
    QCOMPARE(names(seen), names(landmarks));
}


namespace {
// Stands in for the desktop's browser and mail program.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler(), so it must remain a
    // slot of that name taking a QUrl.
    void open(const QUrl &url) { opened << url; }
};
} // namespace

void TestFormStartup::linkOpensOrSaysWhyNot_data()
{
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("opened");  // as handed over, encoded; empty: a message instead
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("IDN") << "例子.中国" << "http://xn--fsqu00a.xn--fiqs8s" << false;
    // Text before a colon could be taken for a scheme; here localhost must be understood as the
    // host and 8080 as the port.
    QTest::newRow("host and port, by keyboard") << "localhost:8080" << "http://localhost:8080" << true;
    // Scheme and host become lower case, and the blank in the path is encoded as %20.
    QTest::newRow("upper-case scheme and a blank") << "HTTPS://Example.com/a b" << "https://example.com/a%20b" << false;
    QTest::newRow("script refused") << "javascript:alert(1)" << "" << false;
    QTest::newRow("local file refused, by keyboard") << "file:///usr/bin/xterm" << "" << true;
}

void TestFormStartup::linkOpensOrSaysWhyNot()
{
    QFETCH(QString, web);
    QFETCH(QString, opened);
    QFETCH(bool, byKeyboard);
    // Declared before the guard, so it is destroyed after the guard has removed the handlers that
    // point to it.
    UrlRecorder recorder;
    // The schemes that should be refused are caught too: if one were let through it would be
    // recorded and fail the test instead of starting a program.
    for (const char *scheme : {"http", "https", "mailto", "file", "javascript"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    const auto unset = qScopeGuard([] {
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    });
    FormFixture f;
    // The address is escaped because it stands inside a quoted attribute. The rest is a complete
    // config with empty groups, so start-up adds no message to the one the link may cause.
    QString xml = QStringLiteral("<KAVREL appName=\"m\" web=\"%1\"><COMM Port=\"\" Baud=\"9600\"/>"
                                 "<NODE node1=\"\" node2=\"\" node3=\"\"/><GROUP_DYNC/><GROUP_FIX/><GROUP_AUTO/></KAVREL>")
                      .arg(web.toHtmlEscaped());
    f.writeFile(QStringLiteral("config.xml"), xml.toUtf8());
    f.start();
    if (byKeyboard) {
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
        f.child<QWidget>("lbl_Web")->setFocus();
        // Return on the focused link must do the same as a click.
        QTest::keyClick(f.child<QWidget>("lbl_Web"), Qt::Key_Return);
    } else {
        QTest::mouseClick(f.child<QWidget>("lbl_Web"), Qt::LeftButton);
    }
    if (opened.isEmpty()) {
        // A refused address must reach no handler and leave exactly one message, which quotes the
        // address as written in the config.
        QVERIFY(recorder.opened.isEmpty());
        QCOMPARE(f.messages().size(), 1);
        QVERIFY2(f.messages()[0].contains(web), qPrintable(f.messages()[0]));
        return;
    }
    QVERIFY(f.messages().isEmpty());
    QCOMPARE(recorder.opened.size(), 1);
    // toEncoded() gives the pure ASCII form, so percent signs and the encoded host are compared as
    // they would be sent.
    QCOMPARE(QString::fromLatin1(recorder.opened[0].toEncoded()), opened);
}

// Supplies main() with the application object widgets need. The moc include after it is required
// because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestFormStartup)
#include "test_form_startup.moc"

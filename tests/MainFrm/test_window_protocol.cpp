// Parameter commands and MODBUS auto-read, end to end: the window on a pty, with a scripted peer,
// the project's virtual device, and a libmodbus RTU slave as an independent MODBUS device.
#include "FormFixture.h"

#include "FlowTabWidget.h"
#include "ModbusPeers.h"
#include "PeerProcess.h"
#include "VclLook.h"

#include <QCheckBox>
#include <QClipboard>
#include <QTextBlock>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMutex>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

// Takes the raw pointer that unique_ptr::get() yields, so the cases can write f.form.get(); the
// lookup is left to paramButton.
QPushButton *rowButton(TForm_Main *form, const QString &text, qint32 addr)
{
    return paramButton(*form, text, addr);
}

// The inner call passes a TForm_Main reference, not a pointer, so it resolves to the shared helper
// and does not recurse. Rows that share an address each add a box to the list, so value(0) picks
// the first of them.
QList<QLineEdit *> paramEdits(TForm_Main *form, qint32 addr)
{
    return paramEdits(*form, addr);
}

// Three auto-read pages, each for one question. "main" has two scaled rows and one whose constA is
// no number; raw 1234 on "t" shows as 123.4, raw 4000 on "u" as 0. "lower" spells the protocol in
// lower case and must not be polled. "dollar" covers registers 10 and 11, which a case can fill
// with bytes that look like a "$" reply. The single parameter row, address 5, has the box such a
// mix-up would spoil.
const QByteArray kModbusConfig =
    "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC><P caption=\"p\"><R caption=\"param5\" hint=\"\" addr=\"5\"/></P></GROUP_DYNC>"
    "<GROUP_FIX/>"
    "<GROUP_AUTO>"
    "<P caption=\"main\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"100\" regLen=\"3\">"
    "<R caption=\"t\" hint=\"\" addr=\"100\" constA=\"0\" constM=\"0.1\" unit=\"C\"/>"
    "<R caption=\"u\" hint=\"\" addr=\"101\" constA=\"-4000\" constM=\"1\" unit=\"\"/>"
    "<R caption=\"bad\" hint=\"\" addr=\"102\" constA=\"abc\" constM=\"1\" unit=\"\"/></P>"
    "<P caption=\"lower\" protocol=\"modbus\" equAddr=\"1\" startReg=\"0\" regLen=\"1\">"
    "<R caption=\"z\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"
    "<P caption=\"dollar\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"10\" regLen=\"2\">"
    "<R caption=\"d1\" hint=\"\" addr=\"10\" constA=\"0\" constM=\"1\" unit=\"\"/>"
    "<R caption=\"d2\" hint=\"\" addr=\"11\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"
    "</GROUP_AUTO></KAVREL>";

// Two MODBUS pages: device 1 answers, device 9 never does.
const QByteArray kTwoDevicesConfig =
    "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC/><GROUP_FIX/>"
    "<GROUP_AUTO>"
    "<P caption=\"live\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"100\" regLen=\"2\">"
    "<R caption=\"t\" hint=\"\" addr=\"100\" constA=\"0\" constM=\"0.1\" unit=\"C\"/>"
    "<R caption=\"u\" hint=\"\" addr=\"101\" constA=\"-4000\" constM=\"1\" unit=\"\"/></P>"
    "<P caption=\"silent\" protocol=\"MODBUS\" equAddr=\"9\" startReg=\"0\" regLen=\"1\">"
    "<R caption=\"z\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"
    "</GROUP_AUTO></KAVREL>";

// Reads the colour from the palette, which is where the greying of stale values is looked for; a
// colour set by other means, such as rich text, would not show here.
QColor textColor(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Every message the process emits while it lives: what would otherwise reach stderr.
class MessageCapture
{
public:
    // Qt takes a plain function as handler, so the state is static and one instance at a time may
    // live: a second would save handle() itself as the previous handler.
    MessageCapture() { s_previous = qInstallMessageHandler(&MessageCapture::handle); }
    // Hands the messages back to the earlier handler before emptying the list, so the next capture
    // starts with no lines from this one.
    ~MessageCapture()
    {
        qInstallMessageHandler(s_previous);
        const QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }
    // Returns a copy made under the lock, so a caller can walk the list while other threads go on
    // logging.
    static QStringList lines()
    {
        const QMutexLocker lock(&s_mutex);
        return s_lines;
    }
    // Looks for text within the lines of one category, as stored by handle(): "serialdesk.command"
    // matches "serialdesk.command: reply 30 dropped", but not a line of "serialdesk.commands". It
    // takes no lock itself, because lines() does and the mutex is not recursive.
    static bool contains(const QString &category, const QString &text)
    {
        for (const QString &line : lines())
            if (line.startsWith(category + QLatin1String(": ")) && line.contains(text))
                return true;
        return false;
    }

private:
    // Qt may call this from whichever thread logs, hence the lock. Nothing in here may log while
    // holding it, or the call would come back and deadlock. Messages are kept and not passed on to
    // the previous handler.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        const QMutexLocker lock(&s_mutex);
        s_lines << QString::fromLatin1(context.category ? context.category : "") + QLatin1String(": ") + message;
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

} // namespace

// Each case builds its window and its peer as locals, so no init() or cleanup() is needed and
// neither typed text nor received bytes carry over to the next case.
class TestWindowProtocol : public QObject
{
    Q_OBJECT
private slots:
    void readModifyAndReplies();
    void writeValidation_data();
    void writeValidation();
    void fixedCommandGetsTimeOfEachClick();
    void repliesGoToTheRowsTheyName();
    void modbusFramesNeverReachTheParameterBox_data();
    void modbusFramesNeverReachTheParameterBox();
    void fixedCommandKeepsItsBytes_data();
    void fixedCommandKeepsItsBytes();
    void longPastedLineIsSentAsPasted();
    void lostDeviceIsToldInChinese();
    void sharedAddressRowsUseTheirOwnBox_data();
    void sharedAddressRowsUseTheirOwnBox();
    void roundTripWithVirtualDevice();
    void autoReadAgainstLibmodbus();
    void logsWhyAResponseWasRefused_data();
    void logsWhyAResponseWasRefused();
    void valuesGreyWhileTheDeviceIsSilent();
};

// Follows one row through a read, a modify and two replies. peer.received() keeps growing through
// the case, so each later comparison names all the bytes so far, not just the latest command.
void TestWindowProtocol::readModifyAndReplies()
{
    PeerForm f;
    f.open();
    PeerProcess &peer = f.peer;
    QLineEdit *box = paramEdits(f.form.get(), 3).value(0);
    QVERIFY(box);

    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("读取"), 3), Qt::LeftButton);
    // The TX box is filled within the click, so it is compared without waiting; it shows a bare
    // line feed where the wire carries CR LF.
    QCOMPARE(f.child<QPlainTextEdit>("mmo_TX")->toPlainText(), QStringLiteral("$GETP=3#\n"));
    QTRY_COMPARE(peer.received(), QByteArray("$GETP=3#\r\n"));
    peer.send("$3=57\r\n");
    QTRY_COMPARE(box->text(), QStringLiteral("57"));

    // The comma belongs to the value: after "$SETP=3," the text goes out as typed, giving
    // "$SETP=3,60,1#".
    box->setText(QStringLiteral("60,1"));
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("修改"), 3), Qt::LeftButton);
    QTRY_COMPARE(peer.received(), QByteArray("$GETP=3#\r\n$SETP=3,60,1#\r\n"));
    // An acknowledgement without "$" leaves the box alone; a "$" reply naming no address lands
    // in the last read's box.
    peer.sendPieces({"OK\r\n", "$OK=1\r\n"}, 200);
    QTRY_COMPARE(box->text(), QStringLiteral("1"));
    QVERIFY(f.messages().isEmpty());
}

// The last row shows that a trailing blank is refused and not trimmed away: "12 " does not go out
// as "12".
void TestWindowProtocol::writeValidation_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "参数不能为空";
    QTest::newRow("blank inside") << "1 2" << "参数中不可包含空格";
    QTest::newRow("blank at end") << "12 " << "参数中不可包含空格";
}

// A refused value must cause exactly one message, no traffic, and no loss of what was typed.
void TestWindowProtocol::writeValidation()
{
    QFETCH(QString, value);
    QFETCH(QString, message);
    PeerForm f;
    f.open();
    PeerProcess &peer = f.peer;
    QLineEdit *box = paramEdits(f.form.get(), 2).value(0);
    box->setText(value);
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("修改"), 2), Qt::LeftButton);
    QCOMPARE(f.messages(), QStringList(message));
    f.closeMessages();
    // Closing the message puts the focus back in the box at fault, with its text unchanged, so the
    // user can correct it at once.
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QCOMPARE(box->text(), value);
    QTest::qWait(300);  // longer than the send delay: nothing may go out
    QVERIFY(peer.sync());
    QCOMPARE(peer.received(), QByteArray());
}

// The [NOW] placeholder has to be filled in at each click, not once when the button is built. Two
// clicks more than a second apart must therefore send different lines.
void TestWindowProtocol::fixedCommandGetsTimeOfEachClick()
{
    PeerForm f;
    f.open();
    PeerProcess &peer = f.peer;
    QPushButton *button = f.button(QStringLiteral("同步时间"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(peer.received().endsWith("\r\n"));
    // Anchored at both ends, so the bytes received must be exactly one command. \D accepts
    // whichever separators the format uses; only the digit counts are fixed.
    const QRegularExpression line(QStringLiteral(R"(^\$TIME=\d{4}\D\d\d\D\d\d \d\d\D\d\d\D\d\d#\r\n$)"));
    QVERIFY2(line.match(QString::fromUtf8(peer.received())).hasMatch(), peer.received().constData());
    // The tooltip keeps the template with its placeholder, even after a click has sent the
    // filled-in time.
    QCOMPARE(button->toolTip(), QStringLiteral("$TIME=[NOW]#"));
    const QByteArray first = peer.received();
    // The time sent has a resolution of one second, so a shorter pause could give two equal lines
    // and fail the last check.
    QTest::qWait(1100);
    // Without this the second line would be appended to the first and the anchored pattern would
    // no longer match.
    peer.clearReceived();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(peer.received().endsWith("\r\n"));
    QVERIFY(line.match(QString::fromUtf8(peer.received())).hasMatch());
    QVERIFY(peer.received() != first);
}

// Replies are matched by the address they carry, not by the order of the reads or by which row was
// read last.
void TestWindowProtocol::repliesGoToTheRowsTheyName()
{
    // The category is switched on because the dropped reply is visible only in the log. The guard,
    // the capture and the form are destroyed in reverse order, so the form goes while messages are
    // still captured and the rules are reset last, also when a check returns early.
    QLoggingCategory::setFilterRules(QStringLiteral("serialdesk.command=true"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    MessageCapture capture;
    PeerForm f;
    f.open();
    PeerProcess &peer = f.peer;
    QLineEdit *first = paramEdits(f.form.get(), 1).value(0);
    QLineEdit *second = paramEdits(f.form.get(), 2).value(0);
    QVERIFY(first && second);

    // Two reads in quick succession, both answers in one chunk.
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("读取"), 1), Qt::LeftButton);
    // The second read makes row 2 the last one read before any answer is in. If "$1=10" were given
    // to the last read row, the first box would stay empty.
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("读取"), 2), Qt::LeftButton);
    QTRY_COMPARE(peer.received(), QByteArray("$GETP=1#\r\n$GETP=2#\r\n"));
    peer.send("$1=10\r\n$2=20\r\n");
    // Row 2 is answered last in the chunk, so once its box is filled the first box can be compared
    // without another wait.
    QTRY_COMPARE(second->text(), QStringLiteral("20"));
    QCOMPARE(first->text(), QStringLiteral("10"));

    // An address no row has changes nothing and says why.
    peer.send("$9=30\r\n");
    QTRY_VERIFY(MessageCapture::contains(QStringLiteral("serialdesk.command"),
                                         QStringLiteral("reply 30 dropped: no parameter row has address 9")));
    QCOMPARE(first->text(), QStringLiteral("10"));
    QCOMPARE(second->text(), QStringLiteral("20"));

    // The modify of the second row writes its own value back.
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("修改"), 2), Qt::LeftButton);
    QTRY_VERIFY(peer.received().endsWith("$SETP=2,20#\r\n"));
    QVERIFY(f.messages().isEmpty());
}

// Each frame holds the byte 0x24, which is "$" in ASCII, so a parser that only looks for that sign
// would take it for a reply. The last column is what the box of row 5 must show afterwards: "keep"
// if the frame was left out of the reply parse, "9" if a real reply came with it.
void TestWindowProtocol::modbusFramesNeverReachTheParameterBox_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("pollingOn");
    QTest::addColumn<QByteArray>("behind");  // sent in the same write, right after the frame
    QTest::addColumn<QString>("boxText");
    // Register bytes 24 00: "$" followed by NUL, no "=" and no CR LF.
    QTest::newRow("spoiled CRC") << QByteArray::fromHex("01030224000000") << true << QByteArray() << "keep";
    QTest::newRow("late, after auto-read was switched off") << QByteArray::fromHex("0103022400a344") << false
                                                            << QByteArray() << "keep";
    // Function 4 where the poll asked with function 3: the answer does not fit the request, and
    // must still not be taken for a parameter reply.
    QTest::newRow("input registers") << QByteArray::fromHex("01040224000000") << true << QByteArray() << "keep";
    // 0x83 is function 3 with its top bit set, the MODBUS mark of an exception; the "$" sits where
    // the exception code belongs.
    QTest::newRow("exception carrying a dollar") << QByteArray::fromHex("018324") << true << QByteArray() << "keep";
    // A device answering the poll and then the parameter read: both can arrive as one chunk.
    QTest::newRow("a reply right behind the answer") << QByteArray::fromHex("01030224000000") << true
                                                     << QByteArray("$5=9\r\n") << "9";
}

// Puts one frame on the line after a parameter read and a poll request have both gone out, then
// checks the box and that later replies still work.
void TestWindowProtocol::modbusFramesNeverReachTheParameterBox()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, pollingOn);
    QFETCH(QByteArray, behind);
    QFETCH(QString, boxText);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"), kModbusConfig);
    f.start();
    PeerProcess peer;
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    QVERIFY(f.connectTo(peer.slavePath()));
    // With hex display on, the RX box spells out the frame's bytes, which lets the case see when
    // the frame has come in.
    f.child<QRadioButton>("rbtn_Hex")->setChecked(true);

    // Makes row 5 the last one read. A "$" reply that names no address lands in the last read's
    // box, so this is where a misread frame would do its damage.
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("读取"), 5), Qt::LeftButton);
    QTRY_COMPARE(peer.received(), QByteArray("$GETP=5#\r\n"));
    QLineEdit *box = paramEdits(f.form.get(), 5).value(0);
    box->setText(QStringLiteral("keep"));
    auto *autoRead = f.child<QCheckBox>("chb_AutoRead");
    autoRead->setChecked(true);
    // "$GETP=5#" with CR LF is 10 bytes and a MODBUS read request is 8, so 18 bytes mean the first
    // poll is out. Only then is polling switched off for the late case.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() >= 18, 5000);
    autoRead->setChecked(pollingOn);

    peer.send(frame + behind);
    auto *rx = f.child<QPlainTextEdit>("mmo_RX");
    // The wait for the frame in the RX box comes first: the box already reads "keep", so the next
    // check alone would pass before anything had arrived.
    QTRY_VERIFY(rx->toPlainText().contains(QString::fromLatin1(frame.toHex(' ').toUpper())));
    QTRY_COMPARE(box->text(), boxText);
    // A reply after it still lands.
    peer.send("$5=7\r\n");
    QTRY_COMPARE(box->text(), QStringLiteral("7"));
}

// Character references are used because an XML parser turns literal line breaks in an attribute
// into spaces. In the first row the command's own CR stays and the line end is added after it:
// "AT", CR, then CR LF.
void TestWindowProtocol::fixedCommandKeepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("cmdStr");  // as written in config.xml
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("CR inside") << QByteArray("AT&#13;") << QByteArray("AT\r\r\n");
    QTest::newRow("CR LF inside") << QByteArray("A&#13;&#10;B") << QByteArray("A\r\nB\r\n");
    QTest::newRow("bare LF becomes CR LF") << QByteArray("A&#10;B") << QByteArray("A\r\nB\r\n");
    QTest::newRow("plain") << QByteArray("$VER#") << QByteArray("$VER#\r\n");
}

// Sends a configured command by its button, again by 发送, and once more after an edit. The first
// two must give the same bytes, although a text box cannot keep CR and LF apart.
void TestWindowProtocol::fixedCommandKeepsItsBytes()
{
    QFETCH(QByteArray, cmdStr);
    QFETCH(QByteArray, sent);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"),
                "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
                "<GROUP_DYNC/><GROUP_FIX><P caption=\"p\"><R caption=\"cmd\" hint=\"\" cmdStr=\"" + cmdStr
                    + "\"/></P></GROUP_FIX><GROUP_AUTO/></KAVREL>");
    f.start();
    PeerProcess peer;
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    QVERIFY(f.connectTo(peer.slavePath()));
    QPushButton *button = f.button(QStringLiteral("cmd"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(peer.received().endsWith("\r\n"));
    QVERIFY(peer.sync());
    QCOMPARE(peer.received(), sent);

    // Sent again by 发送 while the box still shows it; once edited, the box's text is what goes.
    peer.clearReceived();
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    QTRY_COMPARE(peer.received(), sent);
    auto *tx = f.child<QPlainTextEdit>("mmo_TX");
    // One added character is enough to make the box's text the source of what is sent, in place of
    // the configured bytes.
    tx->setPlainText(tx->toPlainText() + QLatin1Char('x'));
    peer.clearReceived();
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    // The added "x" is the last byte to go out, so its arrival means the whole text is in and can
    // be compared.
    QTRY_VERIFY(peer.received().endsWith("x"));
    // Every line feed of the box goes out as CR LF: "A\nB\nx" is sent as "A\r\nB\r\nx". A lone CR
    // from the configuration is not expected to survive the edit.
    QCOMPARE(peer.received(), tx->toPlainText().toUtf8().replace("\n", "\r\n"));
}

// A very long line is split into short blocks for display only. Sending and copying must put it
// together again without the added breaks, while a break typed by the user must be kept.
void TestWindowProtocol::longPastedLineIsSentAsPasted()
{
    PeerForm f;
    f.open();
    PeerProcess &peer = f.peer;
    // One line of digits with no break in it, as copied from a log, between two short lines.
    QString line;
    for (int i = 0; line.size() < 30000; ++i)
        line += QString::number(i % 10);
    // Two characters outside ASCII take three bytes each in UTF-8, so characters and bytes differ:
    // the whole paste is 6 + 30000 + 6 + 6 = 30018 bytes.
    line += QStringLiteral("温度");
    const QString pasted = QStringLiteral("head\r\n") + line + QStringLiteral("\r\ntail");
    QGuiApplication::clipboard()->setText(pasted);
    auto *tx = f.child<QPlainTextEdit>("mmo_TX");
    tx->setFocus();
    // Pasted by key, not set with setPlainText, so the text takes the same way into the box as a
    // user's paste.
    QTest::keySequence(tx, QKeySequence::Paste);

    // Shown as short lines, each laid out on its own.
    int longest = 0;
    for (QTextBlock b = tx->document()->begin(); b.isValid(); b = b.next())
        longest = std::max(longest, b.length());
    // QTextBlock::length() counts the block's separator too, so the limit of 1002 allows 1001
    // characters of text.
    QVERIFY2(longest <= 1002, qPrintable(QString::number(longest)));

    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    const QByteArray expected = pasted.toUtf8();
    // Waits on the size first, as the bytes arrive bit by bit; the contents are compared once the
    // count is right.
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), expected.size(), 10000);
    QCOMPARE(peer.received(), expected);

    // Copied back out, it is the line as pasted.
    tx->selectAll();
    tx->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString(pasted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // A line break typed inside the long line is the only change on the wire.
    QTextCursor cursor(tx->document());
    // "head" and its line break take 5 positions in the document, then come 500 digits. The point
    // has to lie ahead of the first display break, as such a break would take up a position of its
    // own.
    cursor.setPosition(5 + 500);
    tx->setTextCursor(cursor);
    QTest::keyClick(tx, Qt::Key_Return);
    peer.clearReceived();
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    QByteArray edited = expected;
    // The same point on the wire is one byte further on, because the break after "head" is sent as
    // CR LF: 6 + 500.
    edited.insert(6 + 500, "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), edited.size(), 10000);
    QCOMPARE(peer.received(), edited);
}

// Losing the device brings up exactly one message, and its text has to be Chinese throughout, with
// no system error text in Latin letters.
void TestWindowProtocol::lostDeviceIsToldInChinese()
{
    PeerForm f;
    f.open();
    const QString port = f.peer.slavePath();
    QVERIFY(f.peer.hangUp());
    QTRY_COMPARE_WITH_TIMEOUT(f.messages().size(), 1, 5000);
    QString text = f.messages()[0];
    QVERIFY2(text.contains(QStringLiteral("读取失败")), qPrintable(text));
    // The port's path is the one part that may hold Latin letters, so it is taken out before the
    // search.
    text.remove(port);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QVERIFY2(!text.contains(latin), qPrintable(text));
}

// Both directions are run, since a lookup by address that stops at its first match would pass for
// the earlier row and fail only for the later one.
void TestWindowProtocol::sharedAddressRowsUseTheirOwnBox_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("earlier row") << 1;
    QTest::newRow("later row") << 2;
}

// Two rows share address 24, yet a button must work with the box in its own row, both for showing
// the reply and for taking the value to write.
void TestWindowProtocol::sharedAddressRowsUseTheirOwnBox()
{
    QFETCH(int, page);
    PeerForm f;
    f.open();
    PeerProcess &peer = f.peer;
    // Address 24 stands on the second page and again on the third.
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    const RowWidgets row = paramRowWidgets(*f.form, 24, page).value(0);
    QLineEdit *own = row.edit;
    // The two pages are 1 and 2, so 3 - page is the other one: 3 - 1 = 2 and 3 - 2 = 1.
    QLineEdit *other = paramRowWidgets(*f.form, 24, 3 - page).value(0).edit;
    QPushButton *read = row.read;
    QPushButton *modify = row.modify;
    QVERIFY(own && other && read && modify);
    // The row's page has to be the one shown, as the simulated clicks are meant for visible
    // buttons.
    dync->setCurrentIndex(page);

    QTest::mouseClick(read, Qt::LeftButton);
    QTRY_COMPARE(peer.received(), QByteArray("$GETP=24#\r\n"));
    peer.send("$24=-15\r\n");
    QTRY_COMPARE(own->text(), QStringLiteral("-15"));
    QCOMPARE(other->text(), QString());

    own->setText(QStringLiteral("77"));
    // Different values in the two boxes show which one the modify took: 77 must go out, not 5.
    other->setText(QStringLiteral("5"));
    QTest::mouseClick(modify, Qt::LeftButton);
    QTRY_COMPARE(peer.received(), QByteArray("$GETP=24#\r\n$SETP=24,77#\r\n"));
    QVERIFY(f.messages().isEmpty());
}

// The window and the device process both read the example config, so the addresses agree without
// being listed here.
void TestWindowProtocol::roundTripWithVirtualDevice()
{
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    QProcess device;
    device.start(qEnvironmentVariable("SERIALDESK_BIN") + QStringLiteral("/serialdesk-device"),
                 {QStringLiteral("--config"), QStringLiteral(SERIALDESK_EXAMPLES "/config.xml")});
    QVERIFY(device.waitForReadyRead(10000));
    // The device's first line of output is the path of the port to connect to.
    const QString path = QString::fromLocal8Bit(device.readLine().trimmed());
    QVERIFY(f.connectTo(path));

    QLineEdit *box = paramEdits(f.form.get(), 20).value(0);
    box->setText(QStringLiteral("355"));
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("修改"), 20), Qt::LeftButton);
    // Waits for the acknowledgement so the write is done before the read; clearing the box next
    // means that "355" can come only from the device.
    QTRY_VERIFY(f.child<QPlainTextEdit>("mmo_RX")->toPlainText().contains(QStringLiteral("OK")));
    box->clear();
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("读取"), 20), Qt::LeftButton);
    QTRY_COMPARE(box->text(), QStringLiteral("355"));

    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    auto *power = f.form->findChild<QLabel *>(QStringLiteral("V3"));
    QTRY_VERIFY_WITH_TIMEOUT(power->text() != QStringLiteral("0.00"), 5000);
    bool ok = false;
    power->text().toDouble(&ok);
    // An error text would differ from "0.00" as well, so the label must also parse as a number.
    QVERIFY2(ok, qPrintable(power->text()));
    device.terminate();
    QVERIFY(device.waitForFinished(5000));
}

// Checks scaling, a bad row, register data that looks like a reply, and the stop of polling
// against an independent MODBUS implementation.
void TestWindowProtocol::autoReadAgainstLibmodbus()
{
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
    // Registers 10 and 11 hold "$=" and CR LF: a "$" reply parse would empty the parameter box.
    QVector<quint16> registers(200);
    // Register 0 holds 77 so that a poll of the lower-case page would show: its label must still
    // read "0.00" at the end.
    for (const auto &[reg, value] : std::initializer_list<std::pair<int, int>>{{0, 77}, {10, 0x243D}, {11, 0x0D0A}, {100, 0x04D2}, {101, 0x0FA0}, {102, 5}})
        registers[reg] = quint16(value);
    SlaveForm f;
    const QString error = f.open(kModbusConfig, registers);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ModbusSlave &slave = f.slave;

    // This read makes row 5 the target of any "$" reply without an address, which is how registers
    // 10 and 11 would be taken if they reached the reply parse.
    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("读取"), 5), Qt::LeftButton);
    QLineEdit *box = paramEdits(f.form.get(), 5).value(0);
    box->setText(QStringLiteral("keep"));

    // Value labels are named "V" plus the register address of their row.
    auto label = [&](const char *name) { return f.form->findChild<QLabel *>(QLatin1String(name)); };
    QCOMPARE(label("V100")->text(), QStringLiteral("0.00"));
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    // 0x04D2 is 1234, times 0.1 gives 123.4. The next row holds 0x0FA0, 4000, and its constant of
    // -4000 brings it to 0.
    QTRY_COMPARE_WITH_TIMEOUT(label("V100")->text(), QStringLiteral("123.4"), 3000);
    QCOMPARE(label("V101")->text(), QStringLiteral("0"));
    QCOMPARE(label("V102")->text(), QStringLiteral("错误"));
    QTRY_COMPARE_WITH_TIMEOUT(label("V10")->text(), QString::number(0x243D), 6000);
    QCOMPARE(label("V11")->text(), QString::number(0x0D0A));
    QCOMPARE(box->text(), QStringLiteral("keep"));

    // Another full round: the bad row has said so once, the lower-case page was never polled.
    const int answered = slave.answered();
    // Two more answers make a full round, because only two of the three pages are polled.
    QTRY_VERIFY_WITH_TIMEOUT(slave.answered() >= answered + 2, 5000);
    const QStringList texts = f.messages();
    // The bad row has been read again by now, so a single message shows that it is reported once
    // and not on every poll.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(QStringLiteral("bad")) && texts[0].contains(QStringLiteral("abc")), qPrintable(texts[0]));
    QCOMPARE(label("V0")->text(), QStringLiteral("0.00"));

    // Unchecked: no more requests.
    f.child<QCheckBox>("chb_AutoRead")->setChecked(false);
    // Lets an answer still on its way come in before the count is taken; the longer wait after it
    // spans two poll ticks of a second each.
    QTest::qWait(300);
    const int stopped = slave.answered();
    QTest::qWait(2200);
    QCOMPARE(slave.answered(), stopped);
}

void TestWindowProtocol::logsWhyAResponseWasRefused_data()
{
    QTest::addColumn<QString>("rules");
    QTest::newRow("categories on") << QStringLiteral("serialdesk.*=true");
    QTest::newRow("off by default") << QString();
}

// One refused answer and one good reply are run with logging on and off. With it on, the log must
// hold the request, the reason for the refusal, the row and the port settings; with it off,
// nothing.
void TestWindowProtocol::logsWhyAResponseWasRefused()
{
    QFETCH(QString, rules);
    // Set before the window connects, since the line about the opened port is logged at that
    // moment.
    QLoggingCategory::setFilterRules(rules);
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    MessageCapture capture;

    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"), kModbusConfig);
    f.start();
    PeerProcess peer;
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    QVERIFY(f.connectTo(peer.slavePath()));
    f.child<QRadioButton>("rbtn_Hex")->setChecked(true);
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);

    // The first page asks device 1 for registers 100..102; the answer's CRC is one off.
    QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() >= 8, 5000);
    // Device 1, function 3, start 0x0064 = 100, count 3, then two CRC bytes: the first page of the
    // config as a request.
    QCOMPARE(peer.received().left(8).toHex(' '), QByteArray("01 03 00 64 00 03 44 14"));
    // Six data bytes for three registers: 1234, 4000 and 5. Apart from the last CRC byte, D7 for
    // D6, the answer is well formed, so if it were accepted V100 would show 123.4.
    peer.send(QByteArray::fromHex("010306" "04D20FA00005" "5BD7"));
    auto *rx = f.child<QPlainTextEdit>("mmo_RX");
    QTRY_VERIFY(rx->toPlainText().contains(QStringLiteral("5B D7")));
    QCOMPARE(f.form->findChild<QLabel *>(QStringLiteral("V100"))->text(), QStringLiteral("0.00"));

    QTest::mouseClick(rowButton(f.form.get(), QStringLiteral("读取"), 5), Qt::LeftButton);
    QTRY_VERIFY(peer.received().contains("$GETP=5#\r\n"));
    peer.send("$5=7\r\n");
    QTRY_COMPARE(paramEdits(f.form.get(), 5).value(0)->text(), QStringLiteral("7"));

    const QString all = capture.lines().join(QLatin1Char('\n'));
    if (rules.isEmpty()) {
        // The capture takes messages of every category, so with the default rules even an
        // unrelated Qt warning fails this check.
        QVERIFY2(capture.lines().isEmpty(), qPrintable(all));
        return;
    }
    QVERIFY2(capture.contains(QStringLiteral("serialdesk.modbus"), QStringLiteral("01 03 00 64 00 03 44 14")),
             qPrintable(all));
    QVERIFY2(capture.contains(QStringLiteral("serialdesk.modbus"),
                              QStringLiteral("refused: CRC 0x5BD7, computed 0x5BD6")),
             qPrintable(all));
    QVERIFY2(capture.contains(QStringLiteral("serialdesk.command"), QStringLiteral("row addr 5 param5")),
             qPrintable(all));
    QVERIFY2(capture.contains(QStringLiteral("serialdesk.serial"), QStringLiteral("opened ") + peer.slavePath()
                                                                       + QStringLiteral(" 9600 baud 8N1")),
             qPrintable(all));
}

// A silent device greys its values but keeps them readable, and the next good answer restores the
// colour. A page that never had an answer has no old values to mark.
void TestWindowProtocol::valuesGreyWhileTheDeviceIsSilent()
{
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
    QVector<quint16> registers(102);
    registers[100] = 0x04D2;
    registers[101] = 0x0FA0;
    SlaveForm f;
    const QString error = f.open(kTwoDevicesConfig, registers);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ModbusSlave &slave = f.slave;

    auto label = [&](const char *name) { return f.form->findChild<QLabel *>(QLatin1String(name)); };
    const QColor built = textColor(label("V100"));
    // If the labels were grey from the start, the later colour checks would prove nothing.
    QVERIFY(built != VclLook::clGray);
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(label("V100")->text(), QStringLiteral("123.4"), 5000);
    QCOMPARE(textColor(label("V100")), built);

    // Pages take turns each second: three missed requests of the live page take about six.
    slave.setAnswering(false);
    // Only the colour changes: the last values, 123.4 and 0, stay on show, as the next checks
    // confirm. The limit is twice the expected six seconds.
    QTRY_COMPARE_WITH_TIMEOUT(textColor(label("V100")), VclLook::clGray, 12000);
    QCOMPARE(textColor(label("V101")), VclLook::clGray);
    QCOMPARE(label("V100")->text(), QStringLiteral("123.4"));
    QCOMPARE(label("V101")->text(), QStringLiteral("0"));
    // Device 9 has missed as many requests, but never said anything to grey.
    QCOMPARE(textColor(label("V0")), built);
    QCOMPARE(label("V0")->text(), QStringLiteral("0.00"));

    // 0x04D3 is 1235 and shows as 123.5, a text that was not there before, so seeing it proves a
    // fresh answer and not the old value.
    slave.setRegister(100, 0x04D3);
    slave.setAnswering(true);
    QTRY_COMPARE_WITH_TIMEOUT(label("V100")->text(), QStringLiteral("123.5"), 5000);
    QCOMPARE(textColor(label("V100")), built);
    QCOMPARE(textColor(label("V101")), built);
    QCOMPARE(textColor(label("V0")), built);
    // Neither the silent spell nor the device that never answers may open a message box; the grey
    // text is the only sign checked for.
    QVERIFY(f.messages().isEmpty());
}

QTEST_MAIN(TestWindowProtocol)
#include "test_window_protocol.moc"

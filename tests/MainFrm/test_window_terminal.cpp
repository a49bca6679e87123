// The window on a real pseudo-terminal with a peer process: connecting, sending and what the
// receive area shows.
#include "FormFixture.h"

#include "LampWidget.h"
#include "PeerProcess.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// The names cross over because the caption offers the opposite action: an open port shows the
// disconnect text.
const QString kConnected = WindowCaptions::kDisconnect;
const QString kClosed = WindowCaptions::kConnect;

// The window connected to a peer, with short ways to its receive and send areas and to the display
// options.
struct Line : PeerForm
{
    QPlainTextEdit *rx() const { return child<QPlainTextEdit>("mmo_RX"); }
    QPlainTextEdit *tx() const { return child<QPlainTextEdit>("mmo_TX"); }
    // The tests call this after open() and before the peer sends, so that all the text they check
    // is shown under the same options.
    void setDisplay(bool stamps, bool hex, bool autoClear)
    {
        child<QCheckBox>("chk_showDT")->setChecked(stamps);
        // Radio buttons in one group are switched by checking the wanted one, which unchecks the
        // other; unchecking one would not pick its neighbour.
        child<QRadioButton>(hex ? "rbtn_Hex" : "rbtn_Ascii")->setChecked(true);
        child<QCheckBox>("chk_autoClearRxmmo")->setChecked(autoClear);
    }
};

} // namespace

// display() and openFailureKeepsClosed() run once for each row of their _data slot; the other
// tests run once.
class TestWindowTerminal : public QObject
{
    Q_OBJECT
private slots:
    void connectSetsLineAndLamp();
    void openFailureKeepsClosed_data();
    void openFailureKeepsClosed();
    void heldPortIsReported();
    void display_data();
    void display();
    void autoClear();
    void clearButton();
    void undoKeepsReceivedText();
    void sendGoesOutAsTyped();
    void nestedSendsKeepOrder();
    void lampsFlashAndSettle();
    void peerGoneWaitsUntilClicked();
};

void TestWindowTerminal::connectSetsLineAndLamp()
{
    Line f;
    f.open();
    QCOMPARE(f.child<LampWidget>("shp_led")->color(), QColor(255, 0, 0));
    // Changed while the port is open: the peer must still see 9600 baud, and 115200 only after the
    // port has been closed and connected again.
    f.child<QComboBox>("cbb_Baud")->setEditText(QStringLiteral("115200"));
    // The box only counts on the next connect.
    LineSettings settings;
    QVERIFY(f.peer.lineSettings(&settings));
    QCOMPARE(settings.baud, 9600);
    QVERIFY(!settings.twoStopBits && !settings.rtsCts && !settings.xonXoff);

    QTest::mouseClick(f.child<QPushButton>("btn_Connect"), Qt::LeftButton);
    QCOMPARE(f.child<QPushButton>("btn_Connect")->text(), kClosed);
    QCOMPARE(f.child<LampWidget>("shp_led")->color(), QColor(0, 0, 0));
    QVERIFY(f.connectTo(f.peer.slavePath()));
    QVERIFY(f.peer.lineSettings(&settings));
    QCOMPARE(settings.baud, 115200);
    QVERIFY(f.messages().isEmpty());
}

void TestWindowTerminal::openFailureKeepsClosed_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("expected");
    // The full text is expected here, with its line break in the order \n\r; the other rows give
    // just the part that tells their error apart.
    QTest::newRow("missing device") << "/dev/serialdesk-no-such-tty" << "9600"
                                    << "/dev/serialdesk-no-such-tty打开错误\n\r请确认存在此端口或未被其它程序占用\n";
    // /dev/null exists, so a missing device cannot be what these rows report. The blank is not
    // trimmed: "9600 " is refused and quoted with it.
    QTest::newRow("baud with trailing blank") << "/dev/null" << "9600 " << "“9600 ”";
    QTest::newRow("baud not a number") << "/dev/null" << "fast" << "“fast”";
    // 0 and -9600 are whole numbers, so they get the message about a positive value, not the one
    // that quotes the input.
    QTest::newRow("baud 0") << "/dev/null" << "0" << "波特率必须是正整数";
    QTest::newRow("baud negative") << "/dev/null" << "-9600" << "波特率必须是正整数";
}

void TestWindowTerminal::openFailureKeepsClosed()
{
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, expected);
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    // Set before connectTo(), because the box is read when connecting.
    f.child<QComboBox>("cbb_Baud")->setEditText(baud);
    QVERIFY(!f.connectTo(port));
    const QStringList texts = f.messages();
    // Also guards texts[0] below: with no message the test ends here instead of indexing an empty
    // list.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(expected), qPrintable(texts[0]));
    QCOMPARE(f.child<QPushButton>("btn_Connect")->text(), kClosed);
    QCOMPARE(f.child<LampWidget>("shp_led")->color(), QColor(0, 0, 0));
}

void TestWindowTerminal::heldPortIsReported()
{
    PeerProcess peer;
    QVERIFY2(peer.start(), qPrintable(peer.errorString()));
    PortHolder holder;
    // The port is taken before the window tries it, so the first connect must fail although the
    // device exists.
    QVERIFY(holder.hold(peer.slavePath()));

    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    QVERIFY(!f.connectTo(peer.slavePath()));
    // value(0) gives an empty string when there is no message, so the check fails instead of
    // reading past the end.
    QVERIFY(f.messages().value(0).startsWith(peer.slavePath() + QStringLiteral("打开错误")));
    f.closeMessages();

    QVERIFY(holder.release());
    QVERIFY(f.connectTo(peer.slavePath()));
}

// The expected texts are regular expressions. Apart from the time they hold no special characters,
// so they match themselves.
void TestWindowTerminal::display_data()
{
    QTest::addColumn<bool>("stamps");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QString>("expected");  // \d\d:\d\d:\d\d stands for the time, "T"
    // The dots match any separator between hours, minutes and seconds. A stamped chunk starts with
    // a line break, then the time and a tab.
    const QString t = QStringLiteral("\\d\\d.\\d\\d.\\d\\d");
    QTest::newRow("text, stamped") << true << false << QByteArrayList{"OK\r\n"} << "\n" + t + "\tOK\n";
    // Each chunk gets its own stamp, so "A" and "B" stand on two lines though neither was sent
    // with a line end.
    QTest::newRow("text, two chunks stamped") << true << false << QByteArrayList{"A", "B"}
                                              << "\n" + t + "\tA\n" + t + "\tB";
    // Without stamps a chunk's border leaves no trace: "AB" and "CD" join up, and only the CR LF
    // that was sent breaks the line, as one break.
    QTest::newRow("text, unstamped chunks run on") << false << false << QByteArrayList{"AB", "CD\r\n", "E"}
                                                   << QStringLiteral("ABCD\nE");
    // Every byte becomes two upper-case digits and a blank, the last one too, so chunks follow
    // each other without a separator of their own.
    QTest::newRow("hex, unstamped") << false << true << QByteArrayList{"\x01\x03", "\x0a"}
                                    << QStringLiteral("01 03 0A ");
    // The length is given because the data starts with a NUL, at which a plain literal would end
    // and leave the array empty.
    QTest::newRow("hex, stamped") << true << true << QByteArrayList{QByteArray("\x00\xff", 2)}
                                  << "\n" + t + "\t00 FF ";
    QTest::newRow("text, NUL shows and the rest too") << false << false
                                                      << QByteArrayList{QByteArray("A\0B", 3)}
                                                      << QStringLiteral("A\u2400B");
    // A pause ends the chunk and its characters: the rest of 温 200 ms later is not part of it.
    QTest::newRow("text, UTF-8 character cut by a pause") << false << false
                                                          << QByteArrayList{"\xe6\xb8", "\xa9\xe5\xba\xa6"}
                                                          << QStringLiteral("\uFFFD\uFFFD\uFFFD度");
}

void TestWindowTerminal::display()
{
    QFETCH(bool, stamps);
    QFETCH(bool, hex);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QString, expected);
    Line f;
    f.open();
    f.setDisplay(stamps, hex, true);
    // 200 ms apart: one chunk each.
    f.peer.sendPieces(chunks, 200);
    // Anchored at both ends, so extra or repeated text fails too, and text that is still missing a
    // chunk does not match early.
    const QRegularExpression re(QRegularExpression::anchoredPattern(expected));
    QTRY_VERIFY2_WITH_TIMEOUT(re.match(f.rx()->toPlainText()).hasMatch(), qPrintable(f.rx()->toPlainText()), 5000);
}

void TestWindowTerminal::autoClear()
{
    // Each pass builds a new window and peer, so no text or option carries over from the first to
    // the second.
    for (bool on : {true, false}) {
        Line f;
        f.open();
        f.setDisplay(false, false, on);
        const QByteArray big(1001, 'x');
        // With clearing on, only "tail" may remain of the two chunks; with it off, all 1005
        // characters must be there.
        f.peer.sendPieces({big, "tail"}, 200);
        if (on) {
            QTRY_COMPARE_WITH_TIMEOUT(f.rx()->toPlainText(), QStringLiteral("tail"), 5000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(f.rx()->toPlainText(), QString::fromLatin1(big + "tail"), 5000);
        }
    }
}

void TestWindowTerminal::clearButton()
{
    Line f;
    f.open();
    f.setDisplay(false, false, true);
    f.peer.send("abc");
    QTRY_COMPARE(f.rx()->toPlainText(), QStringLiteral("abc"));
    QTest::mouseClick(f.child<QPushButton>("btn_ClearRxmmo"), Qt::LeftButton);
    QCOMPARE(f.rx()->toPlainText(), QString());
    // Shows that receiving goes on after a clear and that "abc" does not come back with the next
    // chunk.
    f.peer.send("d");
    QTRY_COMPARE(f.rx()->toPlainText(), QStringLiteral("d"));
}

void TestWindowTerminal::undoKeepsReceivedText()
{
    Line f;
    f.open();
    f.setDisplay(false, false, true);
    f.peer.send("hello world");
    QTRY_COMPARE(f.rx()->toPlainText(), QStringLiteral("hello world"));
    f.rx()->setFocus();
    // Undo is sent to the receive area itself, where it must not take away what the port
    // delivered.
    QTest::keyClick(f.rx(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.rx()->toPlainText(), QStringLiteral("hello world"));

    // What the user types is theirs to undo.
    f.tx()->setFocus();
    // Typed key by key because setPlainText() resets the undo history and would leave nothing to
    // undo.
    QTest::keyClicks(f.tx(), QStringLiteral("AT"));
    QTest::keyClick(f.tx(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.tx()->toPlainText(), QString());
}

void TestWindowTerminal::sendGoesOutAsTyped()
{
    Line f;
    f.open();
    f.tx()->setPlainText(QStringLiteral("AT+温度\nline2"));
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    // The area's line break goes out as CR LF and the text as UTF-8: 3 bytes for "AT+", 6 for 温度,
    // 2 for the break and 5 for "line2", 16 in all.
    const QByteArray expected = QStringLiteral("AT+温度\r\nline2").toUtf8();
    // The window's send waits on its own event loop, so wait by spinning it.
    QTRY_VERIFY(f.peer.received().size() >= expected.size());
    QCOMPARE(f.peer.received(), expected);

    // Nothing goes out for an empty area or a closed port, and nothing breaks.
    f.tx()->clear();
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    QTest::mouseClick(f.child<QPushButton>("btn_Connect"), Qt::LeftButton);
    f.tx()->setPlainText(QStringLiteral("lost"));
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    // A send with the port closed must still give the button back.
    QTRY_VERIFY(f.child<QPushButton>("btn_Send")->isEnabled());
    // The next check is that nothing more arrived, so the peer is synced first; a late "lost"
    // would otherwise be missed.
    QVERIFY(f.peer.sync());
    QCOMPARE(f.peer.received(), expected);
    QVERIFY(f.messages().isEmpty());
}

void TestWindowTerminal::nestedSendsKeepOrder()
{
    Line f;
    f.open();
    auto *send = f.child<QPushButton>("btn_Send");
    f.tx()->setPlainText(QStringLiteral("first"));
    QTest::mouseClick(send, Qt::LeftButton);
    // The button is off while a send is under way, so the second command has to come from another
    // button.
    QVERIFY(!send->isEnabled());
    // A row button pressed during the send's wait puts its own command in the area.
    QPushButton *read = f.rowButton(QStringLiteral("读取"), 1);
    QVERIFY(read);
    QTest::mouseClick(read, Qt::LeftButton);
    // The row's command must wait for "first" to go out whole, then follow once: 5 bytes and 10
    // bytes, with nothing mixed in or doubled.
    const QByteArray expected = "first$GETP=1#\r\n";
    QTRY_VERIFY(f.peer.received().size() >= expected.size());
    QVERIFY(f.peer.sync());
    QCOMPARE(f.peer.received(), expected);
    QTRY_VERIFY(send->isEnabled());
}

void TestWindowTerminal::lampsFlashAndSettle()
{
    Line f;
    f.open();
    auto *rxLamp = f.child<LampWidget>("shp_RX");
    auto *txLamp = f.child<LampWidget>("shp_TX");
    const QColor olive(128, 128, 0);
    f.peer.send("x");
    // The lit colour is waited for first, since olive alone would not show that the lamp had
    // flashed at all.
    QTRY_COMPARE(rxLamp->color(), QColor(255, 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(rxLamp->color(), olive, 2000);
    f.tx()->setPlainText(QStringLiteral("y"));
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    // The send lamp lights blue where the receive lamp lights red, and both settle to olive.
    QTRY_COMPARE(txLamp->color(), QColor(0, 0, 255));
    QTRY_COMPARE_WITH_TIMEOUT(txLamp->color(), olive, 2000);
}

void TestWindowTerminal::peerGoneWaitsUntilClicked()
{
    Line f;
    f.open();
    // Kept from before the loss, because the message has to name this path and not the "COM9"
    // typed over it.
    const QString opened = f.peer.slavePath();
    // Edited while open: the message must still name the port that was lost.
    f.child<QComboBox>("cbb_Port")->setEditText(QStringLiteral("COM9"));
    QVERIFY(f.peer.hangUp());
    QTRY_COMPARE_WITH_TIMEOUT(f.child<LampWidget>("shp_led")->color(), QColor(255, 255, 0), 5000);
    QCOMPARE(f.child<QPushButton>("btn_Connect")->text(), kConnected);
    QTRY_COMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages()[0].contains(QStringLiteral("已断开")), qPrintable(f.messages()[0]));
    QVERIFY2(f.messages()[0].contains(opened), qPrintable(f.messages()[0]));
    // The box is closed before the click, so the button is pressed with no message left open.
    f.closeMessages();
    QTest::mouseClick(f.child<QPushButton>("btn_Connect"), Qt::LeftButton);
    QCOMPARE(f.child<QPushButton>("btn_Connect")->text(), kClosed);
    QCOMPARE(f.child<LampWidget>("shp_led")->color(), QColor(0, 0, 0));

    QVERIFY(f.peer.renew());
    // The path is asked for again, as the renewed pty may have another name than the one in
    // opened.
    QVERIFY(f.connectTo(f.peer.slavePath()));
    f.setDisplay(false, false, true);
    f.peer.send("back");
    // Only the end is compared, so text already in the area does not matter.
    QTRY_VERIFY(f.rx()->toPlainText().endsWith(QStringLiteral("back")));
}

// QTEST_MAIN supplies main() with the application object that widgets need; the .moc include below
// is there because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestWindowTerminal)
#include "test_window_terminal.moc"

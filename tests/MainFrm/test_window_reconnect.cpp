// The device goes away and comes back at the same path: the window waits with a yellow lamp,
// says so once, and picks the port up again, or stops waiting at one click.
#include "FormFixture.h"

#include "LampWidget.h"
#include "PeerProcess.h"
#include "SerialComm.h"
#include "VclLook.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>

namespace {

// The button's caption names what the next click does, so "断开端口" stands for an open port and also
// for one the window is waiting for.
const QString kConnected = QStringLiteral("断开端口");
const QString kClosed = QStringLiteral("连接端口");

// With SERIALDESK_BIN unset this gives "/serialdesk-device"; the first sign of that is
// waitForReadyRead() failing in the test that starts the program.
QString devicePath()
{
    return qEnvironmentVariable("SERIALDESK_BIN") + QStringLiteral("/serialdesk-device");
}

// The example window, connected through a symlink that follows the peer's pty when it renews,
// as a USB adapter's name follows the adapter.
struct LinkForm : PeerForm
{
    QString link;

    // Hides PeerForm::open() so that the window gets the link's name. link is empty until this has
    // run, and unplug() and later reconnects use it.
    void open()
    {
        link = dir.filePath(QStringLiteral("port"));
        PeerForm::open(link);
    }
    // The adapter is pulled: its pty closes and its name goes, as /dev/ttyUSB0 does.
    void unplug()
    {
        // QVERIFY leaves by a plain return, so these helpers must be void, and a failure ends the
        // helper, not the test that called it.
        QVERIFY(peer.hangUp());
        // exists() follows symlinks, so a link that is left dangling counts as gone too.
        QVERIFY(!QFileInfo::exists(link));
    }
    QColor lamp() const { return child<LampWidget>("shp_led")->color(); }
    QString caption() const { return child<QPushButton>("btn_Connect")->text(); }
    void click() { QTest::mouseClick(child<QPushButton>("btn_Connect"), Qt::LeftButton); }
    // Waiting, told once.
    void expectWaiting()
    {
        // The loss is noticed through the event loop, so the lamp is polled for; once it is yellow
        // the caption must already be right.
        QTRY_COMPARE_WITH_TIMEOUT(lamp(), VclLook::clYellow, 5000);
        QCOMPARE(caption(), kConnected);
        // Exactly one box: a test that has shown a message before must close it first, or the old
        // box would count here.
        QTRY_COMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].contains(QStringLiteral("已断开"))
                     && messages()[0].contains(QStringLiteral("自动重新连接")),
                 qPrintable(messages()[0]));
    }
    // Long enough for several attempts to reopen.
    static void severalRetries() { QTest::qWait(4 * SerialComm::kRetryMs); }
};


} // namespace

// Each slot runs as a test of its own, except the _data one, which supplies the rows for the slot
// it is named after.
class TestWindowReconnect : public QObject
{
    Q_OBJECT
private slots:
    void returnResumesWithNothingFromBefore();
    void clickStopsWaiting();
    void flappingPortKeepsOneMessage();
    void busyPortKeepsWaiting_data();
    void busyPortKeepsWaiting();
    void deviceRestartResumesPolling();
};

void TestWindowReconnect::returnResumesWithNothingFromBefore()
{
    LinkForm f;
    f.open();
    auto *tx = f.child<QPlainTextEdit>("mmo_TX");
    auto *send = f.child<QPushButton>("btn_Send");

    // Output the device never read waits in the port, and a send is still due when it goes.
    QVERIFY(f.peer.setMuted(true));
    // 307200 characters are far more than a pty buffers, so with the peer not reading most of them
    // stay on the window's side.
    tx->setPlainText(QString(300 * 1024, QLatin1Char('x')));
    QTest::mouseClick(send, Qt::LeftButton);
    // A disabled button ignores clicks, so the second send has to wait for the first to give the
    // button back.
    QTRY_VERIFY(send->isEnabled());
    tx->setPlainText(QStringLiteral("late"));
    QTest::mouseClick(send, Qt::LeftButton);
    f.unplug();
    f.expectWaiting();
    QVERIFY(send->isEnabled());
    // Polling is switched on while there is no port: it must neither raise a message nor change
    // the lamp, and must start once the port is back.
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    LinkForm::severalRetries();
    QCOMPARE(f.lamp(), VclLook::clYellow);
    QCOMPARE(f.messages().size(), 1);

    // Emptied before the port returns, so whatever is in received() from here on was written to
    // the new pty.
    f.peer.clearReceived();
    QVERIFY(f.peer.renew());
    QVERIFY(f.peer.setMuted(false));
    QTRY_COMPARE_WITH_TIMEOUT(f.lamp(), VclLook::clRed, 5000);
    QCOMPARE(f.caption(), kConnected);
    // Polling goes on by itself: a page's request for device 1 (holding or input registers).
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.received().size() >= 8, 5000);
    // A Modbus RTU read request is 8 bytes: address, function, start, count and CRC. A leftover
    // 'x' or "late" sent ahead of it would fail on this first byte.
    QCOMPARE(f.peer.received().at(0), '\x01');
    QVERIFY2(f.peer.received().at(1) == '\x03' || f.peer.received().at(1) == '\x04',
             f.peer.received().left(8).toHex(' ').constData());
    // Polling stops first, as a request sent after "again" would keep endsWith() from matching.
    f.child<QCheckBox>("chb_AutoRead")->setChecked(false);
    tx->setPlainText(QStringLiteral("again"));
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_VERIFY(f.peer.received().endsWith("again"));
    QVERIFY(f.peer.sync());
    QVERIFY2(!f.peer.received().contains('x') && !f.peer.received().contains("late"),
             f.peer.received().left(64).toHex(' ').constData());
    QCOMPARE(f.messages().size(), 1);
}

void TestWindowReconnect::clickStopsWaiting()
{
    LinkForm f;
    f.open();
    f.unplug();
    f.expectWaiting();
    f.click();
    QCOMPARE(f.caption(), kClosed);
    QCOMPARE(f.lamp(), VclLook::clBlack);

    QVERIFY(f.peer.renew());
    f.peer.send("unheard");
    // A look right after the click would pass even with a retry still due, so several retry
    // intervals go by with the event loop running.
    LinkForm::severalRetries();
    QCOMPARE(f.caption(), kClosed);
    QCOMPARE(f.lamp(), VclLook::clBlack);
    QCOMPARE(f.child<QPlainTextEdit>("mmo_RX")->toPlainText(), QString());
    QCOMPARE(f.messages().size(), 1);

    QVERIFY(f.connectTo(f.link));
    QCOMPARE(f.lamp(), VclLook::clRed);
}

void TestWindowReconnect::flappingPortKeepsOneMessage()
{
    LinkForm f;
    f.open();
    // Lost and back three times while the first message is up: still that one box.
    for (int i = 0; i < 3; ++i) {
        f.unplug();
        // Yellow has to be seen before the port is renewed; otherwise the lamp still red from
        // before would satisfy the check for red.
        QTRY_COMPARE_WITH_TIMEOUT(f.lamp(), VclLook::clYellow, 5000);
        QVERIFY(f.peer.renew());
        QTRY_COMPARE_WITH_TIMEOUT(f.lamp(), VclLook::clRed, 5000);
    }
    QCOMPARE(f.messages().size(), 1);
    // Once it is closed, the next loss is told again.
    f.closeMessages();
    // The old box must be gone before the next loss, or expectWaiting() could count it as the new
    // one.
    QTRY_COMPARE(f.messages().size(), 0);
    f.unplug();
    f.expectWaiting();
}

void TestWindowReconnect::busyPortKeepsWaiting_data()
{
    QTest::addColumn<bool>("clickFirst");
    QTest::newRow("the other program lets go") << false;
    QTest::newRow("the user stops waiting") << true;
}

void TestWindowReconnect::busyPortKeepsWaiting()
{
    QFETCH(bool, clickFirst);
    LinkForm f;
    f.open();
    f.unplug();
    f.expectWaiting();

    QVERIFY(f.peer.renew());
    PortHolder holder;
    // The path exists again but is in use, so attempts to open it fail for another reason than a
    // missing device.
    QVERIFY(holder.hold(f.link));
    LinkForm::severalRetries();
    QCOMPARE(f.lamp(), VclLook::clYellow);
    QCOMPARE(f.caption(), kConnected);
    QCOMPARE(f.messages().size(), 1);

    if (clickFirst) {
        f.click();
        QCOMPARE(f.caption(), kClosed);
        QCOMPARE(f.lamp(), VclLook::clBlack);
        // The port is free from here on, and the window must still leave it alone because the
        // click ended the wait.
        holder.release();
        LinkForm::severalRetries();
        QCOMPARE(f.caption(), kClosed);
        QCOMPARE(f.lamp(), VclLook::clBlack);
    } else {
        holder.release();
        QTRY_COMPARE_WITH_TIMEOUT(f.lamp(), VclLook::clRed, 5000);
        QCOMPARE(f.caption(), kConnected);
    }
    QCOMPARE(f.messages().size(), 1);
}

void TestWindowReconnect::deviceRestartResumesPolling()
{
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    const QString link = f.dir.filePath(QStringLiteral("device"));
    // SERIALDESK_EXAMPLES must be a string literal, since it is joined to "/config.xml" at compile
    // time.
    const QStringList args = {QStringLiteral("--config"), QStringLiteral(SERIALDESK_EXAMPLES "/config.xml"),
                              QStringLiteral("--link"), link};
    QProcess device;
    // Errors go to the test's own output, while stdout stays readable for waitForReadyRead().
    device.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    device.start(devicePath(), args);
    // The first output on stdout is taken as the sign that the device is up; only then is its link
    // opened.
    QVERIFY(device.waitForReadyRead(10000));
    QVERIFY(f.connectTo(link));

    auto *power = f.form->findChild<QLabel *>(QStringLiteral("V3"));
    auto *lamp = f.child<LampWidget>("shp_led");
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(power->text() != QStringLiteral("0.00"), 10000);

    device.terminate();
    // The second process is given the same link path, so the first must have ended before it
    // starts.
    QVERIFY(device.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(lamp->color(), VclLook::clYellow, 5000);
    QTRY_COMPARE(f.messages().size(), 1);
    // Emptied so that text in the label can only come from a poll after the restart; the old
    // reading would pass the check below at once.
    power->clear();

    QProcess restarted;
    restarted.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    restarted.start(devicePath(), args);
    QVERIFY(restarted.waitForReadyRead(10000));
    QTRY_COMPARE_WITH_TIMEOUT(lamp->color(), VclLook::clRed, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!power->text().isEmpty(), 10000);
    bool ok = false;
    power->text().toDouble(&ok);
    QVERIFY2(ok, qPrintable(power->text()));
    QCOMPARE(f.messages().size(), 1);
    restarted.terminate();
    QVERIFY(restarted.waitForFinished(5000));
}

QTEST_MAIN(TestWindowReconnect)
#include "test_window_reconnect.moc"

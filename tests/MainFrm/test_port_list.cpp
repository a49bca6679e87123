// The port drop-down with a USB adapter simulated as far as this machine allows: a pty stands in
// for /dev/ttyUSB0, reported with an FTDI adapter's details, and a link named as udev names it in
// /dev/serial/by-id follows the pty, also when it comes back as another device.
#include "FormFixture.h"

#include "LampWidget.h"
#include "PortComboBox.h"
#include "PtyPeer.h"
#include "VclLook.h"

#include <QAbstractItemView>
#include <QPlainTextEdit>

class TestPortList : public QObject
{
    Q_OBJECT
private slots:
    void adapterListedAndFoundAgain();
    void typedTextStays();
};

void TestPortList::adapterListedAndFoundAgain()
{
    PeerForm f;
    const QString byId = f.dir.filePath(QStringLiteral("by-id"));
    QVERIFY(QDir().mkpath(byId));
    const QString link = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    QVERIFY2(f.peer.start(link), qPrintable(f.peer.errorString()));
    f.copyExample(QStringLiteral("config.xml"));
    f.start();

    auto *box = f.child<PortComboBox>("cbb_Port");
    QVERIFY(box);
    box->setPortSource([&] {
        const PortRecord adapter{QFileInfo(f.peer.slavePath()).canonicalFilePath(), QStringLiteral("FT232R USB UART"),
                                 QStringLiteral("FTDI"), QStringLiteral("A50285BI"), quint16(0x0403),
                                 quint16(0x6001)};
        return portEntries({adapter}, serialLinks(byId));
    });
    box->showPopup();
    QCOMPARE(box->count(), 18);
    QCOMPARE(box->itemText(0), QStringLiteral("COM1"));
    const QString device = QFileInfo(f.peer.slavePath()).canonicalFilePath();
    const QString tip = box->itemData(16, Qt::ToolTipRole).toString();
    for (const QString &part : {device, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                                QStringLiteral("A50285BI"), QStringLiteral("0403:6001"), link})
        QVERIFY2(tip.contains(part), qPrintable(tip));
    // The list shows the details, wider than the box where needed.
    QVERIFY2(box->itemData(16, Qt::DisplayRole).toString().contains(QStringLiteral("FT232R USB UART, FTDI")),
             qPrintable(box->itemData(16, Qt::DisplayRole).toString()));
    QVERIFY(box->view()->width() > box->width());
    box->hidePopup();

    // Choosing a line puts only the port's name in the box, and the box tells what it is.
    box->setCurrentIndex(16);
    QCOMPARE(box->currentText(), device);
    QCOMPARE(box->toolTip(), tip);
    box->setCurrentIndex(17);
    QCOMPARE(box->currentText(), link);
    QVERIFY2(box->toolTip().contains(device), qPrintable(box->toolTip()));

    // Connected through the stable name, the window finds the adapter again under another device.
    QVERIFY(f.connectTo(link));
    f.peer.send("first\r\n");
    auto *rx = f.child<QPlainTextEdit>("mmo_RX");
    QTRY_VERIFY(rx->toPlainText().contains(QStringLiteral("first")));
    QVERIFY(f.peer.hangUp());
    auto *lamp = f.child<LampWidget>("shp_led");
    QTRY_COMPARE_WITH_TIMEOUT(lamp->color(), VclLook::clYellow, 5000);
    f.closeMessages();
    QVERIFY(f.peer.renew());
    QVERIFY(QFileInfo(f.peer.slavePath()).canonicalFilePath() != device);
    QTRY_COMPARE_WITH_TIMEOUT(lamp->color(), VclLook::clRed, 5000);
    f.peer.send("second\r\n");
    QTRY_VERIFY(rx->toPlainText().contains(QStringLiteral("second")));
}

void TestPortList::typedTextStays()
{
    FormFixture f;
    f.start();
    auto *box = f.child<PortComboBox>("cbb_Port");
    box->setEditText(QStringLiteral("/dev/pts/typed"));
    box->showPopup();
    box->hidePopup();
    QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/typed"));
    QCOMPARE(box->toolTip(), QString());
    for (int i = 0; i < 16; ++i)
        QCOMPARE(box->itemText(i), QStringLiteral("COM%1").arg(i + 1));
}

QTEST_MAIN(TestPortList)
#include "test_port_list.moc"

// The port drop-down's lines from what the system reports: COM names first, every reported port
// with its device's details, USB adapters with their stable names; nothing else.
#include "PortInfo.h"
#include "PtyPeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// addColumn and QFETCH need these types known to QMetaType, so the declarations stand before the
// tests that use them.
Q_DECLARE_METATYPE(PortRecord)
Q_DECLARE_METATYPE(QVector<PortRecord>)
Q_DECLARE_METATYPE(QVector<PortLink>)

namespace {

// An FTDI adapter as QSerialPortInfo reports it, and its udev by-id link.
PortRecord ftdi(const QString &location = QStringLiteral("/dev/ttyUSB0"))
{
    // Field order is location, description, manufacturer, serial number, vendor id, product id.
    return {location, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"), QStringLiteral("A50285BI"),
            quint16(0x0403), quint16(0x6001)};
}
const QString kFtdiLink = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

// Without vendor and product ids the port does not count as a USB device, so links to it are not
// offered.
PortRecord plain(const QString &location)
{
    return {location, {}, {}, {}, {}, {}};
}

QStringList names(const QVector<PortEntry> &entries)
{
    QStringList n;
    for (const PortEntry &e : entries)
        n << e.name;
    return n;
}

// The 16 fixed lines that open the list whatever is reported; index 16 is therefore the first
// reported port.
QStringList comNames()
{
    QStringList n;
    for (int i = 1; i <= 16; ++i)
        n << QStringLiteral("COM%1").arg(i);
    return n;
}

} // namespace

class TestPortInfo : public QObject
{
    Q_OBJECT
private slots:
    void listed_data();
    void listed();
    void usbAdapterLines();
    void labelKeepsWhatFits_data();
    void labelKeepsWhatFits();
    void comTipNamesDevice();
    void linksFromFolder();
};

void TestPortInfo::listed_data()
{
    QTest::addColumn<QVector<PortRecord>>("ports");
    QTest::addColumn<QVector<PortLink>>("links");
    QTest::addColumn<QStringList>("after");  // names after COM1..COM16

    QTest::newRow("nothing reported") << QVector<PortRecord>{} << QVector<PortLink>{} << QStringList{};
    // Digits compare as numbers: ttyS2 comes before ttyS10, which a plain text sort would turn
    // round.
    QTest::newRow("natural order")
        << QVector<PortRecord>{plain("/dev/ttyS10"), plain("/dev/ttyUSB1"), plain("/dev/ttyS2"), plain("/dev/ttyACM0"),
                               plain("/dev/ttyUSB0")}
        << QVector<PortLink>{}
        << QStringList{"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB1"};
    QTest::newRow("reported twice, listed once")
        << QVector<PortRecord>{plain("/dev/ttyS0"), plain("/dev/ttyS0")} << QVector<PortLink>{}
        << QStringList{"/dev/ttyS0"};
    // An entry without a location has no name to offer and is dropped.
    QTest::newRow("no location") << QVector<PortRecord>{plain("")} << QVector<PortLink>{} << QStringList{};
    QTest::newRow("USB adapter with its stable name")
        << QVector<PortRecord>{ftdi(), plain("/dev/ttyS0")} << QVector<PortLink>{{kFtdiLink, "/dev/ttyUSB0"}}
        << QStringList{"/dev/ttyS0", "/dev/ttyUSB0", kFtdiLink};
    // Ports are sorted, and each one's links are sorted below it, so ttyUSB0 comes first with a
    // and b although ttyUSB1 was reported before it.
    QTest::newRow("two links, sorted, after their port")
        << QVector<PortRecord>{ftdi("/dev/ttyUSB1"), ftdi("/dev/ttyUSB0")}
        << QVector<PortLink>{{"/dev/serial/by-id/usb-b", "/dev/ttyUSB0"},
                             {"/dev/serial/by-id/usb-a", "/dev/ttyUSB0"},
                             {"/dev/serial/by-id/usb-c", "/dev/ttyUSB1"}}
        << QStringList{"/dev/ttyUSB0", "/dev/serial/by-id/usb-a", "/dev/serial/by-id/usb-b", "/dev/ttyUSB1",
                       "/dev/serial/by-id/usb-c"};
    // Only a reported USB device's link is offered: not a link to a pty, nor to a built-in port.
    QTest::newRow("link to an unreported device") << QVector<PortRecord>{}
                                                  << QVector<PortLink>{{"/dev/serial/by-id/x", "/dev/pts/3"}}
                                                  << QStringList{};
    QTest::newRow("link to a port without USB ids")
        << QVector<PortRecord>{plain("/dev/ttyS4")} << QVector<PortLink>{{"/dev/serial/by-id/x", "/dev/ttyS4"}}
        << QStringList{"/dev/ttyS4"};
}

void TestPortInfo::listed()
{
    QFETCH(QVector<PortRecord>, ports);
    QFETCH(QVector<PortLink>, links);
    QFETCH(QStringList, after);
    QCOMPARE(names(portEntries(ports, links)), comNames() + after);
}

void TestPortInfo::usbAdapterLines()
{
    const QVector<PortEntry> entries = portEntries({ftdi()}, {{kFtdiLink, "/dev/ttyUSB0"}});
    // 16 COM lines, the port and its link.
    QCOMPARE(entries.size(), 18);
    const PortEntry &port = entries[16];
    QCOMPARE(port.name, QStringLiteral("/dev/ttyUSB0"));
    // Two spaces part the name from the details, commas part the details, and the ids are four hex
    // digits each.
    QCOMPARE(port.label, QStringLiteral("/dev/ttyUSB0  FT232R USB UART, FTDI, A50285BI, 0403:6001"));
    QCOMPARE(port.toolTip, QStringLiteral("/dev/ttyUSB0\nFT232R USB UART\n制造商：FTDI\n序列号：A50285BI\nUSB 0403:6001\n"
                                          "固定名称：")
                               + kFtdiLink);
    const PortEntry &link = entries[17];
    QCOMPARE(link.name, kFtdiLink);
    // A stable name is shown bare; the details of its port appear only in the tool tip, after the
    // device it points to.
    QCOMPARE(link.label, kFtdiLink);
    QVERIFY2(link.toolTip.startsWith(QStringLiteral("/dev/ttyUSB0 的固定名称：")), qPrintable(link.toolTip));
    QVERIFY2(link.toolTip.endsWith(QStringLiteral("\nFT232R USB UART\n制造商：FTDI\n序列号：A50285BI\nUSB 0403:6001")),
             qPrintable(link.toolTip));
}

void TestPortInfo::labelKeepsWhatFits_data()
{
    QTest::addColumn<PortRecord>("port");
    QTest::addColumn<QString>("label");

    QTest::newRow("nothing known") << plain("/dev/ttyS4") << "/dev/ttyS4";
    // A description or manufacturer that only repeats the device name is left out.
    QTest::newRow("description repeats the name")
        << PortRecord{"/dev/ttyACM0", "ttyACM0", "ttyACM0", {}, {}, {}} << "/dev/ttyACM0";
    // A manufacturer already contained in the description is not repeated. 0x43 is padded to 0043.
    QTest::newRow("manufacturer inside the description")
        << PortRecord{"/dev/ttyACM0", "Arduino Uno", "Arduino", {}, quint16(0x2341), quint16(0x43)}
        << "/dev/ttyACM0  Arduino Uno, 2341:0043";
    // The description is too long, and the short manufacturer, serial number and ids after it are
    // dropped as well: the label ends at the first detail that does not fit.
    QTest::newRow("long description keeps the name whole")
        << PortRecord{"/dev/ttyUSB3", QString(60, 'd'), "FTDI", "X", quint16(1), quint16(2)} << "/dev/ttyUSB3";
    // Name and description take 51 characters; the manufacturer would make it 65 and is already
    // left out, along with all that follows.
    QTest::newRow("the serial number does not fit")
        << PortRecord{"/dev/ttyUSB3", "CP2102N USB to UART Bridge Controller", "Silicon Labs",
                      "0001-very-long-serial-number", quint16(0x10c4), quint16(0xea60)}
        << "/dev/ttyUSB3  CP2102N USB to UART Bridge Controller";
    // Half an id pair is not shown.
    QTest::newRow("vendor without product") << PortRecord{"/dev/ttyUSB0", {}, {}, {}, quint16(0x0403), {}}
                                            << "/dev/ttyUSB0";
}

void TestPortInfo::labelKeepsWhatFits()
{
    QFETCH(PortRecord, port);
    QFETCH(QString, label);
    const QVector<PortEntry> entries = portEntries({port}, {});
    // value() returns an empty entry if the port is missing, so the comparison fails instead of
    // indexing past the end.
    QCOMPARE(entries.value(16).label, label);
    // Only a label that is the bare location may exceed the limit: the name is not shortened to
    // fit.
    QVERIFY(entries.value(16).label.size() <= kPortLabelMax || entries.value(16).label == port.systemLocation);
}

// COMn stands for /dev/ttyS(n-1), so details reported for ttyS1 go to COM2. A COM line whose
// device is not reported still names it in the tip, and the label stays the plain COM name.
void TestPortInfo::comTipNamesDevice()
{
    const QVector<PortEntry> entries = portEntries({{"/dev/ttyS1", "16550A", {}, {}, {}, {}}}, {});
    QCOMPARE(entries[0].toolTip, QStringLiteral("/dev/ttyS0"));
    QCOMPARE(entries[1].toolTip, QStringLiteral("/dev/ttyS1\n16550A"));
    QCOMPARE(entries[1].label, QStringLiteral("COM2"));
    QCOMPARE(entries[15].toolTip, QStringLiteral("/dev/ttyS15"));
}

// A by-id folder as udev keeps it: links to devices, resolved; a dangling one and a plain file
// are left out.
void TestPortInfo::linksFromFolder()
{
    QTemporaryDir dir;
    // A pty supplies a real device path for the link to resolve to.
    PtyPeer pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    QVERIFY(QFile::link(pty.slavePath(), dir.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")));
    QVERIFY(QFile::link(QStringLiteral("../nowhere"), dir.filePath("usb-gone-if00-port0")));
    QFile file(dir.filePath("not-a-link"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QVector<PortLink> links = serialLinks(dir.path());
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0].path, dir.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    // The path stays as named in the folder, while the target is fully resolved.
    QCOMPARE(links[0].target, QFileInfo(pty.slavePath()).canonicalFilePath());
    // A folder that does not exist simply gives an empty list.
    QCOMPARE(serialLinks(dir.filePath("missing")).size(), 0);
}

QTEST_GUILESS_MAIN(TestPortInfo)
#include "test_portinfo.moc"

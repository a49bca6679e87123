// 读取 and 修改 on parameter rows of a MODBUS page, end to end: the window on one end of a socat pty
// pair, a libmodbus RTU slave as the device on the other.
#include "FormFixture.h"

#include "ModbusPeers.h"
#include "ParamPeer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

const char kHeader[] = "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/>"
                       "<NODE node1=\"\" node2=\"\" node3=\"\"/><GROUP_DYNC>";
const char kMiddle[] = "</GROUP_DYNC><GROUP_FIX/><GROUP_AUTO>";
const char kFooter[] = "</GROUP_AUTO></KAVREL>";

// One parameter row of a MODBUS page of device 1: its attributes as written.
QByteArray paramRow(int addr, const QString &attributes)
{
    return QStringLiteral("<ITEM caption=\"p%1\" hint=\"h%1\" addr=\"%1\" %2/>").arg(addr).arg(attributes).toUtf8();
}

QByteArray paramPage(const QByteArray &rows, int device = 1)
{
    return "<PAGE caption=\"regs\" protocol=\"MODBUS\" equAddr=\"" + QByteArray::number(device) + "\">" + rows
           + "</PAGE>";
}

QByteArray configOf(const QByteArray &paramPages, const QByteArray &autoPages = {})
{
    return QByteArray(kHeader) + paramPages + kMiddle + autoPages + kFooter;
}

QLineEdit *box(const FormFixture &f, qint32 addr)
{
    return paramEdits(*f.form, addr).value(0);
}

// A box marked as a failed parameter exchange: its tooltip says why.
bool markedFailed(QLineEdit *edit)
{
    return edit->palette().color(QPalette::Base) == QColor(255, 205, 205);
}

} // namespace

class TestWindowModbusParams : public QObject
{
    Q_OBJECT
private slots:
    void readShowsTheValueAsAutoReadDoes_data();
    void readShowsTheValueAsAutoReadDoes();
    void failuresAreToldAtTheRow_data();
    void failuresAreToldAtTheRow();
    void refusedAnswerIsToldAtTheRow();
};

void TestWindowModbusParams::readShowsTheValueAsAutoReadDoes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVector<quint16>>("registers"); // from register 10
    QTest::addColumn<QString>("shown");

    QTest::newRow("uint16 by default") << "" << QVector<quint16>{65535} << "65535";
    QTest::newRow("int16") << "dataType=\"int16\"" << QVector<quint16>{0xFF38} << "-200";
    QTest::newRow("int16 scaled") << "dataType=\"int16\" constA=\"10\" constM=\"0.5\"" << QVector<quint16>{0xFF38}
                                  << "-95";
    QTest::newRow("uint32 high word first") << "dataType=\"uint32\"" << QVector<quint16>{0x0001, 0x0002} << "65538";
    QTest::newRow("uint32 BADC") << "dataType=\"uint32\" byteOrder=\"BADC\"" << QVector<quint16>{0x3412, 0x7856}
                                 << "305419896";
    QTest::newRow("int32 CDAB") << "dataType=\"int32\" byteOrder=\"CDAB\"" << QVector<quint16>{0xFFFE, 0xFFFF}
                                << "-2";
    QTest::newRow("int32 most negative") << "dataType=\"int32\"" << QVector<quint16>{0x8000, 0x0000}
                                         << "-2147483648";
    QTest::newRow("float32 ABCD as its shortest decimal")
        << "dataType=\"float32\"" << QVector<quint16>{0x42F6, 0xE979} << "123.456";
    QTest::newRow("float32 DCBA") << "dataType=\"float32\" byteOrder=\"DCBA\"" << QVector<quint16>{0x79E9, 0xF642}
                                  << "123.456";
    QTest::newRow("float32 scaled") << "dataType=\"float32\" constA=\"-1.5\" constM=\"2\""
                                    << QVector<quint16>{0x4049, 0x0FDB} << "3.2831854";
    QTest::newRow("NaN is no number") << "dataType=\"float32\"" << QVector<quint16>{0x7FC0, 0x0000} << "NaN";
    QTest::newRow("-Inf") << "dataType=\"float32\" byteOrder=\"CDAB\"" << QVector<quint16>{0x0000, 0xFF80}
                          << "-Inf";
    QTest::newRow("+Inf times -1") << "dataType=\"float32\" constM=\"-1\"" << QVector<quint16>{0x7F80, 0x0000}
                                   << "-Inf";
    QTest::newRow("a long number shows whole, shrunk to fit")
        << "dataType=\"int32\" constM=\"0.000000000000000000001234567\"" << QVector<quint16>{0x8000, 0x0001}
        << "-2.65121244362585E-12";
}

// The box shows exactly the number text a value label would, whole (it is written back as it stands).
void TestWindowModbusParams::readShowsTheValueAsAutoReadDoes()
{
    QFETCH(QString, attributes);
    QFETCH(QVector<quint16>, registers);
    QFETCH(QString, shown);
    QVector<quint16> holding(20, 0x5A5A);
    for (int i = 0; i < registers.size(); ++i)
        holding[10 + i] = registers.at(i);
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, attributes))), holding);
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QLineEdit *edit = box(f, 10);
    QVERIFY(edit);
    const QFont ownFont = edit->font();
    QTest::mouseClick(f.rowButton(WindowCaptions::kRead, 10), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), shown, 5000);
    QVERIFY(!markedFailed(edit));
    QVERIFY(f.messages().isEmpty());
    const int room = edit->width() - 8;
    QVERIFY2(QFontMetrics(edit->font()).horizontalAdvance(shown) <= room, qPrintable(shown));
    if (QFontMetrics(ownFont).horizontalAdvance(shown) <= room)
        QCOMPARE(edit->font(), ownFont);
}

void TestWindowModbusParams::failuresAreToldAtTheRow_data()
{
    QTest::addColumn<int>("addr");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("told");

    QTest::newRow("exception 02 by name") << 50 << false << "02 非法数据地址";
    QTest::newRow("a silent device") << 10 << true << "无应答";
}

// The box keeps what it showed; the row turns the failed colour and its tooltip says why; the
// next good read takes the mark away.
void TestWindowModbusParams::failuresAreToldAtTheRow()
{
    QFETCH(int, addr);
    QFETCH(bool, silent);
    QFETCH(QString, told);
    QVector<quint16> holding(20, 7);
    SlaveForm f;
    const QString error =
        f.open(configOf(paramPage(paramRow(addr, "dataType=\"uint32\"") + paramRow(12, QString()))), holding);
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QLineEdit *edit = box(f, addr);
    edit->setText(QStringLiteral("keep me"));
    f.slave.setAnswering(!silent);
    QTest::mouseClick(f.rowButton(WindowCaptions::kRead, addr), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(markedFailed(edit), 5000);
    QVERIFY2(edit->toolTip().contains(told), qPrintable(edit->toolTip()));
    QVERIFY2(edit->toolTip().contains(QStringLiteral("读取失败")), qPrintable(edit->toolTip()));
    QVERIFY2(edit->toolTip().contains(QStringLiteral("h%1").arg(addr)), qPrintable(edit->toolTip()));
    QCOMPARE(edit->text(), QStringLiteral("keep me"));

    // The row after it still reads; it waits out the silent one's answer, which may yet come.
    f.slave.setAnswering(true);
    QLineEdit *next = box(f, 12);
    QTest::mouseClick(f.rowButton(WindowCaptions::kRead, 12), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(next->text(), QStringLiteral("7"), 5000);
    QVERIFY(markedFailed(edit));
    QVERIFY(!markedFailed(next));
}

// A frame that is not the answer (its CRC fails) is never shown; the row tells it once its time is up.
void TestWindowModbusParams::refusedAnswerIsToldAtTheRow()
{
    ParamPeer peer;
    QVERIFY(peer.isValid());
    peer.answerModbus(1, 5);
    peer.spoilCrc(true);
    peer.setRegister(10, 99);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"), configOf(paramPage(paramRow(10, QString()))));
    f.start();
    QVERIFY(f.connectTo(peer.slavePath()));
    QLineEdit *edit = box(f, 10);
    QTest::mouseClick(f.rowButton(WindowCaptions::kRead, 10), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(markedFailed(edit), 5000);
    QVERIFY2(edit->toolTip().contains(QStringLiteral("校验错")), qPrintable(edit->toolTip()));
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(peer.modbusRequests(), 1);
}

QTEST_MAIN(TestWindowModbusParams)
#include "test_window_modbus_params.moc"

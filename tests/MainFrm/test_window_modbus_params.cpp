// 读取 and 修改 on parameter rows of a MODBUS page, end to end: the window on one end of a socat pty
// pair, a libmodbus RTU slave as the device on the other.
#include "FormFixture.h"

#include "FlowTabWidget.h"
#include "ModbusPeers.h"
#include "ParamBox.h"
#include "ParamPeer.h"
#include "ParamSetFile.h"

#include <QCheckBox>
#include <QDialog>
#include <QTableWidget>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstring>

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

QByteArray paramPage(const QByteArray &rows, int device = 1, const QByteArray &caption = "regs")
{
    return "<PAGE caption=\"" + caption + "\" protocol=\"MODBUS\" equAddr=\"" + QByteArray::number(device) + "\">"
           + rows + "</PAGE>";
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

// The message box on screen, closed; empty when none showed in time.
QString takeMessage(FormFixture &f)
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!f.messages().isEmpty(), 15000); }();
    const QString text = f.messages().value(0);
    f.closeMessages();
    [&] { QTRY_VERIFY(f.messages().isEmpty()); }();
    return text;
}

// The rows of a saved set file as "page/addr=value".
QStringList savedRows(const QString &path, const QSet<QString> &ownPages)
{
    const auto parsed = readParamSetFile(path, ownPages);
    if (const auto *error = std::get_if<QString>(&parsed))
        return {*error};
    QStringList rows;
    for (const ParamSetRow &row : std::get<ParamSetFile>(parsed).rows)
        rows << QStringLiteral("%1/%2=%3").arg(row.page).arg(row.addr).arg(row.value);
    return rows;
}

} // namespace

struct Encoded;
Q_DECLARE_METATYPE(Encoded)

// Every case runs on a desktop that writes a decimal comma: a parameter's value is the device's
// number and keeps its "." there too (set files and serialdesk-params take no other).
class TestWindowModbusParams : public QObject
{
    Q_OBJECT
public:
    static void initMain() { qputenv("LC_ALL", "de_DE.UTF-8"); }

private slots:
    void readShowsTheValueAsAutoReadDoes_data();
    void readShowsTheValueAsAutoReadDoes();
    void failuresAreToldAtTheRow_data();
    void failuresAreToldAtTheRow();
    void refusedAnswerIsToldAtTheRow();
    void writeSendsWhatLibmodbusEncodes_data();
    void writeSendsWhatLibmodbusEncodes();
    void refusedTextSendsNothing_data();
    void refusedTextSendsNothing();
    void differingReadBackIsTold();
    void answersNeverChangePlaces_data();
    void answersNeverChangePlaces();
    void unitShowsOnlyWhereItFits();
    void setReadKeepsAsciiAndRegisterRowsApart();
    void setReadKeepsPagesSharingRegistersApart();
    void setReadAsksARegisterRowAgain_data();
    void setReadAsksARegisterRowAgain();
    void pageWriteWritesRegistersAndReadsBack();
    void typedValueIsJudgedAsTyped_data();
    void typedValueIsJudgedAsTyped();
    void unechoedWriteIsDecidedByTheReadBack_data();
    void unechoedWriteIsDecidedByTheReadBack();
    void decimalCommaDesktopKeepsThePoint();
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
    QTest::newRow("a small number in exponent form")
        << "dataType=\"int32\" constM=\"0.000000000000000000001234567\"" << QVector<quint16>{0x8000, 0x0001}
        << "-2.65121244362585E-12";
    QTest::newRow("the longest number text shows whole, shrunk to fit")
        << "dataType=\"int32\" constM=\"0.0000000000000456789123\"" << QVector<quint16>{0x8000, 0x0001}
        << "-0.0000980947171769972";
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

    QTest::newRow("exception 02 by name") << 50 << false << "02（非法数据地址）";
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
    QVERIFY2(edit->toolTip().contains(QStringLiteral("CRC")), qPrintable(edit->toolTip()));
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(peer.modbusRequests(), 1);
}

// What libmodbus's own encoders make of a value: the registers a write must leave in the device.
struct Encoded
{
    QString kind; // "u16", "int32" (MODBUS_SET_INT32_TO_INT16), "float" or "bits" (the modbus_set_float_* setters)
    QString order;
    double value = 0;
};

QVector<quint16> libmodbusRegisters(const Encoded &e)
{
    if (e.kind == QLatin1String("u16"))
        return {quint16(qint64(e.value) & 0xFFFF)};
    if (e.kind == QLatin1String("int32"))
        return ModbusPeers::registersFromInt32(qint32(e.value)).value_or(QVector<quint16>());
    float value = float(e.value);
    if (e.kind == QLatin1String("bits")) {
        // libmodbus has the four orders for floats only; a float is its pattern bit for bit.
        const quint32 bits = quint32(qint64(e.value));
        std::memcpy(&value, &bits, sizeof value);
    }
    return ModbusPeers::floatWordsInOrder(e.order, value).value_or(QVector<quint16>());
}

void TestWindowModbusParams::writeSendsWhatLibmodbusEncodes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Encoded>("encoded");
    QTest::addColumn<int>("function");

    QTest::newRow("uint16") << "" << "65535" << Encoded{"u16", {}, 65535} << 6;
    QTest::newRow("int16") << "dataType=\"int16\"" << "-200" << Encoded{"u16", {}, -200} << 6;
    QTest::newRow("int16 scaled back") << "dataType=\"int16\" constA=\"10\" constM=\"0.5\"" << "-95"
                                       << Encoded{"u16", {}, -200} << 6;
    QTest::newRow("uint16 by function 16") << "writeFunc=\"16\"" << "7" << Encoded{"u16", {}, 7} << 16;
    QTest::newRow("int32") << "dataType=\"int32\"" << "-123456789" << Encoded{"int32", {}, -123456789} << 16;
    QTest::newRow("uint32 CDAB") << "dataType=\"uint32\" byteOrder=\"CDAB\"" << "305419896"
                                 << Encoded{"bits", "CDAB", 305419896} << 16;
    QTest::newRow("int32 BADC") << "dataType=\"int32\" byteOrder=\"BADC\"" << "-2000000000"
                                << Encoded{"bits", "BADC", double(quint32(-2000000000))} << 16;
    QTest::newRow("float32 ABCD") << "dataType=\"float32\"" << "123.456" << Encoded{"float", "ABCD", 123.456} << 16;
    QTest::newRow("float32 DCBA") << "dataType=\"float32\" byteOrder=\"DCBA\"" << "-1.5"
                                  << Encoded{"float", "DCBA", -1.5} << 16;
    QTest::newRow("float32 BADC scaled back") << "dataType=\"float32\" byteOrder=\"BADC\" constM=\"2\"" << "5"
                                              << Encoded{"float", "BADC", 2.5} << 16;
}

// The device holds exactly the registers libmodbus would have written, sent with the row's
// function; the read-back that follows fills the box.
void TestWindowModbusParams::writeSendsWhatLibmodbusEncodes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, text);
    QFETCH(Encoded, encoded);
    QFETCH(int, function);
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, attributes))), QVector<quint16>(20, 0x5A5A));
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QVector<quint16> expected = libmodbusRegisters(encoded);
    QVERIFY(!expected.isEmpty());
    QLineEdit *edit = box(f, 10);
    QTest::keyClicks(edit, text);
    QTest::mouseClick(f.rowButton(WindowCaptions::kWrite, 10), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.slave.functions().size(), 2, 5000);
    QCOMPARE(f.slave.functions(), (QVector<int>{function, 3}));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(f.slave.holding(10 + i), expected.at(i));
    QCOMPARE(f.slave.holding(10 + int(expected.size())), quint16(0x5A5A));
    QTRY_VERIFY_WITH_TIMEOUT(!edit->isModified(), 5000);
    QCOMPARE(edit->text(), text);
    QVERIFY(!markedFailed(edit));
    QVERIFY(f.messages().isEmpty());
}

void TestWindowModbusParams::refusedTextSendsNothing_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("held"); // what the device's registers (4 each) show

    QTest::newRow("no number") << "" << "12a" << "4";
    QTest::newRow("empty") << "" << "" << "4";
    QTest::newRow("beyond uint16") << "" << "65536" << "4";
    QTest::newRow("negative uint32") << "dataType=\"uint32\"" << "-1" << "262148";
    QTest::newRow("NaN for an integer type") << "dataType=\"int16\"" << "NaN" << "4";
    QTest::newRow("between two raw values") << "constM=\"0.5\"" << "1.3" << "2";
}

// A message says why; the device never hears of it: the next request it answers is the read.
void TestWindowModbusParams::refusedTextSendsNothing()
{
    QFETCH(QString, attributes);
    QFETCH(QString, text);
    QFETCH(QString, held);
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, attributes))), QVector<quint16>(20, 4));
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QLineEdit *edit = box(f, 10);
    QTest::keyClicks(edit, text);
    QTest::mouseClick(f.rowButton(WindowCaptions::kWrite, 10), Qt::LeftButton);
    QCOMPARE(f.messages().size(), 1);
    QVERIFY(!f.messages().constFirst().isEmpty());
    f.closeMessages();
    QCOMPARE(edit->text(), text);
    QTest::mouseClick(f.rowButton(WindowCaptions::kRead, 10), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), held, 5000);
    QCOMPARE(f.slave.functions(), QVector<int>{3});
}

// The device answers the write as taken but keeps its old value: the box shows what it holds,
// marked, and the tooltip says both values.
void TestWindowModbusParams::differingReadBackIsTold()
{
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, "dataType=\"int16\""))), QVector<quint16>(20, 4));
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    f.slave.keepRegister(10);
    QLineEdit *edit = box(f, 10);
    QTest::keyClicks(edit, QStringLiteral("-9"));
    QTest::mouseClick(f.rowButton(WindowCaptions::kWrite, 10), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(markedFailed(edit), 5000);
    QCOMPARE(edit->text(), QStringLiteral("4"));
    QVERIFY2(edit->toolTip().contains(QStringLiteral("“-9”")) && edit->toolTip().contains(QStringLiteral("“4”")),
             qPrintable(edit->toolTip()));
    QCOMPARE(f.slave.functions(), (QVector<int>{6, 3}));
}

void TestWindowModbusParams::answersNeverChangePlaces_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("how"); // 读取, 修改 or the set menu's 读取本页全部
    QTest::addColumn<bool>("arrives"); // the row's exchange ends before its time is up

    for (const char *how : {"读取", "修改", "读取本页全部"}) {
        QTest::addRow("%s, prompt device", how) << 0 << QString::fromUtf8(how) << true;
        QTest::addRow("%s, answers after 400 ms", how) << 400 << QString::fromUtf8(how) << true;
        QTest::addRow("%s, answers after 700 ms", how) << 700 << QString::fromUtf8(how) << true;
        QTest::addRow("%s, answers after the row gave up", how) << 1400 << QString::fromUtf8(how) << false;
    }
}

// Auto-read polls two registers of device 1 while a row reads or writes two other registers of
// it, or a set job reads the row; the device answers each request only after a delay, one at a time. A poll answer would fit
// the row's request and the row's the poll's (same device, function and length): the line's
// turns alone keep them apart. Every text each label and the box shows is sampled.
void TestWindowModbusParams::answersNeverChangePlaces()
{
    QFETCH(int, delayMs);
    QFETCH(QString, how);
    QFETCH(bool, arrives);
    const bool write = how == WindowCaptions::kWrite;
    const bool set = !write && how != WindowCaptions::kRead;
    QVector<quint16> holding(20);
    holding[0] = 11;
    holding[1] = 12;
    holding[10] = 0x0001;
    holding[11] = 0x0002;
    const QByteArray autoPage = "<PAGE caption=\"a\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"2\">"
                                "<ITEM caption=\"t\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/>"
                                "<ITEM caption=\"u\" hint=\"\" addr=\"1\" constA=\"0\" constM=\"1\" unit=\"\"/></PAGE>";
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, "dataType=\"uint32\"")), autoPage), holding);
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.label(QStringLiteral("V0"))->text(), QStringLiteral("11"), 5000);
    f.slave.setAnswerDelayMs(delayMs);

    QLineEdit *edit = box(f, 10);
    const QStringList names = {QStringLiteral("V0"), QStringLiteral("V1")};
    QHash<QString, QSet<QString>> shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (const QString &name : names)
            shown[name].insert(f.label(name)->text());
        shown[QStringLiteral("box")].insert(edit->text());
    });
    sampler.start(5);
    if (write)
        QTest::keyClicks(edit, QStringLiteral("70000"));
    if (set)
        QVERIFY(chooseFromContextMenu(f.form.get(), f.child<FlowTabWidget>("pg_DYNC")->tabButton(0),
                                      QStringLiteral("paramSetMenu"), how));
    else
        QTest::mouseClick(f.rowButton(how, 10), Qt::LeftButton);
    const QString value = write ? QStringLiteral("70000") : QStringLiteral("65538");
    if (set) {
        QTRY_VERIFY_WITH_TIMEOUT(!f.messages().isEmpty(), 15000);
        QCOMPARE(edit->text(), arrives ? value : QString());
        QCOMPARE(markedFailed(edit), !arrives);
    } else if (arrives) {
        QTRY_VERIFY_WITH_TIMEOUT(edit->text() == value && !edit->isModified() && !markedFailed(edit), 10000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(markedFailed(edit), 10000);
        QVERIFY2(edit->toolTip().contains(QStringLiteral("无应答")), qPrintable(edit->toolTip()));
    }
    // Polls go on after the row's turn and are answered again.
    const int answered = f.slave.answered();
    QTRY_VERIFY_WITH_TIMEOUT(f.slave.answered() >= answered + 3, 15000);
    sampler.stop();

    const QHash<QString, QSet<QString>> allowed = {{QStringLiteral("V0"), {QStringLiteral("11")}},
                                                   {QStringLiteral("V1"), {QStringLiteral("12")}},
                                                   {QStringLiteral("box"), {QString(), value}}};
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
        QSet<QString> extra = shown.value(it.key());
        extra.subtract(it.value());
        QVERIFY2(extra.isEmpty(), qPrintable(it.key() + QStringLiteral(" showed ") + QStringList(extra.values()).join(", ")));
    }
    if (write)
        QCOMPARE((QVector<quint16>{f.slave.holding(10), f.slave.holding(11)}), (QVector<quint16>{0x0001, 0x1170}));
}

// The row keeps the layout of every parameter row; a unit shows in the gap after the box when it
// fits there whole, else inside the box's right end, and never over 读取.
void TestWindowModbusParams::unitShowsOnlyWhereItFits()
{
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"),
                configOf(paramPage(paramRow(10, "unit=\"V\"") + paramRow(11, "unit=\"kg·m²/s\""))));
    f.start();
    for (const qint32 addr : {10, 11}) {
        const RowWidgets w = paramRowWidgets(*f.form, addr).value(0);
        QVERIFY(w.edit && w.read && w.modify && w.unit);
        QCOMPARE(w.edit->geometry(), QRect(160, w.edit->y(), 150, 21));
        QCOMPARE(w.read->x(), 320);
        QCOMPARE(w.modify->x(), 370);
        QVERIFY(w.unit->isVisible());
        QVERIFY(w.unit->geometry().right() < w.read->x());
        QVERIFY2(QFontMetrics(w.unit->font()).horizontalAdvance(w.unit->text()) <= w.unit->contentsRect().width(),
                 qPrintable(w.unit->text()));
    }
    const RowWidgets narrow = paramRowWidgets(*f.form, 10).value(0);
    QVERIFY(narrow.unit->x() > narrow.edit->geometry().right());
    const RowWidgets wide = paramRowWidgets(*f.form, 11).value(0);
    QVERIFY(wide.edit->geometry().contains(wide.unit->geometry()));
    // The read button's tooltip names it too.
    QVERIFY2(wide.read->toolTip().contains(QStringLiteral("kg·m²/s")), qPrintable(wide.read->toolTip()));
}

// 读取全部页 over a "$" page and a MODBUS page whose register 1 shares the "$" row's address 1:
// each box gets its own parameter's value.
void TestWindowModbusParams::setReadKeepsAsciiAndRegisterRowsApart()
{
    ParamPeer peer;
    QVERIFY(peer.isValid());
    peer.setValue(1, "42");
    peer.answerModbus(1, 5);
    peer.setRegister(1, 7);
    peer.setRegister(2, 8);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"),
                configOf("<PAGE caption=\"ascii\">" + paramRow(1, QString()) + "</PAGE>"
                         + paramPage(paramRow(1, QString()) + paramRow(2, QString()))));
    f.start();
    QVERIFY(f.connectTo(peer.slavePath()));
    auto *area = f.child<FlowTabWidget>("pg_DYNC");
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(0), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("读取全部页")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.messages().isEmpty(), 10000);
    const QList<RowWidgets> ascii = paramRowWidgets(*f.form, 1, 0);
    const QList<RowWidgets> regs = paramRowWidgets(*f.form, 1, 1);
    QCOMPARE(ascii.value(0).edit->text(), QStringLiteral("42"));
    QCOMPARE(regs.value(0).edit->text(), QStringLiteral("7"));
    QCOMPARE(box(f, 2)->text(), QStringLiteral("8"));
    // Registers 1 and 2 follow on: one request reads both.
    QCOMPARE(peer.modbusRequests(), 1);
    f.closeMessages();
    QTRY_VERIFY(f.messages().isEmpty());

    // Saved and loaded back, each value returns to its own row.
    const QString file = f.dir.filePath(QStringLiteral("set.csv"));
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(1), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("保存参数…")));
    QVERIFY(acceptFileDialog(f.form.get(), file));
    QTRY_VERIFY(!f.messages().isEmpty());
    QVERIFY2(f.messages().constFirst().contains(QStringLiteral("已保存")), qPrintable(f.messages().constFirst()));
    f.closeMessages();
    QTRY_VERIFY(f.messages().isEmpty());
    for (QLineEdit *edit : {ascii.value(0).edit, regs.value(0).edit}) {
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("0"));
    }
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(1), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("载入参数…")));
    QVERIFY(acceptFileDialog(f.form.get(), file));
    QTRY_VERIFY(!f.messages().isEmpty());
    QCOMPARE(ascii.value(0).edit->text(), QStringLiteral("42"));
    QCOMPARE(regs.value(0).edit->text(), QStringLiteral("7"));
}

// 写入本页全部 on a MODBUS page: the preview names the changed row, the device then holds the
// registers and the boxes what the read-back found.
void TestWindowModbusParams::pageWriteWritesRegistersAndReadsBack()
{
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, "dataType=\"float32\"") + paramRow(12, QString()))),
                                 QVector<quint16>(20, 0));
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto *area = f.child<FlowTabWidget>("pg_DYNC");
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(0), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("读取本页全部")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.messages().isEmpty(), 10000);
    f.closeMessages();
    QTRY_VERIFY(f.messages().isEmpty());
    QCOMPARE(box(f, 10)->text(), QStringLiteral("0"));
    box(f, 10)->clear();
    QTest::keyClicks(box(f, 10), QStringLiteral("-1.5"));
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(0), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("写入本页全部…")));
    QDialog *preview = nullptr;
    QTRY_VERIFY((preview = f.form->findChild<QDialog *>(QStringLiteral("paramSetPreview"))));
    auto *table = preview->findChild<QTableWidget *>();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("-1.5"));
    preview->accept();
    QTRY_VERIFY_WITH_TIMEOUT(!f.messages().isEmpty(), 10000);
    const QVector<quint16> expected = ModbusPeers::floatWordsInOrder(QStringLiteral("ABCD"), -1.5f).value_or(QVector<quint16>());
    QCOMPARE((QVector<quint16>{f.slave.holding(10), f.slave.holding(11)}), expected);
    QVERIFY(f.slave.functions().contains(16));
    QCOMPARE(box(f, 10)->text(), QStringLiteral("-1.5"));
    QVERIFY(!markedFailed(box(f, 10)));
}

// Two pages of one device read the same registers as different types: 读取全部页 reads each page's
// rows for themselves, and a save keeps each page's own values.
void TestWindowModbusParams::setReadKeepsPagesSharingRegistersApart()
{
    QVector<quint16> holding(20, 0);
    holding[10] = 0x4148;
    holding[12] = 0x4148;
    SlaveForm f;
    const QString error =
        f.open(configOf(paramPage(paramRow(10, QString()) + paramRow(12, "dataType=\"uint32\""), 1, "A")
                        + paramPage(paramRow(10, "dataType=\"uint32\"") + paramRow(12, "dataType=\"float32\""), 1, "B")),
               holding);
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto *area = f.child<FlowTabWidget>("pg_DYNC");
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(0), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("读取全部页")));
    const QString summary = takeMessage(f);
    QVERIFY2(summary.contains(QStringLiteral("4 行已读取")), qPrintable(summary));
    const auto shown = [&](int page, qint32 addr) { return paramRowWidgets(*f.form, addr, page).value(0).edit->text(); };
    QCOMPARE(shown(0, 10), QStringLiteral("16712"));
    QCOMPARE(shown(0, 12), QStringLiteral("1095237632"));
    QCOMPARE(shown(1, 10), QStringLiteral("1095237632"));
    QCOMPARE(shown(1, 12), QStringLiteral("12.5"));
    // Page A's rows are read apart (register 11 is none of its rows'), page B's in one request.
    QCOMPARE(f.slave.functions(), (QVector<int>{3, 3, 3}));

    const QString file = f.dir.filePath(QStringLiteral("set.csv"));
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(1), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("保存参数…")));
    QVERIFY(acceptFileDialog(f.form.get(), file));
    QVERIFY2(takeMessage(f).contains(QStringLiteral("已保存")), "no save");
    QCOMPARE(savedRows(file, {QStringLiteral("A"), QStringLiteral("B")}),
             (QStringList{"A/10=16712", "A/12=1095237632", "B/10=1095237632", "B/12=12.5"}));
}

void TestWindowModbusParams::setReadAsksARegisterRowAgain_data()
{
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<int>("lost"); // answers lost on the line, from the first
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("askedAgain");
    QTest::addColumn<int>("requests");

    QTest::newRow("the first answer lost") << 5 << 1 << "2 行已读取。" << "其中 1 行" << 3;
    QTest::newRow("every answer past the timeout") << 1600 << 0 << "0 行已读取，2 行失败" << "其中 2 行" << 4;
}

// A row of a set read that gets no answer in time is asked once more, once its late answer can
// no longer come (never while one is owed), and the summary says how many rows needed it.
void TestWindowModbusParams::setReadAsksARegisterRowAgain()
{
    QFETCH(int, answerMs);
    QFETCH(int, lost);
    QFETCH(QString, outcome);
    QFETCH(QString, askedAgain);
    QFETCH(int, requests);
    ParamPeer peer;
    QVERIFY(peer.isValid());
    peer.answerModbus(1, answerMs);
    peer.setRegister(10, 4);
    peer.setRegister(20, 9);
    peer.dropModbusAnswers(lost);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"), configOf(paramPage(paramRow(10, QString()) + paramRow(20, QString()))));
    f.start();
    QVERIFY(f.connectTo(peer.slavePath()));
    QVERIFY(chooseFromContextMenu(f.form.get(), f.child<FlowTabWidget>("pg_DYNC")->tabButton(0),
                                  QStringLiteral("paramSetMenu"), QStringLiteral("读取本页全部")));
    const QString summary = takeMessage(f);
    QVERIFY2(summary.contains(outcome), qPrintable(summary));
    QVERIFY2(summary.contains(askedAgain + QStringLiteral("第一次没有得到可用的应答，又问了一次")), qPrintable(summary));
    const bool read = outcome.startsWith(QLatin1Char('2'));
    QCOMPARE(box(f, 10)->text(), QString::fromLatin1(read ? "4" : ""));
    QCOMPARE(box(f, 20)->text(), QString::fromLatin1(read ? "9" : ""));
    QCOMPARE(peer.modbusRequests(), requests);
    QCOMPARE(peer.overlaps(), 0);
}

void TestWindowModbusParams::typedValueIsJudgedAsTyped_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<quint16>("held");   // register 10 before; the row is read first
    QTest::addColumn<QString>("typed");  // empty: the value read is written back as it shows
    QTest::addColumn<int>("written");    // register 10 after; -1: refused, nothing sent

    const QString tenths = QStringLiteral("constM=\"0.1\" max=\"0.7\"");
    QTest::newRow("the max, a raw step a rounding error past it") << tenths << quint16(5) << "0.7" << 7;
    QTest::newRow("the max in exponent form") << tenths << quint16(5) << "7e-1" << 7;
    QTest::newRow("a hair past the max, rounding to its raw step") << tenths << quint16(5) << "0.70000001" << -1;
    QTest::newRow("past the max in exponent form") << tenths << quint16(5) << "8E-1" << -1;
    QTest::newRow("the min, a raw step a rounding error short of it")
        << "constM=\"0.3\" min=\"0.9\"" << quint16(5) << "0.9" << 3;
    QTest::newRow("a float a hair past the max, the same float as the max")
        << "dataType=\"float32\" max=\"100\"" << quint16(0) << "100.0000001" << -1;
    QTest::newRow("an option as read from the device")
        << "constM=\"0.1\" options=\"0.3:高|0.7:低\"" << quint16(7) << "" << 7;
    QTest::newRow("a decimal comma") << "constM=\"0.1\"" << quint16(5) << "0,5" << -1;
    QTest::newRow("between two raw steps") << "constM=\"0.5\"" << quint16(5) << "1.3" << -1;
}

// 修改 takes what the page write and serialdesk-params take: the limits judge the value as typed,
// and a refusal names the row and that value; nothing goes out for it.
void TestWindowModbusParams::typedValueIsJudgedAsTyped()
{
    QFETCH(QString, attributes);
    QFETCH(quint16, held);
    QFETCH(QString, typed);
    QFETCH(int, written);
    QVector<quint16> holding(20, 0);
    holding[10] = held;
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, attributes))), holding);
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const RowWidgets w = paramRowWidgets(*f.form, 10).value(0);
    QTest::mouseClick(w.read, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.slave.functions().size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.box->value().isEmpty(), 5000);
    if (!typed.isEmpty()) {
        QVERIFY(w.edit);
        w.edit->selectAll();
        QTest::keyClicks(w.edit, typed);
    }
    const QString value = w.box->value();
    QTest::mouseClick(w.modify, Qt::LeftButton);
    if (written >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(f.slave.functions(), (QVector<int>{3, 6, 3}), 5000);
        QCOMPARE(f.slave.holding(10), quint16(written));
        QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join('\n')));
        return;
    }
    const QString message = takeMessage(f);
    QVERIFY2(message.contains(QStringLiteral("“p10”")) && message.contains(value), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("0000000000")), qPrintable(message)); // no rounded form
    QTest::mouseClick(w.read, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.slave.functions().size(), 2, 5000);
    QCOMPARE(f.slave.functions(), (QVector<int>{3, 3}));
    QCOMPARE(f.slave.holding(10), held);
}

void TestWindowModbusParams::unechoedWriteIsDecidedByTheReadBack_data()
{
    QTest::addColumn<int>("echoMs"); // -1: never
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("readBackAnswered");
    QTest::addColumn<QString>("told"); // empty: written

    QTest::newRow("taken, its echo lost") << -1 << true << true << "";
    QTest::newRow("not taken, its echo lost") << -1 << false << true << "回读不符";
    QTest::newRow("the read-back unanswered too") << -1 << true << false << "写入失败：无应答";
    QTest::newRow("echoed after the row gave up waiting") << 1300 << true << true << "";
}

// A device takes a row's write but never echoes it, or only late: once the echo can no longer
// come, the read-back goes out, never while the echo is owed, and the value it finds is the outcome.
void TestWindowModbusParams::unechoedWriteIsDecidedByTheReadBack()
{
    QFETCH(int, echoMs);
    QFETCH(bool, taken);
    QFETCH(bool, readBackAnswered);
    QFETCH(QString, told);
    ParamPeer peer;
    QVERIFY(peer.isValid());
    peer.answerModbus(1, 5);
    peer.setRegister(10, 4);
    peer.echoModbusWrites(echoMs);
    if (!taken)
        peer.refuseWrites(10);
    if (!readBackAnswered)
        peer.dropModbusAnswers(1);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"), configOf(paramPage(paramRow(10, QString()))));
    f.start();
    QVERIFY(f.connectTo(peer.slavePath()));
    QLineEdit *edit = box(f, 10);
    QTest::keyClicks(edit, QStringLiteral("7"));
    QTest::mouseClick(f.rowButton(WindowCaptions::kWrite, 10), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(peer.modbusWrites(), 1, 5000);
    QCOMPARE(peer.registerValue(10), quint16(taken ? 7 : 4));
    QTRY_COMPARE_WITH_TIMEOUT(peer.modbusRequests(), 1, 10000);
    if (told.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!edit->isModified(), 5000);
        QCOMPARE(edit->text(), QStringLiteral("7"));
        QVERIFY(!markedFailed(edit));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(markedFailed(edit), 5000);
        QVERIFY2(edit->toolTip().contains(told), qPrintable(edit->toolTip()));
        QCOMPARE(edit->text(), QString::fromLatin1(taken ? "7" : "4"));
    }
    QCOMPARE(peer.modbusRequests(), 1);
    QCOMPARE(peer.overlaps(), 0);
}

// Where the desktop writes "25,5" a row's own 读取 and 修改, a page read and a save all keep
// "25.5"; only the auto-read labels follow the desktop.
void TestWindowModbusParams::decimalCommaDesktopKeepsThePoint()
{
    QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
    const QVector<quint16> float255 =
        ModbusPeers::floatWordsInOrder(QStringLiteral("ABCD"), 25.5f).value_or(QVector<quint16>{0, 0});
    QVector<quint16> holding(20, 0);
    holding[0] = 51;
    holding[10] = float255.value(0);
    holding[11] = float255.value(1);
    const QByteArray autoPage = "<PAGE caption=\"a\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"1\">"
                                "<ITEM caption=\"t\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"0.5\" unit=\"\"/></PAGE>";
    SlaveForm f;
    const QString error = f.open(configOf(paramPage(paramRow(10, "dataType=\"float32\"")), autoPage), holding);
    if (error == QLatin1String(ModbusPeers::kMissing))
        QSKIP(ModbusPeers::kMissing);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QLineEdit *edit = box(f, 10);
    QTest::mouseClick(f.rowButton(WindowCaptions::kRead, 10), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("25.5"), 5000);

    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("26.5"));
    QTest::mouseClick(f.rowButton(WindowCaptions::kWrite, 10), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!edit->isModified(), 5000);
    QCOMPARE(edit->text(), QStringLiteral("26.5"));
    QVERIFY(!markedFailed(edit));
    const QVector<quint16> float265 = ModbusPeers::floatWordsInOrder(QStringLiteral("ABCD"), 26.5f).value_or(QVector<quint16>());
    QCOMPARE((QVector<quint16>{f.slave.holding(10), f.slave.holding(11)}), float265);

    auto *area = f.child<FlowTabWidget>("pg_DYNC");
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(0), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("读取本页全部")));
    takeMessage(f);
    QCOMPARE(edit->text(), QStringLiteral("26.5"));
    const QString file = f.dir.filePath(QStringLiteral("set.csv"));
    QVERIFY(chooseFromContextMenu(f.form.get(), area->tabButton(0), QStringLiteral("paramSetMenu"),
                                  QStringLiteral("保存参数…")));
    QVERIFY(acceptFileDialog(f.form.get(), file));
    takeMessage(f);
    QCOMPARE(savedRows(file, {QStringLiteral("regs")}), QStringList{"regs/10=26.5"});

    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.label(QStringLiteral("V0"))->text(), QStringLiteral("25,5"), 5000);
}

QTEST_MAIN(TestWindowModbusParams)
#include "test_window_modbus_params.moc"

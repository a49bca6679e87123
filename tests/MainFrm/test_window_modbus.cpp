// Typed auto-read values, late answers and the pages' poll counters, end to end: the window on
// one end of a socat pty pair, a libmodbus RTU slave on the other. libmodbus also decodes the
// registers itself, as the independent reading the window's values must agree with.
#include "FormFixture.h"

#include "ConfigXml.h"
#include "FlowTabWidget.h"
#include "ModbusPeers.h"
#include "ParamPeer.h"
#include "VclLook.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

const char kHeader[] = "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/>"
                       "<NODE node1=\"\" node2=\"\" node3=\"\"/><GROUP_DYNC/><GROUP_FIX/><GROUP_AUTO>";
const char kFooter[] = "</GROUP_AUTO></KAVREL>";

// One auto-read row and the value the window should show for it.
struct TypedRow
{
    QString type;
    QString order;  // empty: not written
    double a = 0;
    double m = 1;
};

const QStringList kOrders = {QStringLiteral("ABCD"), QStringLiteral("CDAB"), QStringLiteral("BADC"),
                             QStringLiteral("DCBA")};

// Every type, and every 32-bit type in every order, a scaled one among them.
QVector<TypedRow> allTypes()
{
    QVector<TypedRow> rows = {{QStringLiteral("uint16"), {}, 0, 1}, {QStringLiteral("int16"), {}, 10, 0.5}};
    for (const char *type : {"uint32", "int32", "float32"})
        for (const QString &order : kOrders)
            rows.append({QLatin1String(type), order, 0, 1});
    rows.append({QStringLiteral("uint32"), {}, 0, 0.001});
    rows.append({QStringLiteral("float32"), {}, -1.5, 2});
    return rows;
}

int registerCount(const TypedRow &row)
{
    return row.type.endsWith(QLatin1String("16")) ? 1 : 2;
}

// What libmodbus makes of the registers at reg in the row's type and order.
std::optional<double> oracle(const TypedRow &row, const QVector<quint16> &regs, int reg)
{
    const quint16 first = regs.at(reg);
    if (row.type == QLatin1String("uint16"))
        return first;
    if (row.type == QLatin1String("int16"))
        return qint16(first);
    const quint16 second = regs.at(reg + 1);
    const QString order = row.order.isEmpty() ? QStringLiteral("ABCD") : row.order;
    if (row.type == QLatin1String("float32")) {
        const auto f = ModbusPeers::floatFromRegisters(order, first, second);
        return f ? std::optional<double>(*f) : std::nullopt;
    }
    // High word first is the macro's own reading; the other orders arrange the bytes as the float readers do.
    std::optional<qint64> bits;
    if (order == QLatin1String("ABCD")) {
        if (const auto v = ModbusPeers::int32FromRegisters(first, second))
            bits = quint32(*v);
    } else if (const auto v = ModbusPeers::bitsFromRegisters(order, first, second)) {
        bits = *v;
    }
    if (!bits)
        return std::nullopt;
    return row.type == QLatin1String("int32") ? double(qint32(quint32(*bits))) : double(quint32(*bits));
}

QByteArray pageXml(const QString &caption, int funcCode, int start, const QVector<TypedRow> &rows, int firstLabel)
{
    int regs = 0;
    for (const TypedRow &row : rows)
        regs += registerCount(row);
    QString xml = QStringLiteral("<P caption=\"%1\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"%2\" regLen=\"%3\"%4>")
                      .arg(caption)
                      .arg(start)
                      .arg(regs)
                      .arg(funcCode == 3 ? QString() : QStringLiteral(" funcCode=\"%1\"").arg(funcCode));
    int reg = start;
    for (int i = 0; i < rows.size(); ++i) {
        const TypedRow &row = rows.at(i);
        xml += QStringLiteral("<R caption=\"r%1\" hint=\"\" addr=\"%2\" constA=\"%3\" constM=\"%4\" unit=\"\" "
                              "dataType=\"%5\"%6/>")
                   .arg(firstLabel + i)
                   .arg(reg)
                   .arg(row.a)
                   .arg(row.m)
                   .arg(row.type)
                   .arg(row.order.isEmpty() ? QString() : QStringLiteral(" byteOrder=\"%1\"").arg(row.order));
        reg += registerCount(row);
    }
    return (xml + QStringLiteral("</P>")).toUtf8();
}

// Every digit of the value: the label's text, or where that is rounded to fit, the tooltip's
// line after the scaling constants.
QString fullValueText(const QLabel *label)
{
    const QString extra = label->toolTip().section(QLatin1Char('\n'), 1);
    return extra.isEmpty() ? label->text() : extra;
}

double labelNumber(const QLabel *label)
{
    QString text = fullValueText(label);
    text.replace(QLocale::system().decimalPoint(), QLatin1String("."));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : std::nan("");
}

QString tabTip(FlowTabWidget *area, int page)
{
    return area->tabButton(page)->toolTip();
}

int requestCount(const QString &tip)
{
    static const QRegularExpression requests(QStringLiteral("请求 (\\d+)"));
    const QRegularExpressionMatch match = requests.match(tip);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The window polling pages of a libmodbus slave (auto-read on). Empty, or what went wrong.
QString pollPages(SlaveForm &f, const QByteArray &pages, const QVector<quint16> &holding,
                  const QVector<quint16> &input = {})
{
    const QString error = f.open(QByteArray(kHeader) + pages + kFooter, holding, input);
    if (error.isEmpty())
        f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    return error;
}

} // namespace

class TestWindowModbus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void typesAgreeWithLibmodbus_data();
    void typesAgreeWithLibmodbus();
    void notANumberIsNeverShownAsOne();
    void longNumbersShowReadably();
    void lateAnswerNeverLandsOnAnotherPage();
    void firstAnswerAfterASilenceIsTaken();
    void bytesAroundTheAnswerInOneChunk_data();
    void bytesAroundTheAnswerInOneChunk();
    void pageTipsCountThePolls();
    void uncheckingDropsAPollWaitingForTheLine();
};

void TestWindowModbus::init()
{
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
}

void TestWindowModbus::typesAgreeWithLibmodbus_data()
{
    QTest::addColumn<QVector<quint16>>("registers");
    // Every byte differs, so a byte or word in the wrong place shows; the second set has the sign bits set.
    QTest::newRow("positive patterns") << QVector<quint16>{0x1234, 0x42F6, 0xE979, 0x0102, 0x0304, 0x4049, 0x0FDB};
    QTest::newRow("sign bits set") << QVector<quint16>{0xFF38, 0xC2F6, 0xE979, 0x8001, 0xFFFE, 0xC048, 0xF5C3};
}

// Function 3 and function 4 pages with every type and order; the slave holds the same pattern
// in both tables, the input registers elsewhere, so a page reading the wrong table shows zeros.
void TestWindowModbus::typesAgreeWithLibmodbus()
{
    QFETCH(QVector<quint16>, registers);
    const QVector<TypedRow> rows = allTypes();
    QVector<quint16> table(60);
    int regs = 0;
    for (const TypedRow &row : rows)
        regs += registerCount(row);
    // Fill the window's registers with the pattern, repeated.
    for (int k = 0; k < regs; ++k)
        table[10 + k] = registers.at(k % registers.size());

    // Labels are named after addr, unique over all pages: the input page reads 30 registers on.
    QVector<quint16> inputs(80);
    for (int k = 0; k < regs; ++k)
        inputs[40 + k] = table.at(10 + k);
    SlaveForm f;
    const QString error = pollPages(f, pageXml(QStringLiteral("holding"), 3, 10, rows, 0)
                                           + pageXml(QStringLiteral("input"), 4, 40, rows, 100),
                                    table, inputs);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (const int start : {10, 40}) {
        int reg = start;
        for (const TypedRow &row : rows) {
            QLabel *label = f.label(QStringLiteral("V%1").arg(reg));
            QVERIFY(label);
            const auto raw = oracle(row, start == 10 ? table : inputs, reg);
            QVERIFY(raw);
            const double expected = (*raw + row.a) * row.m;
            const QString what = QStringLiteral("%1 %2 at %3: window \"%4\", libmodbus %5")
                                     .arg(row.type, row.order)
                                     .arg(reg)
                                     .arg(label->text())
                                     .arg(expected, 0, 'g', 17);
            if (std::isnan(expected)) {
                QTRY_VERIFY2_WITH_TIMEOUT(label->text() == QLatin1String("NaN"), qPrintable(what), 6000);
            } else {
                // 15 significant digits are shown; a float as the digits it holds, within half its last place.
                const double floatPlace = row.type == QLatin1String("float32") ? std::fabs(*raw * row.m) * 6e-8 : 0;
                QTRY_VERIFY2_WITH_TIMEOUT(std::fabs(labelNumber(label) - expected)
                                              <= std::fabs(expected) * 1e-14 + floatPlace,
                                          qPrintable(what), 6000);
            }
            reg += registerCount(row);
        }
    }
    QVERIFY(f.messages().isEmpty());
}

void TestWindowModbus::notANumberIsNeverShownAsOne()
{
    // NaN high word first; −Inf low word first; +Inf bytes swapped; 0x00000000 then scaled by 0 stays 0.
    const QVector<TypedRow> rows = {{QStringLiteral("float32"), QStringLiteral("ABCD"), 0, 1},
                                    {QStringLiteral("float32"), QStringLiteral("CDAB"), 5, 2},
                                    {QStringLiteral("float32"), QStringLiteral("BADC"), 0, -1},
                                    {QStringLiteral("float32"), QStringLiteral("DCBA"), 0, 1}};
    const QVector<quint16> input = {0x7FC0, 0x0000, 0x0000, 0xFF80, 0x807F, 0x0000, 0x0000, 0x0000};
    SlaveForm f;
    const QString error = pollPages(f, pageXml(QStringLiteral("floats"), 4, 0, rows, 0), {}, input);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(f.label(QStringLiteral("V0"))->text(), QStringLiteral("NaN"), 5000);
    QCOMPARE(f.label(QStringLiteral("V2"))->text(), QStringLiteral("-Inf"));
    QCOMPARE(f.label(QStringLiteral("V4"))->text(), QStringLiteral("-Inf"));  // +Inf times −1
    QCOMPARE(f.label(QStringLiteral("V6"))->text(), QStringLiteral("0"));
}

// The value label keeps its 50 px: a long fraction shows whole in a smaller font; the largest
// counter and a negative one would need a font too small to read, so they show rounded with every
// digit in the tooltip; a short value brings the label's own font and tooltip back.
void TestWindowModbus::longNumbersShowReadably()
{
    const QVector<TypedRow> rows = {{QStringLiteral("uint32"), QStringLiteral("ABCD"), 0, 1},
                                    {QStringLiteral("int32"), QStringLiteral("ABCD"), 0, 1},
                                    {QStringLiteral("uint16"), {}, 0, 0.001}};
    const QVector<quint16> holding = {0xFFFF, 0xFFFF, 0x8000, 0x0000, 65535};
    SlaveForm f;
    const QString error = pollPages(f, pageXml(QStringLiteral("long"), 3, 0, rows, 0), holding);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList expected = {QStringLiteral("4294967295"), QStringLiteral("-2147483648"),
                                  QStringLiteral("65.535")};
    const QStringList names = {QStringLiteral("V0"), QStringLiteral("V2"), QStringLiteral("V4")};
    QLabel *counter = f.label(names.at(0));
    const QFont ownFont = counter->font();
    const QString constants = counter->toolTip();
    QTRY_COMPARE_WITH_TIMEOUT(fullValueText(counter), expected.at(0), 5000);
    for (int i = 0; i < names.size(); ++i) {
        QLabel *label = f.label(names.at(i));
        QCOMPARE(fullValueText(label).remove(QLocale::system().decimalPoint()),
                 QString(expected.at(i)).remove(QLatin1Char('.')));
        QCOMPARE(label->width(), 50);
        QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(label->text()));
        QVERIFY2(label->font().pixelSize() >= VclLook::kReadablePixelSize, qPrintable(label->text()));
    }
    QVERIFY2(counter->text().startsWith(QStringLiteral("4")) && counter->text().endsWith(QStringLiteral("E9")),
             qPrintable(counter->text()));
    QCOMPARE(counter->toolTip(), constants + QStringLiteral("\n4294967295"));
    QVERIFY(f.label(names.at(2))->toolTip().count(QLatin1Char('\n')) == 0);  // 65.535 shows whole

    f.slave.setRegister(0, 0);
    f.slave.setRegister(1, 7);
    QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QStringLiteral("7"), 5000);
    QCOMPARE(counter->font(), ownFont);
    QCOMPARE(counter->toolTip(), constants);
}

// Two pages ask device 1 for two registers each; the device answers each request 1.1 s late,
// after the window has asked for the other page. No label may ever show the other page's registers.
void TestWindowModbus::lateAnswerNeverLandsOnAnotherPage()
{
    QVector<quint16> table(102);
    table[0] = 22;
    table[1] = 23;
    table[100] = 983;
    table[101] = 984;
    const QByteArray pages =
        "<P caption=\"a\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"2\">"
        "<R caption=\"t\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/>"
        "<R caption=\"u\" hint=\"\" addr=\"1\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"
        "<P caption=\"b\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"100\" regLen=\"2\">"
        "<R caption=\"v\" hint=\"\" addr=\"100\" constA=\"0\" constM=\"1\" unit=\"\"/>"
        "<R caption=\"w\" hint=\"\" addr=\"101\" constA=\"0\" constM=\"1\" unit=\"\"/></P>";
    SlaveForm f;
    f.slave.setAnswerDelayMs(1100);
    const QString error = pollPages(f, pages, table);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Every text each label shows, as it changes.
    const QStringList names = {"V0", "V1", "V100", "V101"};
    QHash<QString, QSet<QString>> shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        for (const QString &name : names)
            shown[name].insert(f.label(name)->text());
    });
    sampler.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(f.label("V0")->text() == "22" && f.label("V100")->text() == "983", 15000);
    sampler.stop();

    const QHash<QString, QSet<QString>> allowed = {{"V0", {"0.00", "22"}}, {"V1", {"0.00", "23"}},
                                                   {"V100", {"0.00", "983"}}, {"V101", {"0.00", "984"}}};
    for (const QString &name : names)
        QVERIFY2(allowed.value(name).contains(shown.value(name)),
                 qPrintable(name + QStringLiteral(" showed ") + QStringList(shown.value(name).values()).join(", ")));
    const QString tips = tabTip(f.child<FlowTabWidget>("pg_AUTO"), 0) + tabTip(f.child<FlowTabWidget>("pg_AUTO"), 1);
    QVERIFY2(tips.contains(QStringLiteral("迟到")), qPrintable(tips));
}

// One page, so every request asks the same. The device falls silent until the page is grey, then
// answers the next request at once: that answer is the page's, not a late one.
void TestWindowModbus::firstAnswerAfterASilenceIsTaken()
{
    QVector<quint16> table(2);
    table[0] = 22;
    const QByteArray pages = "<P caption=\"a\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"2\">"
                             "<R caption=\"t\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></P>";
    SlaveForm f;
    const QString error = pollPages(f, pages, table);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto *area = f.child<FlowTabWidget>("pg_AUTO");
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V0")->text(), QStringLiteral("22"), 5000);
    f.slave.setAnswering(false);
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V0")->palette().color(QPalette::WindowText), VclLook::clGray, 15000);
    f.slave.setRegister(0, 55);
    f.slave.setAnswering(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V0")->text(), QStringLiteral("55"), 5000);
    QVERIFY(f.label("V0")->palette().color(QPalette::WindowText) != VclLook::clGray);
    QTRY_VERIFY_WITH_TIMEOUT(tabTip(area, 0).contains(QStringLiteral("正常 2")), 5000);
    QVERIFY2(!tabTip(area, 0).contains(QStringLiteral("迟到")), qPrintable(tabTip(area, 0)));
}

// Bytes the device sent just before or behind the poll's answer share its chunk: "$" replies go to
// their row, noise to the terminal alone, the answer to the page, and nothing counts as from another
// device.
void TestWindowModbus::bytesAroundTheAnswerInOneChunk_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("spoilt");  // the frame's CRC fails
    QTest::addColumn<QString>("box");  // what the box of address 2 shows
    QTest::addColumn<QString>("value"); // what the value label shows
    QTest::addColumn<QString>("count"); // in the page's tooltip once two polls were answered

    // Noise that opens like an answer of the polled device, declaring more bytes than come.
    const QByteArray noise = QByteArray::fromHex("0103ff5501fe00");
    QTest::newRow("one reply") << QByteArray("$2=77\r\n") << QByteArray() << false << "77" << "215" << "正常 2";
    QTest::newRow("two replies") << QByteArray("$3=5\r\n$2=78\r\n") << QByteArray() << false << "78" << "215" << "正常 2";
    QTest::newRow("a reply behind") << QByteArray() << QByteArray("$2=80\r\n") << false << "80" << "215" << "正常 2";
    QTest::newRow("replies around") << QByteArray("$3=5\r\n") << QByteArray("$2=82\r\n") << false << "82" << "215"
                                    << "正常 2";
    QTest::newRow("noise before") << noise << QByteArray() << false << "" << "215" << "正常 2";
    QTest::newRow("noise behind") << QByteArray() << noise << false << "" << "215" << "正常 2";
    QTest::newRow("noise around, a reply behind")
        << noise << noise + "$2=81\r\n" << false << "81" << "215" << "正常 2";
    QTest::newRow("a frame whose CRC fails is never taken")
        << QByteArray("$2=79\r\n") << QByteArray() << true << "79" << "0.00" << "校验错 2";
    QTest::newRow("nor one inside noise")
        << noise << noise << true << "" << "0.00" << "长度错 2";
}

void TestWindowModbus::bytesAroundTheAnswerInOneChunk()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, spoilt);
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(QString, count);

    ParamPeer peer;
    QVERIFY(peer.isValid());
    peer.answerModbus(1, 5, before, after);
    peer.spoilCrc(spoilt);
    peer.setRegister(0, 215);
    FormFixture f;
    QFile example(QStringLiteral(SERIALDESK_EXAMPLES "/config.xml"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    QByteArray xml = example.readAll();
    const qsizetype from = xml.indexOf("<GROUP_AUTO>") + 12;
    xml = xml.left(from)
          + "<PAGE caption=\"a\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"2\">"
            "<ITEM caption=\"t\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></PAGE>"
          + xml.mid(xml.indexOf("</GROUP_AUTO>"));
    f.writeFile(QStringLiteral("config.xml"), xml);
    f.start();
    QVERIFY(f.connectTo(peer.slavePath()));
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    auto *area = f.child<FlowTabWidget>("pg_AUTO");
    QTRY_VERIFY_WITH_TIMEOUT(tabTip(area, 0).contains(count), 8000);
    QCOMPARE(f.form->findChild<QLabel *>(QStringLiteral("V0"))->text(), value);
    QVERIFY2(!tabTip(area, 0).contains(QStringLiteral("地址错")), qPrintable(tabTip(area, 0)));
    QLineEdit *row = paramEdits(*f.form, 2).value(0);
    QVERIFY(row);
    QCOMPARE(row->text(), box);
}

// Page 0 is answered, page 1 asks beyond the slave's registers. The tab tooltips count it; clearing
// the receive area keeps the counts, reconnecting starts them again; a silent device greys page 0
// and its tooltip says why.
void TestWindowModbus::pageTipsCountThePolls()
{
    QVector<quint16> table(10);
    table[0] = 7;
    const QByteArray pages =
        "<P caption=\"ok\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"1\">"
        "<R caption=\"t\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"
        "<P caption=\"beyond\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"500\" regLen=\"1\">"
        "<R caption=\"u\" hint=\"\" addr=\"500\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"
        "<P caption=\"off\" protocol=\"modbus\" equAddr=\"1\" startReg=\"0\" regLen=\"1\"/>";
    SlaveForm f;
    const QString error = pollPages(f, pages, table);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto *area = f.child<FlowTabWidget>("pg_AUTO");

    QTRY_VERIFY_WITH_TIMEOUT(tabTip(area, 0).contains(QStringLiteral("正常 2")), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(tabTip(area, 1).contains(QStringLiteral("异常 2（02 非法数据地址 ×2）")), 8000);
    QVERIFY2(tabTip(area, 1).contains(QStringLiteral("最近：02 非法数据地址")), qPrintable(tabTip(area, 1)));
    QVERIFY2(tabTip(area, 2).contains(QStringLiteral("不轮询")), qPrintable(tabTip(area, 2)));

    const int before = requestCount(tabTip(area, 0));
    QTest::mouseClick(f.child<QPushButton>("btn_ClearRxmmo"), Qt::LeftButton);
    QVERIFY(requestCount(tabTip(area, 0)) >= before);

    QPushButton *connect = f.child<QPushButton>("btn_Connect");
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(f.connectTo(f.pair->a));
    QCOMPARE(requestCount(tabTip(area, 0)), 0);
    QCOMPARE(requestCount(tabTip(area, 1)), 0);

    QTRY_VERIFY_WITH_TIMEOUT(tabTip(area, 0).contains(QStringLiteral("正常 1")), 8000);
    f.slave.setAnswering(false);
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V0")->palette().color(QPalette::WindowText), VclLook::clGray, 15000);
    QVERIFY2(tabTip(area, 0).startsWith(QStringLiteral("数值为灰色")), qPrintable(tabTip(area, 0)));
    QVERIFY2(tabTip(area, 0).contains(QStringLiteral("最近：无应答")), qPrintable(tabTip(area, 0)));
}

// A parameter row's 读取 to a device that never answers holds the line for its timeout and then its
// late window; the poll of the tick meanwhile waits. Unchecking 自动读取 then drops it: it never
// reaches the device, nor counts as asked. Checked again, polling goes on.
void TestWindowModbus::uncheckingDropsAPollWaitingForTheLine()
{
    ParamPeer peer;
    QVERIFY(peer.isValid());
    peer.answerModbus(1, 5);
    peer.setRegister(0, 215);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"),
                configXml("<P caption=\"p\" protocol=\"MODBUS\" equAddr=\"2\"><R caption=\"r\" hint=\"\" addr=\"10\"/></P>",
                          "<P caption=\"a\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"1\">"
                          "<R caption=\"t\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"));
    f.start();
    f.child<QComboBox>("cbb_Baud")->setEditText(QStringLiteral("9600"));
    QVERIFY(f.connectTo(peer.slavePath()));
    auto *autoRead = f.child<QCheckBox>("chb_AutoRead");
    auto *area = f.child<FlowTabWidget>("pg_AUTO");
    QTest::mouseClick(autoRead, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.form->findChild<QLabel *>(QStringLiteral("V0"))->text(), QStringLiteral("215"), 5000);

    QTest::mouseClick(f.rowButton(WindowCaptions::kRead, 10), Qt::LeftButton);
    const int polled = peer.modbusRequests();
    const int asked = requestCount(tabTip(area, 0));
    QTRY_VERIFY_WITH_TIMEOUT(requestCount(tabTip(area, 0)) > asked, 3000);
    QCOMPARE(peer.modbusRequests(), polled);  // asked at the tick, waiting for the line
    QTest::mouseClick(autoRead, Qt::LeftButton);
    QVERIFY(!autoRead->isChecked());
    // Past the row's timeout and late window.
    QTest::qWait(3500);
    QCOMPARE(peer.modbusRequests(), polled);

    QTest::mouseClick(autoRead, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(peer.modbusRequests() > polled, 3000);
    // The dropped request was never asked, so never missed.
    QTRY_VERIFY_WITH_TIMEOUT(tabTip(area, 0).contains(QStringLiteral("正常 %1").arg(polled + 1)), 3000);
    QVERIFY2(tabTip(area, 0).contains(QStringLiteral("无应答 0")), qPrintable(tabTip(area, 0)));
}

QTEST_MAIN(TestWindowModbus)
#include "test_window_modbus.moc"

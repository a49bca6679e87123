/*
 * Parses one fixed XML config, flattens it into PageRows and checks the flat list: its order, the
 * grouping into pages, the lookup from address to value row, and what is left after a parse fault.
 * Each test parses the fixture anew, so the tests share only the constant text and can run in any
 * order. Expected row numbers are positions in the flat list, so a row added to the fixture shifts
 * them in several tests.
 */
#include "ConfigReader.h"
#include "PageRows.h"

#include <QtTest>

namespace {

// Three kinds of pages, an empty one among them, and value rows whose addr is written three ways.
const char kConfig[] = R"(<KAVREL appName="a" web="">
  <COMM Port="" Baud="9600"/><NODE node1="" node2="" node3=""/>
  <GROUP_DYNC>
    <P caption="运行"><R caption="设定" hint="0~400" addr="16"/><R caption="回差" hint="" addr="$11"/></P>
    <P caption="空"/>
    <P caption="报警"><R caption="设定2" hint="" addr="16"/></P>
  </GROUP_DYNC>
  <GROUP_FIX><P caption="命令"><R caption="启动" hint="h" cmdStr="$RUN=[NOW]#"/></P></GROUP_FIX>
  <GROUP_AUTO>
    <P caption="实时" protocol="MODBUS" equAddr="1" startReg="0" regLen="8">
      <R caption="温度" hint="PV" addr="0" constA="-400" constM="0.1" unit="℃"/>
      <R caption="计数" hint="" addr="2" constA=" 5 " constM="2" unit="" dataType="uint32" byteOrder="CDAB"/>
      <R caption="坏" hint="" addr="4" constA="abc" constM="1" unit=""/>
    </P>
    <P caption="十六" protocol="MODBUS" equAddr="1" startReg="16" regLen="2">
      <R caption="十六进制" hint="" addr="0x10" constA="0" constM="1" unit=""/>
      <R caption="前导零" hint="" addr="017" constA="0" constM="1" unit=""/>
    </P>
  </GROUP_AUTO>
</KAVREL>)";

// Turns a row into one line of text so that a failed comparison shows every checked field. An
// empty hint still leaves its blank, hence the two blanks in "回差  @17($11)".
QString summary(const PageRow &r)
{
    // Indexed by the numeric value of RowKind, so the letters must keep the order Param, Command,
    // Value, and a new kind needs its own letter here.
    static const char *const kinds[] = {"P", "C", "V"};
    // The three texts go in through a single arg call, which substitutes them in one pass, so a
    // "%1" inside a caption would not be taken for a marker.
    QString s = QStringLiteral("%1%2 %3/%4 %5").arg(QLatin1String(kinds[int(r.kind)])).arg(r.page).arg(r.pageCaption, r.caption, r.hint);
    if (r.kind == RowKind::Command)
        return s + QStringLiteral(" cmd ") + r.command;
    s += QStringLiteral(" @%1(%2)").arg(r.addr).arg(r.addrText);
    if (r.kind == RowKind::Value) {
        s += QStringLiteral(" t%1 o%2 %3 %4").arg(int(r.dataType)).arg(int(r.byteOrder)).arg(r.scalingText, r.unit);
        // A constant that is no number, such as "abc", leaves scaling unset, so it is tested
        // before being dereferenced.
        s += r.scaling ? QStringLiteral(" =%1,%2").arg(r.scaling->a).arg(r.scaling->m) : QStringLiteral(" =none");
    }
    return s;
}

} // namespace

class TestPageRows : public QObject
{
    Q_OBJECT
private slots:
    void rowsInCreationOrder();
    void pagesKeepEmptyOnes();
    void valuesReachPlainDecimalRowsOnly();
    void partialConfigGivesTheRowsRead();
};

void TestPageRows::rowsInCreationOrder()
{
    const ConfigReadResult read = readConfig(kConfig);
    // The message expression checks the fault again because the macro may evaluate it even when
    // the check passes.
    QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
    const PageRows rows(read.config);
    QStringList got;
    for (const PageRow &r : rows.rows())
        got << summary(r);
    // Page numbers restart for each kind and count empty pages, so 报警 is page 2. Addresses are
    // numbers beside their original text: "$11" and "0x10" are hexadecimal, 17 and 16, while "017"
    // is decimal 17, not octal 15.
    const QStringList expected = {
        QStringLiteral("P0 运行/设定 0~400 @16(16)"),
        QStringLiteral("P0 运行/回差  @17($11)"),
        QStringLiteral("P2 报警/设定2  @16(16)"),
        QStringLiteral("C0 命令/启动 h cmd $RUN=[NOW]#"),
        QStringLiteral("V0 实时/温度 PV @0(0) t%1 o%2 -400|0.1 ℃ =-400,0.1")
            .arg(int(ModbusDataType::UInt16)).arg(int(ModbusByteOrder::ABCD)),
        // Blanks around a constant are read as the label's tooltip always read them.
        QStringLiteral("V0 实时/计数  @2(2) t%1 o%2  5 |2  =5,2")
            .arg(int(ModbusDataType::UInt32)).arg(int(ModbusByteOrder::CDAB)),
        QStringLiteral("V0 实时/坏  @4(4) t%1 o%2 abc|1  =none").arg(int(ModbusDataType::UInt16)).arg(int(ModbusByteOrder::ABCD)),
        QStringLiteral("V1 十六/十六进制  @16(0x10) t%1 o%2 0|1  =0,1").arg(int(ModbusDataType::UInt16)).arg(int(ModbusByteOrder::ABCD)),
        QStringLiteral("V1 十六/前导零  @17(017) t%1 o%2 0|1  =0,1").arg(int(ModbusDataType::UInt16)).arg(int(ModbusByteOrder::ABCD)),
    };
    QCOMPARE(got, expected);
    QCOMPARE(rows.rowsOf(RowKind::Param), (QVector<int>{0, 1, 2}));
    QCOMPARE(rows.rowsOf(RowKind::Command), (QVector<int>{3}));
    QCOMPARE(rows.rowsOf(RowKind::Value), (QVector<int>{4, 5, 6, 7, 8}));
}

void TestPageRows::pagesKeepEmptyOnes()
{
    const PageRows rows(readConfig(kConfig).config);
    QStringList got;
    for (RowKind kind : {RowKind::Param, RowKind::Command, RowKind::Value})
        for (const RowPage &page : rows.pages(kind)) {
            QStringList indexes;
            for (int i : page.rows)
                indexes << QString::number(i);
            got << page.caption + QLatin1Char(':') + indexes.join(QLatin1Char(','));
        }
    QCOMPARE(got, (QStringList{QStringLiteral("运行:0,1"), QStringLiteral("空:"), QStringLiteral("报警:2"),
                               QStringLiteral("命令:3"), QStringLiteral("实时:4,5,6"), QStringLiteral("十六:7,8")}));
}

void TestPageRows::valuesReachPlainDecimalRowsOnly()
{
    const PageRows rows(readConfig(kConfig).config);
    // The argument is an address and the result a position in the flat list: address 2 gives row
    // 5. Row 6 is found by address 4 although it has no usable scaling.
    QCOMPARE(rows.valueRowOf(0), 4);
    QCOMPARE(rows.valueRowOf(2), 5);
    QCOMPARE(rows.valueRowOf(4), 6);
    // Parameter rows never take values; rows written "0x10" and "017" keep their first text.
    QCOMPARE(rows.valueRowOf(16), -1);
    QCOMPARE(rows.valueRowOf(17), -1);
    QCOMPARE(rows.valueRowOf(1), -1);
}

void TestPageRows::partialConfigGivesTheRowsRead()
{
    QByteArray xml(kConfig);
    // Only the row 坏 carries this text, so the fault falls on the third value row, after two good
    // ones.
    xml.replace("addr=\"4\"", "addr=\"x\"");
    const ConfigReadResult read = readConfig(xml);
    QVERIFY(read.fault);
    const PageRows rows(read.config);
    // The two rows before the fault and their page remain; the faulty row and the page 十六 behind
    // it do not appear.
    QCOMPARE(rows.rowsOf(RowKind::Value).size(), 2);
    QCOMPARE(rows.pages(RowKind::Value).size(), 1);
    QCOMPARE(rows.at(rows.size() - 1).caption, QStringLiteral("计数"));
    QCOMPARE(PageRows().size(), 0);
    QVERIFY(PageRows().pages(RowKind::Value).isEmpty());
}

QTEST_APPLESS_MAIN(TestPageRows)
#include "test_page_rows.moc"

// What a parameter row may be set to, as config.xml says it, judged apart from any window.
#include "ConfigReader.h"
#include "PageRows.h"
#include "ParamLimits.h"

#include <QtTest>

namespace {

// Each row carries one kind of limit, and its caption is the key by which the tests look it up, so
// captions must stay unique and match the table in writes_data.
const char kConfig[] = R"(<KAVREL appName="a" web="">
  <COMM Port="" Baud="9600"/><NODE node1="" node2="" node3=""/>
  <GROUP_DYNC><P caption="p">
    <R caption="range" hint="" addr="1" min="-0.5" max="8"/>
    <R caption="floor" hint="" addr="2" min="1e3"/>
    <R caption="ceiling" hint="" addr="3" max="10"/>
    <R caption="parity" hint="" addr="4" options="0:无校验|1:奇校验|2:偶校验"/>
    <R caption="free" hint="" addr="5"/>
    <R caption="read only" hint="" addr="6" readOnly="1"/>
  </P></GROUP_DYNC><GROUP_FIX/><GROUP_AUTO/></KAVREL>)";

// The result refers to a row held by the given PageRows, so callers keep that object in a variable
// for as long as they use the row.
const PageRow &rowNamed(const PageRows &rows, const QString &caption)
{
    for (const PageRow &row : rows.rows())
        if (row.caption == caption)
            return row;
    // qFatal ends the run, so a misspelled caption stops here and no return value is needed.
    qFatal("no row %s", qPrintable(caption));
}

PageRows fixtureRows()
{
    const ConfigReadResult read = readConfig(kConfig);
    // A faulty config can still yield rows, so a broken fixture has to be stopped here or the
    // tests would run on a partial list.
    if (read.fault)
        qFatal("fixture: %s", qPrintable(read.fault->message));
    return PageRows(read.config);
}

} // namespace

class TestParamLimits : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs this table with writes() by name and runs that method once per row; the column
    // names and types must match its QFETCH lines.
    void writes_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("fault"); // a part of the fault; empty: may be written

        // Both bounds are inclusive, and the comparison is numeric: "8.000" equals the limit "8",
        // while "8.001" is refused.
        QTest::newRow("range: the bounds themselves") << "range" << "-0.5" << "";
        QTest::newRow("range: max, written another way") << "range" << "8.000" << "";
        QTest::newRow("range: above") << "range" << "8.001" << "值 8.001 超出允许的范围 -0.5～8";
        QTest::newRow("range: below") << "range" << "-1" << "-0.5～8";
        QTest::newRow("range: hexadecimal is no number here") << "range" << "0x5" << "不是数字";
        QTest::newRow("range: a decimal comma is no number") << "range" << "1,5" << "不是数字";
        QTest::newRow("range: infinity is no number") << "range" << "inf" << "不是数字";
        // The fault repeats the bound as the config writes it, "1e3" rather than 1000.
        QTest::newRow("min only") << "floor" << "999" << "≥ 1e3";
        QTest::newRow("min only, far above") << "floor" << "1e9" << "";
        QTest::newRow("max only") << "ceiling" << "11" << "≤ 10";
        QTest::newRow("max only, far below") << "ceiling" << "-1e9" << "";
        QTest::newRow("option") << "parity" << "2" << "";
        QTest::newRow("option by number: 1.0 is 1") << "parity" << "1.0" << "";
        QTest::newRow("not an option") << "parity" << "3" << "值“3”不是可选的值（0 无校验，1 奇校验，2 偶校验）";
        QTest::newRow("an option's text is not its value") << "parity" << "奇校验" << "不是可选的值";
        QTest::newRow("no limits: anything") << "free" << "whatever" << "";
        QTest::newRow("read-only is no limit of the value") << "read only" << "5" << "";
    }

    void writes()
    {
        QFETCH(QString, row);
        QFETCH(QString, value);
        QFETCH(QString, fault);
        const PageRows rows = fixtureRows();
        const QString found = writeLimitFault(rowNamed(rows, row), value);
        // An empty expectation demands no fault at all; otherwise a fragment is enough, so a table
        // row need not repeat the whole message.
        if (fault.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(fault), qPrintable(found));
        // A value read is marked for what a write would be refused for; nothing read, no mark.
        QCOMPARE(readLimitMark(rowNamed(rows, row), value), found);
        QCOMPARE(readLimitMark(rowNamed(rows, row), QString()), QString());
    }

    void options()
    {
        const PageRows rows = fixtureRows();
        const PageRow &parity = rowNamed(rows, QStringLiteral("parity"));
        // The result is a position in the option list, or -1 for no match. Values are matched as
        // numbers, so "+2" finds the option written "2".
        QCOMPARE(optionIndex(parity, QStringLiteral("0")), 0);
        QCOMPARE(optionIndex(parity, QStringLiteral("+2")), 2);
        QCOMPARE(optionIndex(parity, QStringLiteral(" 1 ")), 1); // a device's padding
        QCOMPARE(optionIndex(parity, QStringLiteral("5")), -1);
        QCOMPARE(optionIndex(parity, QString()), -1);
        QCOMPARE(optionLabel(parity.options.at(1)), QStringLiteral("1 奇校验"));
        // The limits also take a plain number. With options only the listed values pass, so 0.5 is
        // refused although it lies between 0 and 1.
        QCOMPARE(writeLimitFault(parity, 2.0), QString());
        QVERIFY(!writeLimitFault(parity, 0.5).isEmpty());
        const PageRow &range = rowNamed(rows, QStringLiteral("range"));
        QCOMPARE(writeLimitFault(range, -0.5), QString());
        // Just above the maximum of 8 is already refused; the bound has no tolerance of this size.
        QVERIFY(!writeLimitFault(range, 8.000001).isEmpty());
        QVERIFY(hasLimits(parity));
        QVERIFY(!hasLimits(rowNamed(rows, QStringLiteral("free"))));
        // Being read-only does not count as a limit, in line with the table row that lets such a
        // row take 5.
        QVERIFY(!hasLimits(rowNamed(rows, QStringLiteral("read only"))));
    }
};

QTEST_GUILESS_MAIN(TestParamLimits)
#include "test_param_limits.moc"

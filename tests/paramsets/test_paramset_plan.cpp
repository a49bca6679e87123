// A page write's plan and a job's summary, without a window.
#include "ParamCommands.h"
#include "ParamSetPlan.h"

#include <QtTest>

namespace {

// Builds a row on page p with no limits. For lastRead, std::nullopt means the row was never read,
// while an empty QString means it was read and found empty; the plan treats the two differently.
PageWriteRow row(const char *caption, qint32 addr, const char *text, std::optional<QString> lastRead)
{
    return {{QStringLiteral("p"), QString::fromUtf8(caption), addr, QString::fromUtf8(text), 0}, lastRead, PageRow()};
}

// A bound that is not given has an empty text as well, so limits(std::nullopt, 8) is a row with
// only an upper bound.
PageRow limits(std::optional<double> min, std::optional<double> max, bool readOnly = false)
{
    PageRow r;
    r.min = min;
    r.max = max;
    r.minText = min ? QString::number(*min) : QString();
    r.maxText = max ? QString::number(*max) : QString();
    r.readOnly = readOnly;
    return r;
}

// A row that takes one of two listed values. Each option has its text, its number and its label.
PageRow parity()
{
    PageRow r;
    r.options = {{QStringLiteral("0"), 0, QStringLiteral("无校验")}, {QStringLiteral("1"), 1, QStringLiteral("奇校验")}};
    return r;
}

// Only the limits are added to the plain row. Their addr is not filled from the addr argument, so
// a test that works with registers has to set it itself.
PageWriteRow limited(const char *caption, qint32 addr, const char *text, std::optional<QString> lastRead, const PageRow &l)
{
    PageWriteRow r = row(caption, addr, text, lastRead);
    r.limits = l;
    return r;
}

// The write function follows from the width: 6 writes a single Modbus register, 16 writes several,
// as a 32-bit type needs.
PageRow registers(int device, ModbusDataType type)
{
    PageRow r;
    r.modbusDevice = quint8(device);
    r.dataType = type;
    r.scaling = Scaling{0, 1};
    r.writeFunc = modbusRegisterCount(type) == 1 ? 6 : 16;
    return r;
}

RegisterRow onRegisters(const char *page, qint32 addr, const char *value, ModbusDataType type, int device = 1)
{
    // The address must be set before modbusParamTarget is called, since the target is worked out
    // from this row. The result is dereferenced without a check, so the arguments have to describe
    // a row that has a target.
    PageRow r = registers(device, type);
    r.addr = addr;
    return {{QString::fromUtf8(page), QStringLiteral("r"), addr, QString::fromUtf8(value), 0}, *modbusParamTarget(r)};
}

// Turns the changes into one comparable string. For example p/b (2):6>7@1 is the row named p/b
// (2), going from 6 to 7, at index 1 of the rows given to the plan.
QString changesText(const PageWritePlan &plan)
{
    QStringList parts;
    for (const PageWritePlan::Change &c : plan.changes)
        parts << QStringLiteral("%1:%2>%3@%4").arg(c.name, c.oldValue, c.newValue).arg(c.row);
    return parts.join(QLatin1Char(' '));
}

// The index is the task's place in the list of tasks, not a row's, because one task can stand for
// several rows.
ParamResult result(int index, ParamOutcome outcome)
{
    ParamResult r;
    r.index = index;
    r.outcome = outcome;
    return r;
}

} // namespace

// The bodies follow in pairs. A column added in a _data function needs a QFETCH of the same name
// and type in its partner.
class TestParamSetPlan : public QObject
{
    Q_OBJECT
private slots:
    void pageWrite_data();
    void pageWrite();
    void pageWriteHoldsToLimits_data();
    void pageWriteHoldsToLimits();
    void jobSummary_data();
    void jobSummary();
    void registersGivenTwoValues_data();
    void registersGivenTwoValues();
};

void TestParamSetPlan::pageWrite_data()
{
    QTest::addColumn<QList<PageWriteRow>>("rows");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("focusRow");
    QTest::addColumn<QString>("changes");
    // The old value shown for a row that was never read, in place of an empty text that would look
    // like one read from the device.
    const QString none = QStringLiteral("（未读取）");

    // Row a equals its last read and row c was never read but is empty, so neither counts. Only b
    // remains, at index 1.
    QTest::newRow("only rows differing from the last read")
        << QList<PageWriteRow>{row("a", 1, "5", QStringLiteral("5")), row("b", 2, "7", QStringLiteral("6")),
                               row("c", 3, "", std::nullopt)}
        << QString() << -1 << QStringLiteral("p/b (2):6>7@1");
    QTest::newRow("never read, any text is a change")
        << QList<PageWriteRow>{row("a", 1, "9", std::nullopt)} << QString() << -1
        << QStringLiteral("p/a (1):%1>9@0").arg(none);
    // Row a was read as empty and is still empty, so it is unchanged. Row b was read as empty too,
    // and its old value shows as nothing before the > sign.
    QTest::newRow("read empty, cleared stays unchanged")
        << QList<PageWriteRow>{row("a", 1, "", QString()), row("b", 2, "x", QString())} << QString() << -1
        << QStringLiteral("p/b (2):>x@1");
    // Only the first row differs from its own last read. Both hold 8 for address 4, so there is no
    // conflict and the write goes out once, under the name of row 0.
    QTest::newRow("an address twice is one change, its first row")
        << QList<PageWriteRow>{row("a", 4, "8", QStringLiteral("1")), row("a2", 4, "8", QStringLiteral("8"))}
        << QString() << -1 << QStringLiteral("p/a (4):1>8@0");
    QTest::newRow("nothing changed")
        << QList<PageWriteRow>{row("a", 1, "5", QStringLiteral("5")), row("b", 2, "", std::nullopt)}
        << QStringLiteral("本页没有改动的参数：每一行都与上次读取的值相同。") << -1 << QString();
    QTest::newRow("no rows") << QList<PageWriteRow>{}
                             << QStringLiteral("本页没有改动的参数：每一行都与上次读取的值相同。") << -1 << QString();
    // The refusal here is only a marker. pageWrite sees it and checks parts of the message instead
    // of its full wording.
    QTest::newRow("one address, two texts")
        << QList<PageWriteRow>{row("a", 4, "8", QStringLiteral("1")), row("a2", 4, "9", QStringLiteral("1"))}
        << QStringLiteral("SENTINEL conflict") << -1 << QString();
    // Row a is a good change from 1 to 2, yet the expected changes are empty: one value that
    // cannot be sent holds back the whole page. The focus goes to index 2.
    QTest::newRow("a value the command cannot carry, its row takes the focus")
        << QList<PageWriteRow>{row("a", 1, "2", QStringLiteral("1")), row("b", 2, "3", QStringLiteral("3")),
                               row("c", 3, "4#5", QStringLiteral("4"))}
        << QStringLiteral("p/c (3)：%1。未发送任何内容。").arg(writeValueMessage(WriteValueCheck::HasHash)) << 2
        << QString();
    {
        // A uint32 over registers 10-11 and a uint16 at 11 on one page: 327686 puts 6 into 11.
        PageWriteRow wide = limited("w", 10, "327686", QStringLiteral("458752"), registers(1, ModbusDataType::UInt32));
        // 327686 is 5 * 65536 + 6, so register 10 gets 5 and 11 gets 6. The last read 458752 is 7
        // * 65536 + 0, which agreed with the 0 in this row. This row is unchanged, yet its 0 still
        // clashes with the 6.
        PageWriteRow low = limited("n", 11, "0", QStringLiteral("0"), registers(1, ModbusDataType::UInt16));
        wide.limits.addr = 10;
        low.limits.addr = 11;
        QTest::newRow("rows over one register with two values")
            << QList<PageWriteRow>{wide, low}
            << QStringLiteral("p/w (10) 与 p/n (11) 给设备 1 的寄存器 11 两个不同的值（6 与 0）。未发送任何内容。") << -1
            << QString();
        // With 6 here both rows give register 11 the same value. The row now differs from its last
        // read of 0, so it becomes a change of its own beside the wide one.
        low.row.value = QStringLiteral("6");
        QTest::newRow("rows over one register agreeing")
            << QList<PageWriteRow>{wide, low} << QString() << -1
            << QStringLiteral("p/w (10):458752>327686@0 p/n (11):0>6@1");
    }
    // The text 1 2 would not pass as a value to send, but it equals the last read and is left out
    // before that check matters.
    QTest::newRow("an unchanged bad value is not sent, so not refused")
        << QList<PageWriteRow>{row("a", 1, "1 2", QStringLiteral("1 2")), row("b", 2, "3", QStringLiteral("2"))}
        << QString() << -1 << QStringLiteral("p/b (2):2>3@1");
}

void TestParamSetPlan::pageWrite()
{
    QFETCH(QList<PageWriteRow>, rows);
    QFETCH(QString, refusal);
    QFETCH(int, focusRow);
    QFETCH(QString, changes);
    const PageWritePlan plan = planPageWrite(rows);
    // For the marker only two things are tested: that the second row of the pair is named and that
    // the message ends by saying nothing was sent.
    if (refusal == QStringLiteral("SENTINEL conflict")) {
        // valueConflict names the pair; the plan adds that nothing went out.
        QVERIFY2(plan.refusal.contains(QStringLiteral("a2")) && plan.refusal.endsWith(QStringLiteral("。未发送任何内容。")),
                 qPrintable(plan.refusal));
    } else {
        QCOMPARE(plan.refusal, refusal);
    }
    QCOMPARE(plan.focusRow, focusRow);
    QCOMPARE(changesText(plan), changes);
}

void TestParamSetPlan::pageWriteHoldsToLimits_data()
{
    QTest::addColumn<QList<PageWriteRow>>("rows");
    QTest::addColumn<QString>("refused"); // name=value, one per refused row
    QTest::addColumn<QString>("skipped");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("focusRow");
    QTest::addColumn<QString>("changes");

    // Both ends belong to the range: 8 passes in the first row below, and 9 is refused in the
    // others.
    const PageRow range = limits(1, 8);
    // The text 1.0 matches the option with number 1, so options are compared as numbers. The
    // change still carries the text as typed.
    QTest::newRow("within the range and among the options")
        << QList<PageWriteRow>{limited("a", 1, "8", QStringLiteral("1"), range), limited("b", 2, "1.0", QStringLiteral("0"), parity())}
        << QString() << QString() << QString() << -1 << QStringLiteral("p/a (1):1>8@0 p/b (2):0>1.0@1");
    // Refused rows do not stop the plan: all three changes are listed and refusal stays empty. A
    // caller must therefore look at refused as well before it writes.
    QTest::newRow("one row out: every refused row listed, focus on the first")
        << QList<PageWriteRow>{limited("a", 1, "3", QStringLiteral("1"), range), limited("b", 2, "2", QStringLiteral("0"), parity()),
                               limited("c", 3, "9", QStringLiteral("1"), range)}
        << QStringLiteral("p/b (2)=2 p/c (3)=9") << QString() << QString() << 1
        << QStringLiteral("p/a (1):1>3@0 p/b (2):0>2@1 p/c (3):1>9@2");
    QTest::newRow("a device value out of range, unchanged, is not written, so not refused")
        << QList<PageWriteRow>{limited("a", 1, "50", QStringLiteral("50"), range), limited("b", 2, "5", QStringLiteral("4"), range)}
        << QString() << QString() << QString() << -1 << QStringLiteral("p/b (2):4>5@1");
    // For row a the 9 lies within 0 to 100, but a2 allows only 1 to 8 at the same address. The
    // refusal names a2 and focuses it, while the single change keeps the name of row a.
    QTest::newRow("one address on a page twice: the other row's limits hold too")
        << QList<PageWriteRow>{limited("a", 1, "9", QStringLiteral("1"), limits(0, 100)),
                               limited("a2", 1, "9", QStringLiteral("1"), range)}
        << QStringLiteral("p/a2 (1)=9") << QString() << QString() << 1 << QStringLiteral("p/a (1):1>9@0");
    // One bound is enough to demand a number, so x is refused although no minimum is set.
    QTest::newRow("no number in a range row")
        << QList<PageWriteRow>{limited("a", 1, "x", QStringLiteral("1"), limits(std::nullopt, 8))}
        << QStringLiteral("p/a (1)=x") << QString() << QString() << 0 << QStringLiteral("p/a (1):1>x@0");
    // The read-only row differs from its last read but is only named in skipped. It is not a
    // refusal, so it takes no focus and the other row still goes out.
    QTest::newRow("a read-only row is skipped, the rest written")
        << QList<PageWriteRow>{limited("v", 4, "2.0", QStringLiteral("1.0"), limits(std::nullopt, std::nullopt, true)),
                               row("b", 2, "5", QStringLiteral("4"))}
        << QString() << QStringLiteral("p/v (4)") << QString() << -1 << QStringLiteral("p/b (2):4>5@1");
    // With nothing left to write the usual refusal is given, followed by a line that counts and
    // names the skipped rows. Otherwise the user would read that nothing had changed despite an
    // edit.
    QTest::newRow("only read-only rows changed: nothing to write, and why")
        << QList<PageWriteRow>{limited("v", 4, "2.0", QStringLiteral("1.0"), limits(std::nullopt, std::nullopt, true))}
        << QString() << QStringLiteral("p/v (4)")
        << QStringLiteral("本页没有改动的参数：每一行都与上次读取的值相同。\n只读，不写入（1 行）：p/v (4)") << -1 << QString();
}

void TestParamSetPlan::pageWriteHoldsToLimits()
{
    QFETCH(QList<PageWriteRow>, rows);
    QFETCH(QString, refused);
    QFETCH(QString, skipped);
    QFETCH(QString, refusal);
    QFETCH(int, focusRow);
    QFETCH(QString, changes);
    const PageWritePlan plan = planPageWrite(rows);
    QStringList refusedRows;
    for (const PageWritePlan::Refused &r : plan.refused) {
        refusedRows << r.name + QLatin1Char('=') + r.value;
        // Each reason has to quote the offending value, whatever its other wording.
        QVERIFY2(r.why.contains(r.value), qPrintable(r.why));
    }
    QCOMPARE(refusedRows.join(QLatin1Char(' ')), refused);
    QCOMPARE(plan.skipped.join(QLatin1Char(' ')), skipped);
    QCOMPARE(plan.refusal, refusal);
    QCOMPARE(plan.focusRow, focusRow);
    QCOMPARE(changesText(plan), changes);
}

void TestParamSetPlan::jobSummary_data()
{
    QTest::addColumn<bool>("writes");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QVector<QStringList>>("taskRows");
    QTest::addColumn<QVector<ParamResult>>("results");
    QTest::addColumn<QString>("text");
    // Three tasks cover four rows, since the first stands for address 1 on two pages. The summary
    // counts rows, so these numbers differ from the number of results.
    const QVector<QStringList> tasks{{QStringLiteral("p/a (1)"), QStringLiteral("q/a (1)")}, {QStringLiteral("p/b (2)")},
                                     {QStringLiteral("p/c (3)")}};

    QTest::newRow("all read, an address on two pages is two rows")
        << false << false << tasks
        << QVector<ParamResult>{result(0, ParamOutcome::Read), result(1, ParamOutcome::Read), result(2, ParamOutcome::Read)}
        << QStringLiteral("4 行已读取。");
    // No answer for task 0 fails both of its rows and the mismatch fails one more, which makes 3.
    // The unchanged row is the 1 counted as written.
    QTest::newRow("written, unchanged counts as done, failures named per row")
        << true << false << tasks
        << QVector<ParamResult>{result(0, ParamOutcome::NoAnswer), result(1, ParamOutcome::Unchanged),
                                result(2, ParamOutcome::Mismatch)}
        << QStringLiteral("1 行已写入，3 行失败：\np/a (1)：无应答\nq/a (1)：无应答\np/c (3)：回读不符");
    // The one result covers two rows, hence 2 of 4. Tasks without a result are not listed as
    // failures.
    QTest::newRow("cancelled after the first task")
        << false << true << tasks << QVector<ParamResult>{result(0, ParamOutcome::Read)}
        << QStringLiteral("已取消：完成 2 / 4 行。\n2 行已读取。");
    QTest::newRow("cancelled before any") << true << true << tasks << QVector<ParamResult>{}
                                          << QStringLiteral("已取消：完成 0 / 4 行。\n0 行已写入。");
}

void TestParamSetPlan::jobSummary()
{
    QFETCH(bool, writes);
    QFETCH(bool, cancelled);
    QFETCH(QVector<QStringList>, taskRows);
    QFETCH(QVector<ParamResult>, results);
    QFETCH(QString, text);
    // The leading :: is needed, because inside the class the plain name finds this slot and not
    // the function under test.
    QCOMPARE(::jobSummary(writes, cancelled, taskRows, results), text);
}

void TestParamSetPlan::registersGivenTwoValues_data()
{
    using T = ModbusDataType;
    QTest::addColumn<QList<RegisterRow>>("rows");
    QTest::addColumn<QString>("conflict"); // a part of the message; empty: none

    // Page B's uint32 at 10 is registers 10 (5) and 11 (6).
    QTest::newRow("two pages over register 10, two values")
        << QList<RegisterRow>{onRegisters("B", 10, "327686", T::UInt32), onRegisters("A", 10, "7", T::UInt16)}
        << QStringLiteral("B/r (10) 与 A/r (10) 给设备 1 的寄存器 10 两个不同的值（5 与 7）");
    // 327686 puts 5 into register 10, the same as the other page's value, so sharing the register
    // is allowed.
    QTest::newRow("two pages over register 10, one value")
        << QList<RegisterRow>{onRegisters("B", 10, "327686", T::UInt32), onRegisters("A", 10, "5", T::UInt16)}
        << QString();
    // As a 32-bit float 12.5 is 0x41480000. The high word goes to register 10 and the low word, 0,
    // to register 11, where page A wants 1.
    QTest::newRow("the second register of a float")
        << QList<RegisterRow>{onRegisters("A", 11, "1", T::UInt16), onRegisters("B", 10, "12.5", T::Float32)}
        << QStringLiteral("寄存器 11 两个不同的值（1 与 0）");
    QTest::newRow("the same register of two devices")
        << QList<RegisterRow>{onRegisters("A", 10, "1", T::UInt16, 1), onRegisters("B", 10, "2", T::UInt16, 2)}
        << QString();
    // A uint32 at 10 ends with register 11 and the next starts at 12, so different values there do
    // not meet.
    QTest::newRow("neighbours that do not overlap")
        << QList<RegisterRow>{onRegisters("A", 10, "1", T::UInt32), onRegisters("B", 12, "2", T::UInt32)}
        << QString();
    // The text abc gives no register content to compare, so this check reports nothing, even
    // though both rows name register 10.
    QTest::newRow("a value no register takes is refused elsewhere")
        << QList<RegisterRow>{onRegisters("A", 10, "abc", T::UInt16), onRegisters("B", 10, "2", T::UInt16)}
        << QString();
}

void TestParamSetPlan::registersGivenTwoValues()
{
    QFETCH(QList<RegisterRow>, rows);
    QFETCH(QString, conflict);
    const QString message = registerConflict(rows);
    // An empty message means no conflict. It needs its own exact comparison, because every string
    // contains the empty one and contains would pass on any message.
    if (conflict.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.contains(conflict), qPrintable(message));
}

// This creates a QCoreApplication but no GUI application, so the plan and the summary have to work
// without widgets.
QTEST_GUILESS_MAIN(TestParamSetPlan)
#include "test_paramset_plan.moc"

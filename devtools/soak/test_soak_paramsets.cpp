// The soak's oracle for parameter sets: that a value the device never held for a parameter, a
// stale one after a proven write, and a saved set that differs from what the device sent are
// caught, and that the values the soak types are ones the window will write.
#include "ConfigReader.h"
#include "ConfigXml.h"
#include "ParamSetWatch.h"

#include <QtTest>

namespace {

// Plays short scripted conversations with a device into ParamSetWatch and checks at each step
// whether a value is accepted or reported as a fault. A data row is a list of steps that one
// interpreter turns into calls: a job starts, its tasks finish one by one, the job ends, with
// received bytes, new device processes and saved sets in between. The parsed configuration is
// shared, but each script gets a fresh watch, so nothing learnt in one row reaches the next. A
// second test asks the same class which value should be written after a given one.
const QByteArray kConfig = configXml(R"(    <PAGE caption="数值">
      <ITEM caption="上限" hint="" addr="20"/>
      <ITEM caption="下限" hint="" addr="21"/>
    </PAGE>
    <PAGE caption="寄存器" protocol="MODBUS" equAddr="1">
      <ITEM caption="速率" hint="" addr="301" options="0:4800|1:9600|2:19200|3:38400"/>
      <ITEM caption="延时" hint="" addr="304" constM="0.1" min="0" max="60"/>
      <ITEM caption="修正" hint="" addr="305" dataType="int16" constM="0.01" min="-5" max="5" writeFunc="16"/>
      <ITEM caption="运行" hint="" addr="306" dataType="uint32" readOnly="1"/>
    </PAGE>
)");

// "$20" is the "$" parameter 20, "m304" register 304 of device 1.
ParamTask task(const QString &word)
{
    // "W$21=211" splits into kind W, rest "$21" and value "211"; "Rm304" has no equals sign, so
    // its value stays empty.
    const QString kind = word.left(1);
    QString rest = word.mid(1);
    QString value;
    if (const qsizetype eq = rest.indexOf(QLatin1Char('=')); eq >= 0) {
        value = rest.mid(eq + 1);
        rest = rest.left(eq);
    }
    std::optional<ModbusParamTarget> modbus;
    if (rest.startsWith(QLatin1Char('m'))) {
        ModbusParamTarget target;
        target.device = 1;
        target.reg = quint16(rest.mid(1).toInt());
        modbus = target;
    }
    // The number starts behind the "$" or "m" marker. For "m304" the address is 304 too, the same
    // as the target's register. Any kind but W becomes a read.
    return {rest.mid(1).toInt(), kind == QLatin1String("W") ? ParamTask::Write : ParamTask::Read, value, modbus};
}

ParamSetRow savedRow(const QString &word)
{
    // "数值:20=200"
    const QString page = word.section(QLatin1Char(':'), 0, 0);
    // An open-ended section keeps later separators, so a value may itself hold a colon or an
    // equals sign. It cannot hold a space, because steps are split at spaces.
    const QString rest = word.section(QLatin1Char(':'), 1);
    return {page, QString(), rest.section(QLatin1Char('='), 0, 0).toInt(), rest.section(QLatin1Char('='), 1), 0};
}

} // namespace

class TestSoakParamSets : public QObject
{
    Q_OBJECT

    DeviceConfig config;
    // Filled from config in initTestCase, which QtTest runs before the tests; row() returns
    // references, so do not rebuild it while one is in use.
    PageRows rows;

    // Pages count from 0 in the order of kConfig, so row(1, 304) is the 延时 row.
    const PageRow &row(int page, qint32 addr) const
    {
        for (int r : rows.rowsOf(RowKind::Param))
            if (rows.at(r).page == page && rows.at(r).addr == addr)
                return rows.at(r);
        // qFatal does not return, so a wrong address in a data row ends the program and no path
        // leaves without a row.
        qFatal("no row %d on page %d", addr, page);
    }

private slots:
    void initTestCase()
    {
        const ConfigReadResult read = readConfig(kConfig);
        // The message is chosen by a condition so that an absent fault is never dereferenced.
        QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->message : QString()));
        config = read.config;
        rows = PageRows(config);
    }

    // Steps, each checked as it runs: "job R$20 W$21=211 Rm304" starts a job; "got 0 200" is task
    // 0's value, "got! 0 210" one that must be refused; "none 0" is no answer; "end" ends the job;
    // "life" a new device process; "saved 数值:20=200 ..." and "saved! ..." a set saved after it;
    // "line $20=v" a chunk holding that line, as the device's noise sends one; "part b" a chunk
    // of those bytes.
    void followsTheDevice_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("each row's own initial value") << QStringList{"job R$20 R$21 Rm304 Rm305", "got 0 200",
                                                                     "got 1 210", "got 2 30", "got 3 0", "end"};
        QTest::newRow("another row's value") << QStringList{"job R$20", "got! 0 210"};
        // 30.0 passes where the row above has 30, so the spelling of a register value does not
        // matter; 30.1 is one step of constM away and is refused.
        QTest::newRow("a register row by number") << QStringList{"job Rm304 Rm304", "got 0 30.0", "got! 1 30.1"};
        // The write's own result of 201 replaces the initial 200, so a 200 that was right before
        // is now stale.
        QTest::newRow("a proven write, then the old value") << QStringList{"job W$20=201", "got 0 201", "end",
                                                                            "job R$20", "got! 0 200"};
        QTest::newRow("a written register") << QStringList{"job Wm304=30.1", "got 0 30.1", "end", "job Rm304",
                                                                "got 0 30.1", "got! 0 30"};
        // Without an answer both outcomes stay possible: the reads may give 200, if the write was
        // lost, or 201, if it arrived.
        QTest::newRow("a failed write may have landed") << QStringList{"job W$20=201", "none 0", "end",
                                                                        "job R$20 R$20", "got 0 200", "got 1 201"};
        QTest::newRow("a new life knows only its initial values")
            << QStringList{"job W$20=201", "got 0 201", "end", "life", "job R$20", "got! 0 201"};
        // The second job spans the restart, with 201 read before it and 200 after it. Once that
        // job has ended only the new process counts, so the last 201 is refused.
        QTest::newRow("a life ends during a job")
            << QStringList{"job W$20=201", "got 0 201", "end", "job R$20 R$20", "got 0 201", "life", "got 1 200", "end",
                           "job R$20", "got 0 200", "end", "job R$20", "got! 0 201"};
        // The job was already running when the process changed, so a late 201 is still accepted
        // within it.
        QTest::newRow("the ended life's last reply comes after its end")
            << QStringList{"job W$20=201", "got 0 201", "end", "job R$20", "life", "got 0 201", "end", "job R$20",
                           "got 0 200"};
        // One watch judges three sets in turn: 30.0 matches the 30 that was sent, while 201 and
        // 30.1 were never sent.
        QTest::newRow("the saved set holds what was sent")
            << QStringList{"job R$20 Rm304", "got 0 200", "got 1 30", "saved 数值:20=200 寄存器:304=30.0",
                           "saved! 数值:20=201", "saved! 寄存器:304=30.1"};
        QTest::newRow("a stray whole line for that address")
            << QStringList{"line $20=gamj", "job R$20", "got 0 gamj"};
        // The value is cut after "ga" and its line end comes in the second chunk, so the watch has
        // to join chunks before it can see the line.
        QTest::newRow("a stray line behind other bytes, across two chunks")
            << QStringList{"part \x01\x03$20=ga", "part mj\r\n", "job R$20", "got 0 gamj"};
        QTest::newRow("a stray line for another address") << QStringList{"line $21=gamj", "job R$20", "got! 0 gamj"};
        QTest::newRow("a garbled stray line carries nothing")
            << QStringList{"line $20=ga\x01mj", "job R$20", "got! 0 ga\x01mj"};
        // 999 passes for address 21 because its read got no answer, which leaves nothing to
        // compare it with.
        QTest::newRow("a row without an answer is not judged in the set")
            << QStringList{"job R$20 R$21", "got 0 200", "none 1", "saved 数值:20=200 数值:21=999"};
    }
    void followsTheDevice()
    {
        QFETCH(QStringList, steps);
        ParamSetWatch watch(config, rows, QLatin1Char('.'));
        QVector<ParamTask> tasks;
        for (const QString &step : steps) {
            const QStringList words = step.split(QLatin1Char(' '));
            const QString verb = words.first();
            // The mark stays part of the verb, which is why "got" and "saved" are matched by
            // prefix below.
            const bool refused = verb.endsWith(QLatin1Char('!'));
            if (verb == QLatin1String("job")) {
                tasks.clear();
                for (const QString &word : words.mid(1))
                    tasks.append(task(word));
                watch.jobStarted(tasks);
            } else if (verb.startsWith(QLatin1String("got")) || verb == QLatin1String("none")) {
                ParamResult result;
                result.index = words.at(1).toInt();
                result.outcome = verb == QLatin1String("none") ? ParamOutcome::NoAnswer : ParamOutcome::Read;
                // value() gives an empty string when the word is absent, as in "none 0".
                result.value = words.value(2);
                result.addr = tasks.value(result.index).addr; // as the exchange reports it
                const QString fault = watch.rowFinished(result);
                // Passes when exactly one holds: the fault is empty, or the step was marked as
                // refused. A "got!" that raises no fault therefore fails the test.
                QVERIFY2(fault.isEmpty() != refused, qPrintable(step + QLatin1String(": ") + fault));
            } else if (verb == QLatin1String("part")) {
                watch.chunkReceived(words.at(1).toUtf8());
            } else if (verb == QLatin1String("line")) {
                // Behind other bytes, and again as a line of its own.
                const QByteArray bytes = words.at(1).toUtf8();
                watch.chunkReceived("noise" + bytes + "\r\n" + bytes + "\r\n");
            } else if (verb == QLatin1String("end")) {
                watch.jobFinished();
            } else if (verb == QLatin1String("life")) {
                watch.newLife();
            } else if (verb.startsWith(QLatin1String("saved"))) {
                QList<ParamSetRow> saved;
                for (const QString &word : words.mid(1))
                    saved.append(savedRow(word));
                const QString fault = watch.checkSaved(saved);
                QVERIFY2(fault.isEmpty() != refused, qPrintable(step + QLatin1String(": ") + fault));
            } else {
                // A mistyped verb fails the row; skipping it would let the script pass with a
                // check left out.
                QFAIL(qPrintable(QLatin1String("unknown step ") + step));
            }
        }
    }

    void nextValue_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("addr");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next"); // "-": none

        QTest::newRow("a $ number goes up by one") << 0 << 20 << "200" << "201";
        // "abc" cannot be counted up, so the step starts from the device's initial 200 and gives
        // 201.
        QTest::newRow("a $ text steps from what the device holds") << 0 << 20 << "abc" << "201";
        QTest::newRow("the next option") << 1 << 301 << "1" << "2";
        QTest::newRow("after the last option the first") << 1 << 301 << "3" << "0";
        QTest::newRow("an unread drop-down takes the first") << 1 << 301 << "" << "0";
        QTest::newRow("one raw step up") << 1 << 304 << "30" << "30.1";
        // 60 + 0.1 would exceed max, so the step goes down: 60 - 0.1 = 59.9.
        QTest::newRow("at the maximum one step down") << 1 << 304 << "60" << "59.9";
        QTest::newRow("a hundredth step") << 1 << 305 << "0" << "0.01";
        QTest::newRow("at the int16 row's maximum") << 1 << 305 << "5" << "4.99";
        QTest::newRow("read-only") << 1 << 306 << "7" << "-";
    }
    void nextValue()
    {
        QFETCH(int, page);
        QFETCH(int, addr);
        QFETCH(QString, current);
        QFETCH(QString, next);
        const ParamSetWatch watch(config, rows, QLatin1Char('.'));
        const auto got = watch.nextValue(row(page, addr), current);
        // An empty optional, meaning the row offers nothing to write, becomes "-" so that it
        // compares with the data column.
        QCOMPARE(got.value_or(QStringLiteral("-")), next);
    }
};

// Creates a QCoreApplication only, so the tests need no display.
QTEST_GUILESS_MAIN(TestSoakParamSets)
#include "test_soak_paramsets.moc"

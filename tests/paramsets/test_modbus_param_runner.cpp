// The job runner with MODBUS rows against libmodbus as the device, over a pseudo-terminal.
#include "ModbusPeers.h"
#include "ParamJobRunner.h"
#include "PtyPeer.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <unistd.h>

namespace {

// Runs a ParamJobRunner over Modbus rows and checks what it reports. One test joins it through a
// pseudo-terminal to a slave process and compares text lines made from the results; the other
// feeds it hand-made frames through a JobLine and decides itself when the request counts as sent.
// Both build their rows with mb() and address the same device number.
constexpr int kDevice = 5;

ParamTask mb(int reg, ModbusDataType type, ParamTask::Kind kind = ParamTask::Read, const char *value = "",
             ModbusByteOrder order = ModbusByteOrder::ABCD, double m = 1)
{
    ModbusParamTarget t;
    t.device = kDevice;
    t.reg = quint16(reg);
    t.type = type;
    t.order = order;
    t.scaling = Scaling{0, m};
    // The function code follows the type's width: one register takes the single write, a wider
    // type such as Float32 the multiple one.
    t.writeFunc = modbusRegisterCount(type) == 1 ? kWriteSingleRegister : kWriteMultipleRegisters;
    return ParamTask{reg, kind, QString::fromUtf8(value), t};
}

} // namespace

class TestModbusParamRunner : public QObject
{
    Q_OBJECT

private slots:
    void readsWritesAndReadsBack();
    void takesNothingThatCameBeforeItsRequestWentOut();
};

void TestModbusParamRunner::readsWritesAndReadsBack()
{
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
    using T = ModbusDataType;
    PtyPeer pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    // Addresses 0 to 29 exist, so a two-register row fits at 28 but not at 29.
    QVector<quint16> registers(30, 0);
    registers[10] = 7;
    // 0x41B6 then 0x0952, high word first, is the Float32 22.75455.
    registers[11] = 0x41B6;
    registers[12] = 0x0952;
    // 0xFF06 is -250 as Int16; the row's factor 0.1 makes it -25.
    registers[13] = 0xFF06;
    ModbusSlave slave;
    const QString error = slave.start(pty.slavePath(), kDevice, registers);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QVector<ParamTask> tasks = {
        mb(10, T::UInt16), mb(11, T::Float32), mb(13, T::Int16, ParamTask::Read, "", ModbusByteOrder::ABCD, 0.1),
        mb(20, T::UInt16, ParamTask::Write, "300"),
        mb(14, T::Float32, ParamTask::Write, "-22.75455", ModbusByteOrder::CDAB),
        mb(10, T::UInt16, ParamTask::Verify, "7"),
        mb(28, T::Int32, ParamTask::Verify, "-2", ModbusByteOrder::DCBA),
        mb(29, T::UInt32, ParamTask::Read), // runs past the map's end
        mb(14, T::Float32, ParamTask::Read, "", ModbusByteOrder::CDAB),
        mb(20, T::UInt16),
    };
    ParamExchange::Timing timing;
    timing.timeoutMs = 2000;
    ParamJobRunner job(tasks, timing, [&](const QByteArray &bytes) { pty.write(bytes); });
    // Declared after pty and job, so it is destroyed before the objects its handler uses.
    QSocketNotifier notifier(pty.masterFd(), QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, &job, [&] {
        char buffer[512];
        const ssize_t n = ::read(pty.masterFd(), buffer, sizeof buffer);
        if (n > 0)
            job.feed(QByteArray(buffer, int(n)));
    });
    QSignalSpy finished(&job, &ParamJobRunner::finished);
    job.start();
    // The wait runs the event loop, without which the notifier would deliver no bytes.
    QVERIFY(finished.wait(30000));

    QStringList got;
    for (const ParamResult &r : job.results())
        got << QStringLiteral("%1 %2 %3 %4").arg(r.index).arg(outcomeText(r.outcome), r.value, r.error);
    const QStringList expected = {
        "0 已读取 7 ",
        "1 已读取 22.75455 ",
        "2 已读取 -25 ",
        "3 已写入 300 ",
        "4 已写入 -22.75455 ",
        "5 未变 7 ",
        "6 已写入 -2 ",
        "7 无应答  设备拒绝：异常 02（非法数据地址）",
        "8 已读取 -22.75455 ",
        "9 已读取 300 ",
    };
    QCOMPARE(got, expected);
}

// On a shared line the request waits its turn; an answer of the very shape it awaits arriving
// meanwhile (another asker's, from the same device) is not its answer.
void TestModbusParamRunner::takesNothingThatCameBeforeItsRequestWentOut()
{
    QList<LineQueue::Request> submitted;
    // Submitting only records the request; nothing counts as sent until the test calls sent().
    JobLine line{[&](const LineQueue::Request &request) { submitted << request; }, [] {}};
    ParamExchange::Timing timing;
    timing.timeoutMs = 2000;
    ParamJobRunner job({mb(10, ModbusDataType::UInt16)}, timing, line);
    QSignalSpy finished(&job, &ParamJobRunner::finished);
    job.start();
    QCOMPARE(submitted.size(), 1);
    // Device 5, function 3, two data bytes, value 7: a valid answer to this row in all but its
    // timing.
    job.feed(withModbusCrc(QByteArray::fromHex("0503020007")));
    submitted.first().sent();
    // The same frame with value 9, so the final value shows which of the two was taken.
    job.feed(withModbusCrc(QByteArray::fromHex("0503020009")));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(job.results().size(), 1);
    QCOMPARE(job.results().first().outcome, ParamOutcome::Read);
    QCOMPARE(job.results().first().value, QStringLiteral("9"));
}

QTEST_GUILESS_MAIN(TestModbusParamRunner)
#include "test_modbus_param_runner.moc"

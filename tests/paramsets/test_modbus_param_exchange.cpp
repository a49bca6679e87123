// The MODBUS parameter exchange on its own: requests and time in, rows' outcomes out, against a
// scripted device whose answers come at set times after the request they follow.
#include "ModbusParamExchange.h"
#include "ReferenceCrc.h"

#include <QTest>

#include <map>

namespace {

// Bytes arriving afterMs after the request they follow went out.
struct Chunk
{
    // Counted from the request and not from the chunk before; drive() adds it to the time of
    // sending.
    int afterMs = 0;
    QByteArray bytes;
};
using Script = QVector<QVector<Chunk>>; // per request, in the order they are sent
using Tasks = QVector<ParamTask>;

// The reason why most frames in the tables begin with 05.
constexpr int kDevice = 5;

// Turns hex text into a full frame by adding the CRC, so the tables show frames without it:
// "0503020007" becomes seven bytes.
QByteArray f(const char *hexText)
{
    return withBitwiseModbusCrc(QByteArray::fromHex(QByteArray(hexText)));
}

// Builds one MODBUS row. The defaults make a plain read from device 5 in ABCD order without
// scaling, so a test names only what matters to it.
ParamTask mb(int reg, ModbusDataType type, ParamTask::Kind kind = ParamTask::Read, const char *value = "",
             int device = kDevice, ModbusByteOrder order = ModbusByteOrder::ABCD, double m = 1)
{
    ModbusParamTarget t;
    t.device = quint8(device);
    t.reg = quint16(reg);
    t.type = type;
    t.order = order;
    t.scaling = Scaling{0, m};
    // A type of one register is written with function 6, a wider one with function 16. The write
    // frames expected in the tables depend on this.
    t.writeFunc = modbusRegisterCount(type) == 1 ? kWriteSingleRegister : kWriteMultipleRegisters;
    return ParamTask{reg, kind, QString::fromUtf8(value), t};
}

ParamTask ascii(int addr)
{
    // Without a MODBUS target the row is asked with a $GETP command; in the mixed rows these stand
    // beside those from mb().
    return ParamTask{addr, ParamTask::Read, QString(), std::nullopt};
}

QString outcomeName(ParamOutcome outcome)
{
    // There is no default branch; a value not listed would give an empty name and so fail the
    // comparison of results.
    switch (outcome) {
    case ParamOutcome::Read:
        return QStringLiteral("Read");
    case ParamOutcome::Written:
        return QStringLiteral("Written");
    case ParamOutcome::Unchanged:
        return QStringLiteral("Unchanged");
    case ParamOutcome::NoAnswer:
        return QStringLiteral("NoAnswer");
    case ParamOutcome::Mismatch:
        return QStringLiteral("Mismatch");
    }
    return {};
}

// "index outcome value", then " !error" when there is one.
QString resultText(const ParamResult &r)
{
    // Outcome and value go into one arg() call, so a percent sign in a value is not taken for a
    // place mark. An empty value leaves the blank before it, hence "0 NoAnswer " in the tables,
    // and two blanks when an error follows.
    QString text = QStringLiteral("%1 %2 %3").arg(r.index).arg(outcomeName(r.outcome), r.value);
    if (!r.error.isEmpty())
        text += QStringLiteral(" !") + r.error;
    return text;
}

struct Run
{
    QStringList sent; // hex, or the text of a $ command
    // Runs in step with sent: entry i is the time at which request i was taken from the exchange.
    QList<qint64> sentAt;
    QStringList results;
};

// Drives the exchange on a clock of its own: the next answer chunk or the exchange's deadline,
// whichever comes first, until it is done.
Run drive(const Tasks &tasks, const Script &script, int retries)
{
    // A request times out after 1000 ms and the line must then be quiet for 50 ms. The times in
    // the scripts are chosen around these two numbers.
    ParamExchange::Timing timing;
    timing.timeoutMs = 1000;
    timing.drainMs = 50;
    timing.retries = retries;
    MixedParamExchange job(tasks, timing);
    Run run;
    std::multimap<qint64, QByteArray> due; // equal times keep their order
    qint64 now = 0;
    // Called after each step. It must see a request at the very time it is made, as that time is
    // the start for the answers to it.
    const auto collect = [&] {
        const QByteArray out = job.takeOutgoing();
        if (!out.isEmpty()) {
            // A MODBUS frame to device 5 or 6 cannot begin with '$', so the first byte tells the
            // two kinds apart.
            run.sent << (out.startsWith('$') ? QString::fromLatin1(out) : QString::fromLatin1(out.toHex()));
            run.sentAt << now;
            // The n-th request gets the n-th script entry. value() gives an empty list past the
            // end, so a request without an entry meets a silent device.
            for (const Chunk &chunk : script.value(run.sent.size() - 1))
                due.emplace(now + chunk.afterMs, chunk.bytes);
        }
        for (const ParamResult &r : job.takeResults())
            run.results << resultText(r);
    };
    job.start(now);
    collect();
    // The bound ends the test even if the exchange asks without end; the lists compared afterwards
    // then show what it did.
    for (int step = 0; step < 1000 && !job.isFinished(); ++step) {
        const auto deadline = job.deadline();
        // A chunk due at the same moment as the deadline is delivered first, so an answer just on
        // the limit still counts as in time. With no deadline set, the next chunk is simply
        // delivered.
        if (!due.empty() && (!deadline || due.begin()->first <= *deadline)) {
            // Time must not run backwards, even if the chunk or the deadline lies before the
            // present time.
            now = std::max(now, due.begin()->first);
            // Copied out before the entry is erased, for erasing destroys the bytes.
            const QByteArray bytes = due.begin()->second;
            due.erase(due.begin());
            job.receive(bytes, now);
        } else if (deadline) {
            now = std::max(now, *deadline);
            job.advance(now);
        } else {
            // Nothing is on its way and the exchange waits for no time, so no further step could
            // change anything. The results so far are returned and show the gap.
            break;
        }
        collect();
    }
    return run;
}

QString req(const char *hexText)
{
    // Gives an expected request the same form that drive() records: lower case hex with the CRC.
    return QString::fromLatin1(f(hexText).toHex());
}

// Device 5's answer to a read of values.size() registers.
QByteArray readAnswer(const QVector<quint16> &values)
{
    QByteArray frame;
    // The byte count is one byte, enough for the 125 registers (250 bytes) of the longest read.
    frame.append(char(kDevice)).append(char(3)).append(char(2 * values.size()));
    for (quint16 v : values)
        frame.append(char(v >> 8)).append(char(v & 0xFF));
    return withBitwiseModbusCrc(frame);
}

} // namespace

// Qt needs the types declared to keep them in test columns, and the declaration has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Tasks)

class TestModbusParamExchange : public QObject
{
    Q_OBJECT

private slots:
    void timings_data();
    void timings();
    void cancelStopsAfterTheRowInFlight();
    void theLateWindowHoldsOnlyTheDeviceThatWasLate();
    void longRunsAreSplitIntoReadsOfAtMost125();
    void anAnswerBegunAsTheBufferPassesItsLimitIsFound();
};

// Each row gives the rows to exchange, the device's script, the retries, and then the requests and
// results that must come out.
void TestModbusParamExchange::timings_data()
{
    QTest::addColumn<Tasks>("tasks");
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("results");

    using T = ModbusDataType;
    // Three rows of device 5 one after the other: uint16 at 10, float32 at 11-12, int16 x0.1 at 13.
    const Tasks page = {mb(10, T::UInt16), mb(11, T::Float32), mb(13, T::Int16, ParamTask::Read, "", kDevice,
                                                                     ModbusByteOrder::ABCD, 0.1)};
    // The data are 8 bytes: 0007 is 7, 41B60952 the float 22.75455, and FF06 is -250, which times
    // 0.1 gives -25.
    const QByteArray pageAnswer = f("0503080007" "41B60952" "FF06");
    // Registers 10 to 13, that is 1 + 2 + 1 = 4, fit one request because the rows follow each
    // other without a gap.
    const QString pageRead = req("0503000A0004");
    const QStringList pageValues = {"0 Read 7", "1 Read 22.75455", "2 Read -25"};
    const QStringList pageLost = {"0 NoAnswer ", "1 NoAnswer ", "2 NoAnswer "};
    QByteArray badCrc = pageAnswer;
    // Turns the first value from 7 into 8 but leaves the CRC of the old bytes. If the check were
    // skipped, the result would read 8.
    badCrc[4] = char(0x08);

    QTest::newRow("a page in one read") << page << Script{{{5, pageAnswer}}} << 0 << QStringList{pageRead}
                                        << pageValues;
    // The 13 bytes come as 3, 5 and 5, with the second cut inside the last value.
    QTest::newRow("an answer split in three")
        << page << Script{{{2, pageAnswer.left(3)}, {6, pageAnswer.mid(3, 5)}, {12, pageAnswer.mid(8)}}} << 0
        << QStringList{pageRead} << pageValues;
    QTest::newRow("another device's answer first") << page << Script{{{3, f("0603020001")}, {8, pageAnswer}}} << 0
                                                   << QStringList{pageRead} << pageValues;
    QTest::newRow("a poll's function 4 answer first") << page << Script{{{3, f("0504020001")}, {8, pageAnswer}}}
                                                      << 0 << QStringList{pageRead} << pageValues;
    // Device and function are right, but the byte count is 2 where four registers need 8, so the
    // frame cannot be the answer to this request.
    QTest::newRow("another page's answer of the device first")
        << page << Script{{{3, f("0503020009")}, {8, pageAnswer}}} << 0 << QStringList{pageRead} << pageValues;
    QTest::newRow("a noise byte before the answer") << page << Script{{{3, "\x7F"}, {8, pageAnswer}}} << 0
                                                    << QStringList{pageRead} << pageValues;
    // The three bytes look like the head of an answer with 250 data bytes. Waiting for those would
    // run into the timeout; the true answer must be found inside what seems to be their data.
    QTest::newRow("noise that claims a long frame before the answer")
        << page << Script{{{3, QByteArray("\x05\x03\xFA", 3)}, {8, pageAnswer}}} << 0 << QStringList{pageRead}
        << pageValues;
    // The tail begins in the middle of a frame and so has no head that fits; the search has to
    // move on past it.
    QTest::newRow("the answer behind the tail of a late one")
        << page << Script{{{3, pageAnswer.mid(6)}, {8, pageAnswer}}} << 0 << QStringList{pageRead} << pageValues;
    QTest::newRow("a bad CRC is no answer") << page << Script{{{5, badCrc}}} << 0 << QStringList{pageRead}
                                            << pageLost;
    QTest::newRow("no answer") << page << Script{} << 0 << QStringList{pageRead} << pageLost;
    // The first request has an empty script entry and the second the answer. With one retry the
    // same read goes out twice.
    QTest::newRow("no answer, the retry answered") << page << Script{{}, {{5, pageAnswer}}} << 1
                                                   << QStringList{pageRead, pageRead} << pageValues;
    // The answer comes at 1020 ms, after the timeout at 1000 but before the retry is sent, so it
    // is dropped. The retry's own answer holds 8 in place of 7 to show which of the two was used.
    QTest::newRow("a late answer falls in the quiet before the retry")
        << page << Script{{{1020, pageAnswer}}, {{5, f("0503080008" "41B60952" "FF06")}}} << 1
        << QStringList{pageRead, pageRead} << QStringList{"0 Read 8", "1 Read 22.75455", "2 Read -25"};
    // Device 6 is asked at 1050 ms, so the answer of device 5 at 1100 falls into its waiting time.
    // The device number keeps it out, and device 6's own answer is taken at 1150.
    QTest::newRow("a late answer is not the next device's")
        << Tasks{mb(10, T::UInt16), mb(10, T::UInt16, ParamTask::Read, "", 6)}
        << Script{{{1100, f("0503020007")}}, {{100, f("0603020009")}}} << 0
        << QStringList{req("0503000A0001"), req("0603000A0001")} << QStringList{"0 NoAnswer ", "1 Read 9"};
    // Every answer 1.1 s after its request, the timeout 1 s: until a late answer can no longer
    // come, the device is asked nothing, or that answer would be taken for the next row's.
    QTest::newRow("a late answer is never the next row's")
        << Tasks{mb(70, T::UInt16), mb(80, T::UInt16)}
        << Script{{{1100, f("05030202BC")}}, {{1100, f("0503020320")}}} << 0
        << QStringList{req("050300460001"), req("050300500001")} << QStringList{"0 NoAnswer ", "1 NoAnswer "};
    // The first answer holds 700 and the second 800. Both have the same device, function and
    // length, so nothing in the frame could tell them apart; only waiting before the second
    // request does.
    QTest::newRow("a late answer is never the next row's, which answers in time")
        << Tasks{mb(70, T::UInt16), mb(80, T::UInt16)}
        << Script{{{1100, f("05030202BC")}}, {{100, f("0503020320")}}} << 0
        << QStringList{req("050300460001"), req("050300500001")} << QStringList{"0 NoAnswer ", "1 Read 800"};
    // The late answer says 700 and the retry's 701, so the result shows which was taken. The retry
    // waits too, since the late frame would fit it just as well.
    QTest::newRow("a late answer is not the retry's")
        << Tasks{mb(70, T::UInt16)} << Script{{{1100, f("05030202BC")}}, {{200, f("05030202BD")}}} << 1
        << QStringList{req("050300460001"), req("050300460001")} << QStringList{"0 Read 701"};
    // The registers between the two rows belong to none of them and are not asked for.
    QTest::newRow("registers apart are read apart")
        << Tasks{mb(10, T::UInt16), mb(30, T::UInt16)} << Script{{{5, f("0503020007")}}, {{5, f("0503020009")}}}
        << 0 << QStringList{req("0503000A0001"), req("0503001E0001")} << QStringList{"0 Read 7", "1 Read 9"};
    // Only rows that go upwards are joined, so 11 before 10 makes two reads, and the results keep
    // the order of the rows.
    QTest::newRow("rows out of register order are read apart")
        << Tasks{mb(11, T::UInt16), mb(10, T::UInt16)} << Script{{{5, f("0503020009")}}, {{5, f("0503020007")}}}
        << 0 << QStringList{req("0503000B0001"), req("0503000A0001")} << QStringList{"0 Read 9", "1 Read 7"};
    // Both rows take their value from the same two bytes: FFFF is 65535 as uint16 and -1 as int16.
    QTest::newRow("one register twice is read once")
        << Tasks{mb(10, T::UInt16), mb(10, T::Int16)} << Script{{{5, f("050302FFFF")}}} << 0
        << QStringList{req("0503000A0001")} << QStringList{"0 Read 65535", "1 Read -1"};
    // One bad register makes the device refuse the whole read. Asking each row alone limits the
    // loss to row 1, which gets the refusal as its error, while rows 0 and 2 are read.
    QTest::newRow("a refused page read is asked row by row")
        << page << Script{{{5, f("058302")}}, {{5, f("0503020007")}}, {{5, f("058302")}}, {{5, f("050302FF06")}}}
        << 0 << QStringList{pageRead, req("0503000A0001"), req("0503000B0002"), req("0503000D0001")}
        << QStringList{"0 Read 7", "1 NoAnswer  !设备拒绝：异常 02（非法数据地址）", "2 Read -25"};
    QTest::newRow("a row refused alone") << Tasks{mb(10, T::UInt16)} << Script{{{5, f("058304")}}} << 0
                                         << QStringList{req("0503000A0001")}
                                         << QStringList{"0 NoAnswer  !设备拒绝：异常 04（从站设备故障）"};

    // 300 is 012C in hex and register 20 is 0014, as in the frames below.
    const ParamTask write300 = mb(20, T::UInt16, ParamTask::Write, "300");
    const QString writeReq = req("05060014012C");
    const QByteArray echo = f("05060014012C");
    const QString readBack = req("050300140001");
    const QByteArray holds300 = f("050302012C");
    QTest::newRow("write, echo, read-back") << Tasks{write300} << Script{{{5, echo}}, {{5, holds300}}} << 0
                                            << QStringList{writeReq, readBack} << QStringList{"0 Written 300"};
    // The echo says the write was taken, yet the register holds 100. The read-back decides, and
    // its value is the one reported.
    QTest::newRow("the read-back differs") << Tasks{write300} << Script{{{5, echo}}, {{5, f("0503020064")}}} << 0
                                           << QStringList{writeReq, readBack} << QStringList{"0 Mismatch 100"};
    // A missing echo does not fail the row; after the wait the read-back is sent, and 300 in the
    // register is proof enough.
    QTest::newRow("no echo: the read-back alone proves") << Tasks{write300} << Script{{}, {{5, holds300}}} << 0
                                                         << QStringList{writeReq, readBack}
                                                         << QStringList{"0 Written 300"};
    // The echo says 299, so it is passed over as if none had come, and the read-back settles the
    // row.
    QTest::newRow("an echo of another value is not taken")
        << Tasks{write300} << Script{{{5, f("05060014012B")}}, {{5, holds300}}} << 0
        << QStringList{writeReq, readBack} << QStringList{"0 Written 300"};
    // The read-back goes out 2.5 s after the write, once its late answer can no longer come.
    QTest::newRow("an echo after the read-back went out is not its answer")
        << Tasks{write300} << Script{{{2550, echo}}, {{100, holds300}}} << 0 << QStringList{writeReq, readBack}
        << QStringList{"0 Written 300"};
    // The echo comes 50 ms after the read-back was sent. Taken for its answer, it would report a
    // write that no read has proved.
    QTest::newRow("the echo stands in for the read-back's answer: no answer")
        << Tasks{write300} << Script{{{2550, echo}}} << 0 << QStringList{writeReq, readBack}
        << QStringList{"0 NoAnswer "};
    // After a refusal no read-back is sent, as there is nothing to prove.
    QTest::newRow("a write refused") << Tasks{write300} << Script{{{5, f("058603")}}} << 0
                                     << QStringList{writeReq}
                                     << QStringList{"0 NoAnswer  !设备拒绝：异常 03（非法数据值）"};
    // The write was echoed, but without a read the value is not proved, so the row ends as
    // NoAnswer and carries the refusal.
    QTest::newRow("a read-back refused") << Tasks{write300} << Script{{{5, echo}}, {{5, f("058306")}}} << 0
                                         << QStringList{writeReq, readBack}
                                         << QStringList{"0 NoAnswer  !设备拒绝：异常 06（从站设备忙）"};
    // The retry repeats the read-back alone; the write is sent once.
    QTest::newRow("no read-back answer, the retry answered")
        << Tasks{write300} << Script{{{5, echo}}, {}, {{5, holds300}}} << 1
        << QStringList{writeReq, readBack, readBack} << QStringList{"0 Written 300"};

    // 1.5 is 3FC00000 as a float. In CDAB order the low word goes first, which gives 00003FC0 in
    // the write and in the read-back.
    const ParamTask float15 = mb(11, T::Float32, ParamTask::Write, "1.5", kDevice, ModbusByteOrder::CDAB);
    const QString floatWrite = req("0510000B000204" "00003FC0");
    const QString floatReadBack = req("0503000B0002");
    QTest::newRow("a float written with 16") << Tasks{float15}
                                             << Script{{{5, f("0510000B0002")}}, {{5, f("050304" "00003FC0")}}}
                                             << 0 << QStringList{floatWrite, floatReadBack}
                                             << QStringList{"0 Written 1.5"};
    // The echo names one register where two were written, so it is ignored and the read-back
    // decides.
    QTest::newRow("an echo of another count is not taken")
        << Tasks{float15} << Script{{{5, f("0510000B0001")}}, {{5, f("050304" "00003FC0")}}} << 0
        << QStringList{floatWrite, floatReadBack} << QStringList{"0 Written 1.5"};
    // 70000 does not fit into 16 bits. The row fails before a frame is built, so the list of sent
    // requests stays empty.
    QTest::newRow("a value the row cannot take sends nothing")
        << Tasks{mb(20, T::UInt16, ParamTask::Write, "70000")} << Script{} << 0 << QStringList{}
        << QStringList{"0 NoAnswer  !“70000”超出 uint16 的范围（0 至 65535）"};

    // A Verify row reads first and writes only if the value differs, so here one read is the whole
    // exchange.
    QTest::newRow("the device holds it already") << Tasks{mb(10, T::UInt16, ParamTask::Verify, "7")}
                                                 << Script{{{5, f("0503020007")}}} << 0
                                                 << QStringList{req("0503000A0001")}
                                                 << QStringList{"0 Unchanged 7"};
    // The device holds 7 and 8 is asked for: a read, then a write, then a read-back to prove it.
    QTest::newRow("the device holds another value")
        << Tasks{mb(10, T::UInt16, ParamTask::Verify, "8")}
        << Script{{{5, f("0503020007")}}, {{5, f("0506000A0008")}}, {{5, f("0503020008")}}} << 0
        << QStringList{req("0503000A0001"), req("0506000A0008"), req("0503000A0001")}
        << QStringList{"0 Written 8"};
    // One read covers all three rows. The first and last hold their values already, so only the
    // float goes from 22.75455 to 1.5, with a read-back of its two registers.
    QTest::newRow("a page write changes only the row that differs")
        << Tasks{mb(10, T::UInt16, ParamTask::Verify, "7"), mb(11, T::Float32, ParamTask::Verify, "1.5"),
                 mb(13, T::Int16, ParamTask::Verify, "-25", kDevice, ModbusByteOrder::ABCD, 0.1)}
        << Script{{{5, pageAnswer}}, {{5, f("0510000B0002")}}, {{5, f("050304" "3FC00000")}}} << 0
        << QStringList{pageRead, req("0510000B000204" "3FC00000"), floatReadBack}
        << QStringList{"0 Unchanged 7", "1 Written 1.5", "2 Unchanged -25"};

    // Two pages over register 10: the uint16 row was read with the uint32 one before that was
    // written, so it is read again, not found unchanged from the old read.
    QTest::newRow("a row whose registers were written since its read is read again")
        << Tasks{mb(10, T::UInt32, ParamTask::Verify, "327686"), mb(10, T::UInt16, ParamTask::Verify, "7")}
        << Script{{{5, f("05030400070000")}}, {{5, f("0510000A0002")}}, {{5, f("05030400050006")}},
                  {{5, f("0503020005")}}, {{5, f("0506000A0007")}}, {{5, f("0503020007")}}}
        << 0
        << QStringList{req("0503000A0002"), req("0510000A00020400050006"), req("0503000A0002"),
                       req("0503000A0001"), req("0506000A0007"), req("0503000A0001")}
        << QStringList{"0 Written 327686", "1 Written 7"};
    // Writing register 10 does not touch register 11, so the 9 from the first read still counts
    // and no fourth request goes out.
    QTest::newRow("a write elsewhere leaves the read standing")
        << Tasks{mb(10, T::UInt16, ParamTask::Verify, "8"), mb(11, T::UInt16, ParamTask::Verify, "9")}
        << Script{{{5, f("05030400070009")}}, {{5, f("0506000A0008")}}, {{5, f("0503020008")}}} << 0
        << QStringList{req("0503000A0002"), req("0506000A0008"), req("0503000A0001")}
        << QStringList{"0 Written 8", "1 Unchanged 9"};
    // What the device shows is what a set read from it holds: no write for it.
    QTest::newRow("-0 is the 0 it shows")
        << Tasks{mb(11, T::Float32, ParamTask::Verify, "0")} << Script{{{5, f("05030480000000")}}} << 0
        << QStringList{floatReadBack} << QStringList{"0 Unchanged 0"};
    // The payload bits of a NaN do not show in its text, so a set read from the device would never
    // match if bits were compared.
    QTest::newRow("a NaN of another payload is the NaN it shows")
        << Tasks{mb(11, T::Float32, ParamTask::Verify, "NaN")} << Script{{{5, f("0503047FC00001")}}} << 0
        << QStringList{floatReadBack} << QStringList{"0 Unchanged NaN"};
    // "1.50" and 1.5 are the same number, so nothing is written, and the result carries the
    // device's own form of it.
    QTest::newRow("the same number in other words")
        << Tasks{mb(11, T::Float32, ParamTask::Verify, "1.50")} << Script{{{5, f("0503043FC00000")}}} << 0
        << QStringList{floatReadBack} << QStringList{"0 Unchanged 1.5"};
    // The opposite of the -0 case above: here the minus sign is asked for and the device holds
    // plain 0, so the bits do differ and a write is due. The value read back still shows as 0.
    QTest::newRow("-0 asked of a device holding 0 is written")
        << Tasks{mb(11, T::Float32, ParamTask::Verify, "-0")}
        << Script{{{5, f("05030400000000")}}, {{5, f("0510000B0002")}}, {{5, f("05030480000000")}}} << 0
        << QStringList{floatReadBack, req("0510000B00020480000000"), floatReadBack} << QStringList{"0 Written 0"};

    // The rows keep their order across the two protocols, so the $ rows on either side of the
    // register row are not drawn together.
    QTest::newRow("$ rows and MODBUS rows in turn")
        << Tasks{ascii(3), mb(10, T::UInt16), ascii(4)}
        << Script{{{5, "$3=12\r\n"}}, {{5, f("0503020007")}}, {{5, "$4=34\r\n"}}} << 0
        << QStringList{"$GETP=3#\r\n", req("0503000A0001"), "$GETP=4#\r\n"}
        << QStringList{"0 Read 12", "1 Read 7", "2 Read 34"};
    // The text that comes while the register row waits must not end that row, nor be kept for the
    // $ row after it, which sends its own request.
    QTest::newRow("a $ reply is no MODBUS answer")
        << Tasks{mb(10, T::UInt16), ascii(3)} << Script{{{5, "$3=12\r\n"}}, {{5, "$3=12\r\n"}}} << 0
        << QStringList{req("0503000A0001"), "$GETP=3#\r\n"} << QStringList{"0 NoAnswer ", "1 Read 12"};
}

void TestModbusParamExchange::timings()
{
    QFETCH(Tasks, tasks);
    QFETCH(Script, script);
    QFETCH(int, retries);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, results);

    const Run run = drive(tasks, script, retries);
    // The requests are compared first, since a wrong request explains the wrong results that
    // follow from it.
    QCOMPARE(run.sent, sent);
    QCOMPARE(run.results, results);
}

void TestModbusParamExchange::cancelStopsAfterTheRowInFlight()
{
    const Tasks tasks = {mb(10, ModbusDataType::UInt16, ParamTask::Write, "1"),
                         mb(11, ModbusDataType::UInt16, ParamTask::Write, "2")};
    MixedParamExchange job(tasks, ParamExchange::Timing{});
    job.start(0);
    QCOMPARE(job.takeOutgoing().toHex(), f("0506000A0001").toHex());
    // The first write is out but not yet proved, so the exchange may not finish here: the device
    // may have changed its register, and the user has to learn the outcome.
    job.cancel();
    QVERIFY(!job.isFinished());
    // The write in flight still gets its read-back; the next row is not begun.
    job.receive(f("0506000A0001"), 5);
    QCOMPARE(job.takeOutgoing().toHex(), f("0503000A0001").toHex());
    job.receive(f("0503020001"), 10);
    QVERIFY(job.isFinished());
    QVERIFY(job.isCancelled());
    // One result only: the row that was never begun gets none, not even a NoAnswer.
    const QVector<ParamResult> done = job.takeResults();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).outcome, ParamOutcome::Written);
    QVERIFY(job.takeOutgoing().isEmpty());
}

// After device 5 timed out, device 6 is asked once the line is quiet; device 5 only once its
// late answer can no longer come.
void TestModbusParamExchange::theLateWindowHoldsOnlyTheDeviceThatWasLate()
{
    using T = ModbusDataType;
    // The middle row is for device 6; the rows before and after it are for device 5, which does
    // not answer the first request.
    const Tasks tasks = {mb(10, T::UInt16), mb(10, T::UInt16, ParamTask::Read, "", 6), mb(20, T::UInt16)};
    const Run run = drive(tasks, Script{{}, {{5, f("0603020009")}}, {{5, f("0503020004")}}}, 0);
    QCOMPARE(run.results, (QStringList{"0 NoAnswer ", "1 Read 9", "2 Read 4"}));
    // Device 6 is asked at 1000 + 50 ms, timeout and quiet. Its answer comes at 1055, yet device 5
    // is left alone until 2500, counted from its own request at 0.
    QCOMPARE(run.sentAt, (QList<qint64>{0, 1050, 2500}));
}

// 63 float rows on one device are 126 registers: no request may ask more than 125.
void TestModbusParamExchange::longRunsAreSplitIntoReadsOfAtMost125()
{
    Tasks tasks;
    QStringList results;
    for (int i = 0; i < 63; ++i) {
        // A float takes two registers, so the rows start at 10, 12, 14 and so on without a gap and
        // could all be joined but for the limit.
        tasks << mb(10 + 2 * i, ModbusDataType::Float32);
        results << QStringLiteral("%1 Read %2").arg(i).arg(i < 62 ? 1 : 2);
    }
    // The first read stops at 62 rows or 124 registers, as the 125th would cut a float in half.
    QVector<quint16> first;
    for (int i = 0; i < 62; ++i)
        first << 0x3F80 << 0x0000; // 1.0
    const Run run = drive(tasks, Script{{{5, readAnswer(first)}}, {{5, readAnswer({0x4000, 0x0000})}}}, 0);
    // 7C is 124 registers from 10; the last row then starts at 134, which is 86 in hex, and is
    // read alone.
    QCOMPARE(run.sent, (QStringList{req("0503000A007C"), req("050300860002")}));
    QCOMPARE(run.results, results);
}

// Noise enough to pass the buffer's limit, and in the same chunk all but the last byte of the
// longest answer there is (125 registers, 255 bytes): the answer is still found.
void TestModbusParamExchange::anAnswerBegunAsTheBufferPassesItsLimitIsFound()
{
    // Several lengths are tried, so that the limit is passed at different points relative to the
    // start of the answer.
    for (int noise : {800, 1000, 3000}) {
        Tasks tasks;
        QVector<quint16> values;
        for (int i = 0; i < 125; ++i) {
            tasks << mb(i, ModbusDataType::UInt16);
            values << quint16(i + 1);
        }
        const QByteArray answer = readAnswer(values);
        // Three bytes of head, 250 of data and two of CRC.
        QCOMPARE(answer.size(), 255);
        // All of this comes in one chunk. Trimming the buffer must leave its last 254 bytes, or
        // the head of the answer is lost and the final byte completes nothing.
        const QByteArray head = QByteArray(noise, '\x55') + answer.left(254);
        const Run run = drive(tasks, Script{{{5, head}, {10, answer.right(1)}}}, 0);
        // A second request would mean that the answer was missed and the rows were asked for
        // again.
        QCOMPARE(run.sent.size(), 1);
        QCOMPARE(run.results.size(), 125);
        QCOMPARE(run.results.first(), QStringLiteral("0 Read 1"));
        QCOMPARE(run.results.last(), QStringLiteral("124 Read 125"));
    }
}

QTEST_GUILESS_MAIN(TestModbusParamExchange)
#include "test_modbus_param_exchange.moc"

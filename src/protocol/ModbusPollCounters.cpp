/*
 * Files the outcomes of a page's polls under counters and words them, as a translated line for the
 * user and as an English one for the log. countRefusal adds to the refusal counters and exceptions
 * are held by code in a map; the remaining fields are filled in by the struct's user. Both text
 * functions only read the struct. The fault kinds are sorted separately in countRefusal and
 * refusalDisplayText, so a new kind has to be placed in both.
 */
#include "ModbusPollCounters.h"

#include <QCoreApplication>
#include <QStringList>

#include <iterator>

namespace {

// Lends the free functions a tr(). Its context must stay the one named in the QT_TRANSLATE_NOOP
// entries below, or their translations are not found.
class Text
{
    Q_DECLARE_TR_FUNCTIONS(ModbusPollCounters)
};

QString twoHex(int code)
{
    return QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

// Summed from the map on each call, so the total cannot drift from the counts by code.
int ModbusPageCounters::exceptionCount() const
{
    int total = 0;
    for (const int n : exceptions)
        total += n;
    return total;
}

// A negative delta takes back an earlier count. On false nothing has changed, and the caller has
// to record an exception or a late answer itself.
bool ModbusPageCounters::countRefusal(ResponseFault fault, int delta)
{
    switch (fault) {
    case ResponseFault::Crc:
        crc += delta;
        return true;
    case ResponseFault::Length:
    case ResponseFault::FrameLength:
        length += delta;
        return true;
    case ResponseFault::Address:
        address += delta;
        return true;
    case ResponseFault::Function:
        function += delta;
        return true;
    case ResponseFault::ByteCount:
        byteCount += delta;
        return true;
    case ResponseFault::None:
    case ResponseFault::NotAsked:
    case ResponseFault::Exception:
    case ResponseFault::Late:
        break;
    }
    return false;
}

QString exceptionDisplayText(int code)
{
    // The index is the exception code, so the nullptr entries for 0, 7 and 9 must stay to keep the
    // later names in place. The macro only marks the strings; tr() translates them at the time of
    // the call.
    static const char *const names[] = {
        nullptr,
        QT_TRANSLATE_NOOP("ModbusPollCounters", "非法功能"),
        QT_TRANSLATE_NOOP("ModbusPollCounters", "非法数据地址"),
        QT_TRANSLATE_NOOP("ModbusPollCounters", "非法数据值"),
        QT_TRANSLATE_NOOP("ModbusPollCounters", "从站设备故障"),
        QT_TRANSLATE_NOOP("ModbusPollCounters", "确认"),
        QT_TRANSLATE_NOOP("ModbusPollCounters", "从站设备忙"),
        nullptr,
        QT_TRANSLATE_NOOP("ModbusPollCounters", "存储奇偶性差错"),
        nullptr,
        QT_TRANSLATE_NOOP("ModbusPollCounters", "不可用网关路径"),
        QT_TRANSLATE_NOOP("ModbusPollCounters", "网关目标设备响应失败"),
    };
    // The range is tested before indexing, as the code comes from a device: 10 finds its name,
    // while 12 lies past the end and shows as "0C" alone.
    const char *name = code >= 0 && code < int(std::size(names)) ? names[code] : nullptr;
    return name ? twoHex(code) + QLatin1Char(' ') + Text::tr(name) : twoHex(code);
}

QString refusalDisplayText(ResponseFault fault)
{
    switch (fault) {
    case ResponseFault::Crc:
        return Text::tr("校验错");
    case ResponseFault::Length:
    case ResponseFault::FrameLength:
        return Text::tr("长度错");
    case ResponseFault::Address:
        return Text::tr("地址错");
    case ResponseFault::Function:
        return Text::tr("功能码错");
    case ResponseFault::ByteCount:
        return Text::tr("字节数错");
    // Has a wording although countRefusal does not count it as a refusal.
    case ResponseFault::Late:
        return Text::tr("迟到");
    case ResponseFault::None:
    case ResponseFault::NotAsked:
    case ResponseFault::Exception:
        break;
    }
    return QString();
}

QString pollCountersText(const ModbusPageCounters &c)
{
    QStringList parts;
    parts << Text::tr("请求 %1").arg(c.requests) << Text::tr("正常 %1").arg(c.good) << Text::tr("无应答 %1").arg(c.noAnswer)
          << Text::tr("校验错 %1").arg(c.crc);
    // The Length entry stands for both length faults, which share one counter.
    const std::pair<ResponseFault, int> others[] = {
        {ResponseFault::Length, c.length},
        {ResponseFault::Address, c.address},
        {ResponseFault::Function, c.function},
        {ResponseFault::ByteCount, c.byteCount},
    };
    for (const auto &[fault, n] : others)
        if (n > 0)
            parts << refusalDisplayText(fault) + QLatin1Char(' ') + QString::number(n);
    // The total is shown even at 0, the codes only when there are some. Three of code 2 and one of
    // code 6 give "异常 4" followed by both codes with their counts, in ascending order because QMap
    // iterates by key.
    QString exceptions = Text::tr("异常 %1").arg(c.exceptionCount());
    if (!c.exceptions.isEmpty()) {
        QStringList codes;
        for (auto it = c.exceptions.cbegin(); it != c.exceptions.cend(); ++it)
            codes << exceptionDisplayText(it.key()) + QStringLiteral(" ×") + QString::number(it.value());
        exceptions += Text::tr("（%1）").arg(codes.join(Text::tr("，")));
    }
    parts << exceptions;
    if (c.late > 0)
        parts << Text::tr("迟到 %1").arg(c.late);
    if (c.busy > 0)
        parts << Text::tr("忙 %1").arg(c.busy);
    if (!c.last.isEmpty())
        parts << Text::tr("最近：%1").arg(c.last);
    return parts.join(QStringLiteral(" · "));
}

QString pollCountersLogText(const ModbusPageCounters &c)
{
    QStringList codes;
    for (auto it = c.exceptions.cbegin(); it != c.exceptions.cend(); ++it)
        codes << QStringLiteral("0x%1 x%2").arg(twoHex(it.key())).arg(it.value());
    // Each arg() fills the lowest-numbered marker left, so the calls must follow the numbers. %11
    // directly after %10 appends the code list, as in "exceptions 3 (0x02 x3)", and vanishes when
    // there are no codes.
    return QStringLiteral("requests %1, good %2, no answer %3 (late %4), CRC %5, length %6, address %7, "
                          "function %8, byte count %9, exceptions %10%11, busy %12")
        .arg(c.requests)
        .arg(c.good)
        .arg(c.noAnswer)
        .arg(c.late)
        .arg(c.crc)
        .arg(c.length)
        .arg(c.address)
        .arg(c.function)
        .arg(c.byteCount)
        .arg(c.exceptionCount())
        .arg(codes.isEmpty() ? QString() : QStringLiteral(" (") + codes.join(QStringLiteral(", ")) + QLatin1Char(')'))
        .arg(c.busy);
}

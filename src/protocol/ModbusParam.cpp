/*
 * Builds the requests that read and write a parameter, checks their answers, and converts between
 * registers and shown text. For a write, modbusParamRegisters turns typed text into registers,
 * modbusParamWriteRequest frames them, and checkModbusAnswer compares the answer with the request
 * bytes. A read starts at modbusParamReadRequest and passes the same check, whose values
 * modbusParamText turns into text. Nothing is kept between calls, so the caller must hold on to
 * the request until its answer is checked. Failures come back as values: an empty frame, a refusal
 * text, or a fault with the received and expected numbers.
 */
#include "ModbusParam.h"

#include <QCoreApplication>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Big-endian: bytes 12 34 give 0x1234. The quint8 casts keep a byte of 0x80 or more from being
// sign-extended into the high half. The caller must have made sure that at + 1 lies inside the
// frame.
quint16 word(const QByteArray &frame, int at)
{
    return quint16(quint8(frame.at(at)) << 8 | quint8(frame.at(at + 1)));
}

QString hex(qint64 value, int digits)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The last register counts, not the one after it: 65535 with count 1 passes, with count 2 it does
// not. Count 0 fails too, which is how an empty value list is refused.
bool isWholeRegisterRange(int first, int count)
{
    return first >= 0 && count >= 1 && first + count - 1 <= 0xFFFF;
}

// The raw range of an integer type.
void integerRange(ModbusDataType type, double &low, double &high)
{
    // A double holds each of these bounds exactly, so comparing a raw value with them loses
    // nothing.
    switch (type) {
    case ModbusDataType::UInt16:
        low = 0, high = 65535;
        return;
    case ModbusDataType::Int16:
        low = -32768, high = 32767;
        return;
    case ModbusDataType::UInt32:
        low = 0, high = 4294967295.0;
        return;
    case ModbusDataType::Int32:
        low = -2147483648.0, high = 2147483647.0;
        return;
    case ModbusDataType::Float32:
        low = -double(std::numeric_limits<float>::max()), high = double(std::numeric_limits<float>::max());
        return;
    }
}

// Expects text already trimmed; case does not matter.
std::optional<double> nonFiniteFromText(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("inf") || t == QLatin1String("+inf"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// ok() looks only at the refusal text, so why must never be empty.
ModbusParamEncoding refused(const QString &why)
{
    return ModbusParamEncoding{{}, why};
}

ModbusAnswerCheck fault(ModbusAnswerFault f, qint64 got, qint64 expected)
{
    return ModbusAnswerCheck{f, got, expected, {}};
}

// Both CRCs are read in wire order, first byte high, so the log shows them as they stand in the
// frame. Needs an answer long enough to hold a CRC; checkWriteAnswer has tested the length by
// then.
ModbusAnswerCheck crcFault(const QByteArray &answer)
{
    const QByteArray recomputed = withModbusCrc(answer.left(answer.size() - 2));
    return fault(ModbusAnswerFault::Crc, word(answer, int(answer.size()) - 2), word(recomputed, int(recomputed.size()) - 2));
}

// Leaves the checking to checkReadResponse and translates its fault into this module's enum.
ModbusAnswerCheck checkReadAnswer(const QByteArray &answer, quint8 device, quint16 count)
{
    ReadHoldingCheck read = checkReadResponse(answer, device, kReadHoldingRegisters, count);
    switch (read.fault) {
    case ResponseFault::None:
        return ModbusAnswerCheck{ModbusAnswerFault::None, 0, 0, std::move(read.values)};
    case ResponseFault::Length:
        return fault(ModbusAnswerFault::Length, read.got, read.expected);
    // Here got is the byte count, not a length, so both numbers are rebuilt: a 9-byte frame whose
    // count says 2 is reported as length 9, expected 7.
    case ResponseFault::FrameLength: // the byte count against the frame's length
        return fault(ModbusAnswerFault::Length, answer.size(), 5 + read.got);
    case ResponseFault::Address:
        return fault(ModbusAnswerFault::Address, read.got, read.expected);
    case ResponseFault::Function:
        return fault(ModbusAnswerFault::Function, read.got, read.expected);
    case ResponseFault::Crc:
        return fault(ModbusAnswerFault::Crc, read.got, read.expected);
    case ResponseFault::Exception:
        return fault(ModbusAnswerFault::Exception, read.got, 0);
    case ResponseFault::ByteCount:
        return fault(ModbusAnswerFault::ByteCount, read.got, read.expected);
    // These two have no counterpart in ModbusAnswerFault and come out as Request.
    case ResponseFault::NotAsked:
    case ResponseFault::Late:
        break;
    }
    return fault(ModbusAnswerFault::Request, 0, 0);
}

// Reads the request at fixed offsets without testing its size, so checkModbusAnswer must have
// accepted its shape first. The order of the checks matters: each one makes the bytes that the
// next one reads meaningful.
ModbusAnswerCheck checkWriteAnswer(const QByteArray &request, const QByteArray &answer)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(answer.constData());
    const int size = int(answer.size());
    const quint8 device = quint8(request.at(0));
    const quint8 function = quint8(request.at(1));
    // Five bytes are the shortest answer, an exception: device, function, code and two CRC bytes.
    if (size < 5)
        return fault(ModbusAnswerFault::Length, size, 8);
    if (bytes[0] != device)
        return fault(ModbusAnswerFault::Address, bytes[0], device);
    // An exception repeats the function with the top bit set: 0x06 comes back as 0x86, 0x10 as
    // 0x90.
    const bool exception = bytes[1] == (function | kExceptionFlag);
    if (bytes[1] != function && !exception)
        return fault(ModbusAnswerFault::Function, bytes[1], function);
    // The exact length can be judged only now, as it depends on which of the two kinds of frame
    // this is.
    if (size != (exception ? 5 : 8))
        return fault(ModbusAnswerFault::Length, size, exception ? 5 : 8);
    if (!hasSoundModbusCrc(answer.constData(), size))
        return crcFault(answer);
    // Comes after the CRC check, so a code damaged on the line is not reported as the device's
    // refusal.
    if (exception)
        return fault(ModbusAnswerFault::Exception, bytes[2], 0);
    // Function 6 echoes register and value, 16 register and count.
    const qint64 got = qint64(word(answer, 2)) << 16 | word(answer, 4);
    // Widened before the shift, because a register of 0x8000 or more moved up 16 bits would not
    // fit an int. Register 0x0010 with value 0x0102 packs to 0x00100102.
    const qint64 expected = qint64(word(request, 2)) << 16 | word(request, 4);
    if (got != expected)
        return fault(ModbusAnswerFault::Echo, got, expected);
    return {};
}

} // namespace

bool isModbusUnicastDevice(int device)
{
    return device >= 1 && device <= 247;
}

QByteArray modbusReadRegistersRequest(int device, int first, int count)
{
    // The ints are checked before they are narrowed: device 257 would otherwise turn into 1, and
    // register 65536 into 0.
    if (!isModbusUnicastDevice(device) || count > kMaxReadRegisters || !isWholeRegisterRange(first, count))
        return {};
    return buildReadHoldingRequest(quint8(device), first, count);
}

// Value 0x0102 for register 0x0010 of device 1 gives 01 06 00 10 01 02 and the CRC, 8 bytes in
// all. The echo check relies on register and value standing at offsets 2 and 4.
QByteArray modbusWriteSingleRequest(int device, int reg, quint16 value)
{
    if (!isModbusUnicastDevice(device) || !isWholeRegisterRange(reg, 1))
        return {};
    QByteArray frame;
    frame.append(char(device));
    frame.append(char(kWriteSingleRegister));
    frame.append(char(reg >> 8)).append(char(reg & 0xFF));
    frame.append(char(value >> 8)).append(char(value & 0xFF));
    return withModbusCrc(frame);
}

// The frame is 9 + 2 * count bytes long, which checkModbusAnswer uses to recognise it: two
// registers make 13.
QByteArray modbusWriteMultipleRequest(int device, int first, const QVector<quint16> &values)
{
    const int count = int(values.size());
    if (!isModbusUnicastDevice(device) || count > kMaxWriteRegisters || !isWholeRegisterRange(first, count))
        return {};
    QByteArray frame;
    frame.append(char(device));
    frame.append(char(kWriteMultipleRegisters));
    frame.append(char(first >> 8)).append(char(first & 0xFF));
    frame.append(char(count >> 8)).append(char(count & 0xFF));
    // Fits its single byte because count is at most 123 here, giving 246.
    frame.append(char(2 * count));
    for (quint16 value : values)
        frame.append(char(value >> 8)).append(char(value & 0xFF));
    return withModbusCrc(frame);
}

QByteArray modbusParamReadRequest(const ModbusParamTarget &target)
{
    return modbusReadRegistersRequest(target.device, target.reg, target.registerCount());
}

QByteArray modbusParamWriteRequest(const ModbusParamTarget &target, const QVector<quint16> &registers)
{
    // Keeps a write from reaching past the parameter's own registers or covering only part of
    // them. The empty registers of a refused encoding produce no frame either.
    if (registers.size() != target.registerCount())
        return {};
    // Function 6 carries one register, so a type that takes two yields an empty frame instead of
    // half a write.
    if (target.writeFunc == kWriteSingleRegister)
        return registers.size() == 1 ? modbusWriteSingleRequest(target.device, target.reg, registers.at(0)) : QByteArray();
    if (target.writeFunc == kWriteMultipleRegisters)
        return modbusWriteMultipleRequest(target.device, target.reg, registers);
    return {};
}

// The pointer carries no length: the caller must supply as many registers as the target's type
// takes.
QString modbusParamText(const ModbusParamTarget &target, const quint16 *registers, QChar decimalPoint)
{
    return scaledValueText(decodeModbusValue(registers, target.type, target.order), target.scaling, decimalPoint);
}

// Parses the text, undoes the scaling, then encodes the raw value either as float bits or as a
// whole number within the type's range. Each refusal returns before any registers are produced.
ModbusParamEncoding modbusParamRegisters(const ModbusParamTarget &target, const QString &text, QChar decimalPoint)
{
    QString number = text.trimmed();
    if (number.isEmpty())
        return refused(QCoreApplication::translate("ModbusParam", "数值不能为空"));
    // Both points are accepted this way: with a comma as decimalPoint, "1,5" and "1.5" mean the
    // same. The messages still quote the text as typed.
    if (decimalPoint != QLatin1Char('.'))
        number.replace(decimalPoint, QLatin1Char('.'));
    std::optional<double> shown = parseDecimalNumber(number);
    if (!shown)
        shown = nonFiniteFromText(number);
    if (!shown)
        return refused(QCoreApplication::translate("ModbusParam", "“%1”不是数字").arg(text));

    const Scaling &s = target.scaling;
    const bool isFloat = target.type == ModbusDataType::Float32;
    if (!std::isfinite(*shown) && !isFloat)
        return refused(QCoreApplication::translate("ModbusParam", "%1 类型的参数不能写入 NaN 或无穷大").arg(modbusDataTypeText(target.type)));
    // With a zero factor each raw value shows as 0, so there is nothing to invert, and the
    // division below needs a nonzero divisor.
    if (s.m == 0)
        return refused(QCoreApplication::translate("ModbusParam", "换算系数 constM 为 0，无法由显示值算出寄存器值"));
    // Inverts shown = (raw + a) * m. With m = 0.1 and a = 5, a typed 25.5 becomes 255 - 5 = 250.
    const double raw = *shown / s.m - s.a;
    // Carries raw limits back to the display scale, so the messages give numbers the user could
    // type.
    const auto shownText = [&](double r) { return formatGeneral(scaledValue(r, s), decimalPoint); };

    if (isFloat) {
        // A finite value typed must stay finite: a tiny factor can carry it past double, or past
        // float, and Inf would go out in its place.
        const float value = float(raw);
        if (std::isfinite(*shown) && !std::isfinite(value)) {
            const double max = std::numeric_limits<float>::max();
            QString low = shownText(-max), high = shownText(max);
            if (s.m < 0)
                std::swap(low, high);
            return refused(QCoreApplication::translate("ModbusParam", "“%1”超出 %2 的范围（%3 至 %4）").arg(text, modbusDataTypeText(target.type), low, high));
        }
        // Copies the bit pattern, not the number: 1.0 becomes 0x3F800000. Floats skip the
        // whole-step test below, as the nearest float is taken. A typed NaN or infinity passes
        // through here as well.
        quint32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return ModbusParamEncoding{modbusRegistersFor(bits, target.order), {}};
    }

    // The range test comes before the conversion to qint64, which is undefined for a value that
    // does not fit. Written as a negated condition, it also refuses a raw value that came out as
    // NaN.
    double low = 0, high = 0;
    integerRange(target.type, low, high);
    // Half a raw step either way still rounds to a value of the type; further out nothing does.
    if (!(raw > low - 0.5 && raw < high + 0.5)) {
        QString lowText = shownText(low), highText = shownText(high);
        // A negative factor reverses the range. For UInt16 with m = -2 and a = 1, raw 0 shows as
        // -2 and raw 65535 as -131072, so they are swapped to name the smaller first.
        if (s.m < 0)
            std::swap(lowText, highText);
        return refused(QCoreApplication::translate("ModbusParam", "“%1”超出 %2 的范围（%3 至 %4）").arg(text, modbusDataTypeText(target.type), lowText, highText));
    }
    const double whole = std::round(raw);
    // Only the rounding of decimal fractions may part the text from a whole raw value; anything
    // more would write a value the user did not type.
    const double tolerance = 1e-6 + 1e-12 * std::fabs(raw);
    // With m = 0.1 and a = 0, "0.3" gives about 2.9999999999999996 and is taken as 3, while
    // "25.55" gives about 255.5 and is refused, naming 25.5 and 25.6.
    if (std::fabs(raw - whole) > tolerance) {
        // The neighbours are clamped to the type: for UInt16 a raw 65535.4 passes the range test,
        // but its upper neighbour 65536 could not be written, so 65535 is named twice.
        QString below = shownText(std::max(low, std::floor(raw))), above = shownText(std::min(high, std::ceil(raw)));
        if (s.m < 0)
            std::swap(below, above);
        return refused(QCoreApplication::translate("ModbusParam", "“%1”不能按换算系数写入：最接近的可写值为 %2 和 %3").arg(text, below, above));
    }
    // Masking yields two's complement for negative values: -2 becomes 0xFFFFFFFE, whose low half
    // 0xFFFE is the Int16 register.
    const auto bits = quint32(qint64(whole) & 0xFFFFFFFF);
    // target.order plays no part in a single register.
    if (target.registerCount() == 1)
        return ModbusParamEncoding{{quint16(bits & 0xFFFF)}, {}};
    return ModbusParamEncoding{modbusRegistersFor(bits, target.order), {}};
}

// What was asked is read from the request bytes themselves. Anything but a sound frame of function
// 3, 6 or 16 with the matching length gives the Request fault, whatever the answer holds.
ModbusAnswerCheck checkModbusAnswer(const QByteArray &request, const QByteArray &answer)
{
    // Eight bytes are the shortest of the three requests, and having them makes the fixed offsets
    // read below valid.
    if (request.size() < 8 || !hasSoundModbusCrc(request.constData(), int(request.size())))
        return fault(ModbusAnswerFault::Request, 0, 0);
    const auto device = quint8(request.at(0));
    const auto function = quint8(request.at(1));
    if (function == kReadHoldingRegisters && request.size() == 8)
        return checkReadAnswer(answer, device, word(request, 4));
    if (function == kWriteSingleRegister && request.size() == 8)
        return checkWriteAnswer(request, answer);
    if (function == kWriteMultipleRegisters && request.size() == 9 + 2 * int(word(request, 4)))
        return checkWriteAnswer(request, answer);
    return fault(ModbusAnswerFault::Request, 0, 0);
}

std::optional<qsizetype> modbusAnswerLength(const QByteArray &request, const QByteArray &received)
{
    // The function byte is the second one received; the request needs 6 bytes because its count at
    // offsets 4 and 5 may be read below.
    if (received.size() < 2 || request.size() < 6)
        return std::nullopt;
    const auto function = quint8(received.at(1));
    if (function & kExceptionFlag)
        return 5;
    // Reads of coils, inputs and both kinds of registers (a poll's, say) tell their length alike.
    if (function >= 1 && function <= kReadInputRegisters)
        return modbusReadFrameLength(received);
    if (function == kWriteSingleRegister || function == kWriteMultipleRegisters)
        return 8;
    // Reached when the function byte fits none of the cases above: for a read of three registers
    // the length is then 5 + 6 = 11.
    if (quint8(request.at(1)) == kReadHoldingRegisters)
        return 5 + 2 * qsizetype(word(request, 4));
    return 8;
}

// The code is shown as two hex digits, so an unnamed 11 reads "异常 0B".
QString modbusExceptionText(int code)
{
    const QString number = QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    switch (code) {
    case 1:
        return QCoreApplication::translate("ModbusParam", "异常 %1（非法功能码）").arg(number);
    case 2:
        return QCoreApplication::translate("ModbusParam", "异常 %1（非法数据地址）").arg(number);
    case 3:
        return QCoreApplication::translate("ModbusParam", "异常 %1（非法数据值）").arg(number);
    case 4:
        return QCoreApplication::translate("ModbusParam", "异常 %1（从站设备故障）").arg(number);
    case 6:
        return QCoreApplication::translate("ModbusParam", "异常 %1（从站设备忙）").arg(number);
    default:
        return QCoreApplication::translate("ModbusParam", "异常 %1").arg(number);
    }
}

// Left untranslated, so the log reads the same in each interface language. Exception leaves the
// switch and is worded at the end.
QString modbusAnswerCheckText(const ModbusAnswerCheck &check)
{
    switch (check.fault) {
    case ModbusAnswerFault::None:
        return QStringLiteral("accepted");
    case ModbusAnswerFault::Request:
        return QStringLiteral("no request of this kind");
    case ModbusAnswerFault::Length:
        return QStringLiteral("length %1, expected %2").arg(check.got).arg(check.expected);
    case ModbusAnswerFault::Address:
        return QStringLiteral("address %1, asked %2").arg(check.got).arg(check.expected);
    case ModbusAnswerFault::Function:
        return QStringLiteral("function %1, expected %2").arg(hex(check.got, 2), hex(check.expected, 2));
    case ModbusAnswerFault::Crc:
        return QStringLiteral("CRC %1, computed %2").arg(hex(check.got, 4), hex(check.expected, 4));
    case ModbusAnswerFault::ByteCount:
        return QStringLiteral("byte count %1, expected %2").arg(check.got).arg(check.expected);
    // Splits the packed fields again: 0x00100102 prints as 0x0010 0x0102.
    case ModbusAnswerFault::Echo:
        return QStringLiteral("echo %1 %2, asked %3 %4")
            .arg(hex(check.got >> 16, 4), hex(check.got & 0xFFFF, 4), hex(check.expected >> 16, 4),
                 hex(check.expected & 0xFFFF, 4));
    case ModbusAnswerFault::Exception:
        break;
    }
    const char *name = modbusExceptionName(int(check.got));
    return QStringLiteral("exception %1 (%2)").arg(hex(check.got, 2), QLatin1String(name ? name : "unknown code"));
}

// For a check that was not accepted: None has no branch of its own and would be worded as an
// invalid answer.
QString modbusAnswerFaultText(const ModbusAnswerCheck &check)
{
    if (check.fault == ModbusAnswerFault::Exception)
        return QCoreApplication::translate("ModbusParam", "设备拒绝：%1").arg(modbusExceptionText(int(check.got)));
    return QCoreApplication::translate("ModbusParam", "应答无效：%1").arg(modbusAnswerCheckText(check));
}

// 读取 and 修改 of parameter rows whose values live in a MODBUS device's holding registers.
#include "TForm_Main.h"

#include "Modbus.h"
#include "ModbusPollCounters.h"
#include "ModbusTypes.h"
#include "ParamExchange.h"
#include "ParamSetActions.h"
#include "ProtocolLog.h"
#include "SerialComm.h"
#include "VclLook.h"

#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace {

// As long as a "$" row waits for its reply: the device may take its time to look the value up.
const qint64 kRegisterThinkMs = ParamExchange::Timing{}.timeoutMs;

} // namespace

bool TForm_Main::isRegisterRow(int row) const
{
    return m_rows.at(row).modbusDevice.has_value();
}

void TForm_Main::queueRegisterExchange(RegisterExchange exchange)
{
    m_registerWaiting.enqueue(std::move(exchange));
    if (!m_register)
        startRegisterExchange();
}

void TForm_Main::startRegisterExchange()
{
    if (m_registerWaiting.isEmpty())
        return;
    m_register = m_registerWaiting.dequeue();
    const PageRow &row = m_rows.at(m_register->row);
    if (m_register->step == RegisterExchange::Step::Write)
        sendRegisterRequest(m_register->writeFrame, false);
    else
        sendRegisterRequest(buildReadHoldingRequest(*row.modbusDevice, row.addr, modbusRegisterCount(row.dataType)),
                            false);
}

void TForm_Main::sendRegisterRequest(const QByteArray &frame, bool next)
{
    const int row = m_register->row;
    LineQueue::Request request;
    request.bytes = frame;
    // A write's answer echoes at most 8 bytes; a read's carries the registers.
    request.answerMs = kRegisterThinkMs
                       + ModbusPoller::answerTimeMs(modbusRegisterCount(m_rows.at(row).dataType), m_openedBaud);
    request.asker = LineQueue::Asker::Register;
    request.notBeforeMs = std::max(m_clock.elapsed(), m_registerQuietUntilMs);
    request.lateMs = ModbusPoller::kLateAnswerMs;
    const qint64 answerMs = request.answerMs;
    request.sent = [this, answerMs, frame] {
        qCDebug(lcModbus).noquote() << "parameter request for" << rowText(m_register->row) << "|"
                                    << frame.toHex(' ');
        m_registerTimer->start(int(answerMs));
    };
    if (next)
        m_line.submitFirst(request);
    else
        m_line.submit(request);
    pumpLine();
}

void TForm_Main::takeRegisterAnswer(const QByteArray &chunk)
{
    if (!m_register || !m_registerTimer->isActive()) {
        qCDebug(lcModbus).noquote() << "late answer to a parameter request dropped |" << chunk.toHex(' ');
        return;
    }
    const int r = m_register->row;
    const PageRow &row = m_rows.at(r);
    const quint8 device = *row.modbusDevice;
    const int count = modbusRegisterCount(row.dataType);
    const ReadHoldingCheck check = checkReadHoldingResponse(chunk, device, quint16(count));
    qCDebug(lcModbus).noquote() << "parameter answer for" << rowText(r) << ":" << responseCheckText(check) << "|"
                                << chunk.toHex(' ');
    if (check.fault == ResponseFault::Exception) {
        endRegisterExchange(tr("异常 %1").arg(exceptionDisplayText(check.got)), true);
        return;
    }
    if (!check.accepted()) {
        // Perhaps not the answer to this request at all: the right one may still come.
        m_register->refusal = refusalDisplayText(check.fault);
        return;
    }
    const double value = decodeModbusValue(check.values.constData(), row.dataType, row.byteOrder);
    if (!row.scaling) {
        endRegisterExchange(tr("换算系数“%1”不是有效的数字，该值无法显示").arg(row.scalingText), true);
        return;
    }
    const QString text = scaledValueText(value, *row.scaling, m_separators.decimal);
    QLineEdit *box = m_rowWidgets[r].edit;
    const bool readBack = m_register->step == RegisterExchange::Step::ReadBack;
    const QString written = m_register->writtenText;
    box->setModified(false);
    VclLook::setFittedText(box, text);
    if (readBack && m_register->writtenRegisters != check.values) {
        endRegisterExchange(tr("回读不符，写入“%1”，设备中的值为“%2”").arg(written, text), true);
        return;
    }
    endRegisterExchange(QString(), true);
}

void TForm_Main::registerTimedOut()
{
    if (!m_register)
        return;
    const QString refusal = m_register->refusal;
    // Its answer may still come: the next parameter request waits until it no longer can.
    m_registerQuietUntilMs = m_clock.elapsed() + ModbusPoller::kLateAnswerMs;
    endRegisterExchange(refusal.isEmpty() ? tr("无应答") : tr("应答无效（%1）").arg(refusal), false);
}

void TForm_Main::endRegisterExchange(const QString &failure, bool answered)
{
    m_registerTimer->stop();
    const int r = m_register->row;
    const bool wrote = m_register->step != RegisterExchange::Step::Read;
    QString told;
    if (!failure.isEmpty()) {
        told = (wrote ? tr("写入失败：") : tr("读取失败：")) + failure;
        qCDebug(lcModbus).noquote() << rowText(r) << (wrote ? "write failed:" : "read failed:") << failure;
    }
    if (m_paramSets)
        m_paramSets->rowExchanged(r, told);
    m_register.reset();
    if (answered)
        m_line.answered(LineQueue::Asker::Register);
    startRegisterExchange();
    pumpLine();
}

// 读取 and 修改 of parameter rows whose values live in a MODBUS device's holding registers.
#include "TForm_Main.h"

#include "ModbusParam.h"
#include "ModbusTypes.h"
#include "ParamBox.h"
#include "ParamLimits.h"
#include "ParamExchange.h"
#include "ParamSetActions.h"
#include "ProtocolLog.h"
#include "SerialComm.h"
#include "ValueFormat.h"
#include "VclLook.h"

#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace {

// As long as a "$" row waits for its reply: the device may take its time to look the value up.
const qint64 kRegisterThinkMs = ParamExchange::Timing{}.timeoutMs;
// A parameter's value is a number of the device's, shown, typed and saved as set files and
// serialdesk-params write it, whatever the desktop's decimal separator.
const QChar kValuePoint = QLatin1Char('.');

} // namespace

bool TForm_Main::isRegisterRow(int row) const
{
    return m_rows.at(row).modbusDevice.has_value();
}

void TForm_Main::registerReadClick(int row)
{
    const auto target = modbusParamTarget(m_rows.at(row));
    RegisterExchange exchange;
    exchange.row = row;
    exchange.step = RegisterExchange::Step::Read;
    if (target)
        exchange.request = modbusParamReadRequest(*target);
    queueRegisterExchange(exchange);
}

void TForm_Main::registerWriteClick(int row)
{
    const ParamBox *box = m_rowWidgets[row].box;
    const auto target = modbusParamTarget(m_rows.at(row));
    if (!target) {
        queueRegisterExchange({row, RegisterExchange::Step::Write, {}, {}, {}, {}}); // told at the row
        return;
    }
    const QString text = box->value();
    // Nothing goes out for a text the device cannot hold or the row does not allow. The limits
    // judge the text as typed, as a page write and serialdesk-params do: its raw step may lie a
    // rounding error past a limit the typed value meets.
    const ModbusParamEncoding encoding = modbusParamRegisters(*target, text, kValuePoint);
    const QString refusal = encoding.ok() ? writeLimitFault(m_rows.at(row), text) : encoding.refusal;
    if (!refusal.isEmpty()) {
        showMessage(tr("“%1”未修改：%2。").arg(m_rows.at(row).caption, refusal), box->widget());
        return;
    }
    RegisterExchange exchange;
    exchange.row = row;
    exchange.step = RegisterExchange::Step::Write;
    exchange.request = modbusParamWriteRequest(*target, encoding.registers);
    exchange.writtenText = text;
    exchange.writtenRegisters = encoding.registers;
    queueRegisterExchange(exchange);
}

void TForm_Main::queueRegisterExchange(RegisterExchange exchange)
{
    m_registerWaiting.enqueue(std::move(exchange));
    if (!m_register)
        startRegisterExchange();
}

void TForm_Main::startRegisterExchange()
{
    while (!m_register && !m_registerWaiting.isEmpty()) {
        m_register = m_registerWaiting.dequeue();
        // Device 0 (broadcast) and registers past the last make no request: none is sent.
        if (m_register->request.isEmpty())
            endRegisterExchange(tr("无法为此行生成 MODBUS 请求"), false);
        else if (!Comm1->isOpen())
            endRegisterExchange(tr("端口未连接"), false);
        else
            sendRegisterRequest(false);
    }
}

void TForm_Main::sendRegisterRequest(bool next)
{
    const int row = m_register->row;
    LineQueue::Request request;
    request.bytes = m_register->request;
    // A write's answer echoes 8 bytes; a read's carries the registers.
    request.answerMs = kRegisterThinkMs
                       + ModbusPoller::answerTimeMs(std::max(2, modbusRegisterCount(m_rows.at(row).dataType)),
                                                    m_openedBaud);
    request.asker = LineQueue::Asker::Register;
    request.notBeforeMs = next ? m_clock.elapsed() : std::max(m_clock.elapsed(), m_registerQuietUntilMs);
    request.lateMs = ModbusPoller::kLateAnswerMs;
    const qint64 answerMs = request.answerMs;
    request.sent = [this, answerMs] {
        qCDebug(lcModbus).noquote() << "parameter request for" << rowText(m_register->row) << "|"
                                    << m_register->request.toHex(' ');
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
    const ModbusAnswerCheck check = checkModbusAnswer(m_register->request, chunk);
    qCDebug(lcModbus).noquote() << "parameter answer for" << rowText(r) << ":" << modbusAnswerCheckText(check) << "|"
                                << chunk.toHex(' ');
    if (check.fault == ModbusAnswerFault::Exception) {
        endRegisterExchange(modbusAnswerFaultText(check), true);
        return;
    }
    if (!check.accepted()) {
        // Perhaps not the answer to this request at all: the right one may still come.
        m_register->refusal = modbusAnswerFaultText(check);
        return;
    }
    if (m_register->step == RegisterExchange::Step::Write) {
        sendRegisterReadBack();
        return;
    }
    const ModbusParamTarget target = *modbusParamTarget(m_rows.at(r));
    const QString text = modbusParamText(target, check.values.constData(), kValuePoint);
    ParamBox *box = m_rowWidgets[r].box;
    if (QLineEdit *edit = box->edit()) {
        edit->setModified(false);
        VclLook::setFittedText(edit, text);
    } else {
        box->setValue(text);
    }
    if (m_register->step == RegisterExchange::Step::ReadBack && m_register->writtenRegisters != check.values) {
        endRegisterExchange(tr("回读不符，写入“%1”，设备中的值为“%2”").arg(m_register->writtenText, text), true);
        return;
    }
    endRegisterExchange(QString(), true);
}

void TForm_Main::sendRegisterReadBack()
{
    // The read-back goes out ahead of any poll queued meanwhile: the exchange is one turn. The
    // write's turn ends first, else the read-back's own would end with it.
    m_registerTimer->stop();
    m_line.answered(LineQueue::Asker::Register);
    m_register->step = RegisterExchange::Step::ReadBack;
    m_register->request = modbusParamReadRequest(*modbusParamTarget(m_rows.at(m_register->row)));
    m_register->refusal.clear();
    m_register->overdue = false;
    sendRegisterRequest(true);
}

void TForm_Main::registerTimedOut()
{
    if (!m_register)
        return;
    if (m_register->step == RegisterExchange::Step::Write) {
        // The device may have taken the write and only its echo be slow or lost: the read-back
        // decides, once the echo can no longer come to be taken for the read-back's answer.
        if (m_register->overdue) {
            sendRegisterReadBack();
        } else {
            m_register->overdue = true;
            m_registerTimer->start(int(ModbusPoller::kLateAnswerMs));
        }
        return;
    }
    const QString refusal = m_register->refusal;
    // Its answer may still come: the next parameter request waits until it no longer can.
    m_registerQuietUntilMs = m_clock.elapsed() + ModbusPoller::kLateAnswerMs;
    endRegisterExchange(refusal.isEmpty() ? tr("无应答") : refusal, false);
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

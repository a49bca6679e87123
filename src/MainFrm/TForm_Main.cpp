#include "TForm_Main.h"

#include "AppRoutines.h"
#include "ConfigReader.h"
#include "Dialogs.h"
#include "FlowTabWidget.h"
#include "LinkAddress.h"
#include "Modbus.h"
#include "LampWidget.h"
#include "LinkLabel.h"
#include "ParamBox.h"
#include "ParamCommands.h"
#include "ParamExchange.h"
#include "ParamLimits.h"
#include "ParamSetActions.h"
#include "PortFault.h"
#include "PortComboBox.h"
#include "ProtocolLog.h"
#include "ReceiveArea.h"
#include "SendArea.h"
#include "SendText.h"
#include "SerialComm.h"
#include "TrafficRecorder.h"
#include "ValueFormat.h"
#include "ValueHistory.h"
#include "VclLook.h"
#include "WaterImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Functions, not constants: the translation is installed after static initialisation.
QString kConnect() { return TForm_Main::tr("连接端口"); }
QString kDisconnect() { return TForm_Main::tr("断开端口"); }
constexpr int kSendDelayMs = 100;
// A row's 读取 or 修改 holds the line as long as a parameter-set job waits for a reply.
const qint64 kRowAnswerMs = ParamExchange::Timing{}.timeoutMs;

} // namespace

TForm_Main::TForm_Main(const QString &appDir, QWidget *parent)
    : QWidget(parent), AppDir(appDir)
{
    m_clock.start();
    setupFixedControls();

    Comm1 = new SerialComm(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    m_lineTimer = new QTimer(this);
    m_lineTimer->setSingleShot(true);
    m_registerTimer = new QTimer(this);
    m_registerTimer->setSingleShot(true);
    connect(m_registerTimer, &QTimer::timeout, this, &TForm_Main::registerTimedOut);
    m_receiveArea = new ReceiveArea(mmo_RX, this);
    m_trafficRecorder = new TrafficRecorder(this, mmo_RX, m_receiveArea, Comm1);
    m_valueHistory = new ValueHistory(this, chb_AutoRead, GroupBox6, pg_AUTO);
    connect(this, &TForm_Main::autoReadValues, m_valueHistory, &ValueHistory::pollAnswered);
    connect(this, &TForm_Main::autoReadMissed, m_valueHistory, [this](int page) { m_valueHistory->pollMissed(page); });
    // A poll still waiting for the line was asked for while reading was on: it goes no more.
    connect(chb_AutoRead, &QCheckBox::toggled, this, [this](bool on) {
        if (on || !m_line.withdraw(LineQueue::Asker::Poll))
            return;
        m_poller.requestWithdrawn();
        pumpLine();
    });
    m_separators = systemSeparators();

    connect(btn_Connect, &QPushButton::clicked, this, &TForm_Main::btn_ConnectClick);
    connect(btn_Send, &QPushButton::clicked, this, &TForm_Main::btn_SendClick);
    connect(btn_ClearRxmmo, &QPushButton::clicked, this, &TForm_Main::btn_ClearRxmmoClick);
    connect(lbl_Web, &LinkLabel::clicked, this, &TForm_Main::lbl_WebClick);
    connect(Comm1, &SerialComm::receiveData, this, &TForm_Main::Comm1ReceiveData);
    connect(Comm1, &SerialComm::streamEnded, m_receiveArea, &ReceiveArea::endStream);
    connect(Comm1, &SerialComm::deviceLost, this, &TForm_Main::portLost);
    connect(Comm1, &SerialComm::reconnected, this, &TForm_Main::portReconnected);
    connect(tmr_RxLed, &QTimer::timeout, this, [this] { shp_RX->setColor(VclLook::clOlive); });
    connect(tmr_TxLed, &QTimer::timeout, this, [this] { shp_TX->setColor(VclLook::clOlive); });
    connect(Timer1, &QTimer::timeout, this, &TForm_Main::Timer1Timer);
    connect(m_lineTimer, &QTimer::timeout, this, &TForm_Main::pumpLine);
    refreshPortList();

    m_poller.setOutcomeHandler([this](const PollOutcome &outcome) { pollEnded(outcome); });
    FormCreate();
    setKeyboardOrder();
    Timer1->start();
}

TForm_Main::~TForm_Main() = default;

void TForm_Main::FormCreate()
{
    if (AppDir.isEmpty())
        AppDir = QCoreApplication::applicationDirPath();
    if (!AppDir.endsWith(QLatin1Char('/')))
        AppDir += QLatin1Char('/');
    ConfigFile = AppDir + QStringLiteral("config.xml");

    const QString bannerFile = AppDir + QStringLiteral("banner.jpg");
    QImageReader reader(bannerFile);
    const QImage banner = reader.read();
    if (banner.isNull()) {
        Panel1->setText(tr("加载图片%1banner.jpg时发生错误图片大小952*95").arg(AppDir));
        CnWaterImage1->hide();
    } else {
        CnWaterImage1->setPicture(banner);
        CnWaterImage1->setActive(true);
    }

    if (!QFileInfo::exists(ConfigFile)) {
        showMessage(tr("未发现配置文件%1").arg(ConfigFile));
        return;
    }
    const ConfigReadResult result = readConfigFile(ConfigFile);
    if (!result.readable) {
        showMessage(result.fault->message);
        return;
    }
    if (!result.wellFormed) {
        showMessage(tr("配置文件 %1 不是有效的 XML：\n%2\n（第 %3 行，第 %4 列）")
                        .arg(QDir::toNativeSeparators(ConfigFile), result.fault->message)
                        .arg(result.fault->line)
                        .arg(result.fault->column));
        return;
    }
    LoadConfigPages(result.config);
    m_paramRows = m_rows.rowsOf(RowKind::Param);
    QVector<qint32> addresses;
    for (int r : std::as_const(m_paramRows))
        addresses.append(m_rows.at(r).addr);
    m_replyRouter.setRows(addresses);
    m_valueHistory->setRows(m_rows, m_rowWidgets);
    m_paramSets = new ParamSetActions({this, pg_DYNC, m_rows, m_rowWidgets, Comm1,
                                       result.config.appName.value_or(QString()),
                                       [this] { return m_openedPort; },
                                       JobLine{[this](LineQueue::Request request) {
                                                   // A MODBUS frame's answer names no request:
                                                   // it may come late like a row's or a poll's.
                                                   m_jobAsksModbus = hasSoundModbusCrc(
                                                       request.bytes.constData(), int(request.bytes.size()));
                                                   if (m_jobAsksModbus)
                                                       request.lateMs = ModbusPoller::kLateAnswerMs;
                                                   m_line.submit(request);
                                                   pumpLine();
                                               },
                                               [this] {
                                                   // Once the job's wait ran out unanswered its
                                                   // answer may still come: the late wait stands.
                                                   if (m_line.holder(m_clock.elapsed()) == LineQueue::Asker::Job)
                                                       m_line.answered(LineQueue::Asker::Job);
                                                   pumpLine();
                                               }}},
                                      this);
    if (result.fault)
        showMessage(result.fault->message);
}

QMessageBox *TForm_Main::showMessage(const QString &text, QWidget *focusAfter)
{
    QMessageBox *box = Dialogs::showMessage(this, text);
    if (focusAfter) {
        QPointer<QWidget> target(focusAfter);
        connect(box, &QMessageBox::finished, this, [target] {
            if (target)
                target->setFocus();
        });
        focusAfter->setFocus();
    }
    return box;
}

void TForm_Main::showMessageOnce(const QString &kind, const QString &text)
{
    // A box closed a moment ago may not be deleted yet.
    if (QMessageBox *open = m_openMessages.value(kind); open && open->isVisible()) {
        open->setText(text);
        return;
    }
    m_openMessages.insert(kind, showMessage(text));
}

void TForm_Main::lbl_WebClick()
{
    const QString address = lbl_Web->toolTip();
    if (address.trimmed().isEmpty())
        return;
    const auto url = openableLinkAddress(address);
    if (!url) {
        showMessage(tr("无法打开链接“%1”：只能打开网址（http、https）和邮件地址（mailto）。").arg(address));
        return;
    }
    if (!QDesktopServices::openUrl(*url))
        showMessage(tr("无法打开链接“%1”：系统没有能打开它的程序。").arg(address));
}

void TForm_Main::refreshPortList()
{
    cbb_Port->refreshPorts();
}

void TForm_Main::btn_ConnectClick()
{
    if (btn_Connect->text() != kConnect()) {
        Comm1->close();
        m_poller.setLineBaud(0);
        markPortClosed();
        return;
    }
    Comm1->close();
    const QString portText = cbb_Port->currentText();
    const QString baudText = cbb_Baud->currentText();
    const std::optional<qint32> baud = parseConfigInteger(baudText);
    if (!baud) {
        showMessage(tr("波特率“%1”不是有效的整数").arg(baudText), cbb_Baud);
        return;
    }
    if (*baud <= 0) {
        showMessage(tr("波特率“%1”无效：波特率必须是正整数").arg(baudText), cbb_Baud);
        return;
    }
    QString reason;
    if (!Comm1->open(portText, *baud, &reason)) {
        QString text = tr("%1打开错误").arg(portText) + QStringLiteral("\n\r") + tr("请确认存在此端口或未被其它程序占用");
        if (!reason.isEmpty())
            text += QStringLiteral("\n") + portFaultText(reason);
        if (portFaultOf(reason) == PortFault::Permission)
            text += tr("\n（当前用户可能需要加入 dialout 组）");
        showMessage(text);
        return;
    }
    m_openedPort = portText;
    m_openedBaud = *baud;
    pollLineOpened(*baud);
    btn_Connect->setText(kDisconnect());
    shp_led->setColor(VclLook::clRed);
}

void TForm_Main::markPortClosed()
{
    shp_led->setColor(VclLook::clBlack);
    btn_Connect->setText(kConnect());
}

void TForm_Main::portLost(const QString &reason)
{
    markPortWaiting();
    QString text = tr("端口 %1 已断开").arg(m_openedPort);
    if (!reason.isEmpty())
        text += tr("：%1").arg(portFaultText(reason));
    showMessageOnce(QStringLiteral("portLost"), text + tr("\n端口恢复后将自动重新连接；点击“断开端口”停止等待。"));
}

void TForm_Main::markPortWaiting()
{
    // The button keeps "断开端口": one click stops waiting. Sends due later would otherwise
    // reach whatever comes back on the port.
    shp_led->setColor(VclLook::clYellow);
    m_line.drop(LineQueue::Asker::Command);
    btn_Send->setEnabled(true);
}

void TForm_Main::portReconnected()
{
    shp_led->setColor(VclLook::clRed);
    pollLineOpened(m_openedBaud);
}

void TForm_Main::pollLineOpened(qint32 baud)
{
    // A new connection: the counts describe this one, and the wait for the line follows its speed.
    m_poller.setLineBaud(baud);
    m_poller.resetCounters();
    refreshStaleLabels();
    refreshPageTips();
}

void TForm_Main::btn_SendClick()
{
    // Line breaks in the send area are CR LF on the wire; the text is taken now, so a
    // command placed here by a later click cannot replace this one.
    const QString text = mmo_TX->sendText();
    if (text == m_placed.shown)
        sendBytes(m_placed.bytes, m_placed.answerMs);
    else
        sendBytes(sendAreaBytes(text), 0);
}

void TForm_Main::placeCommand(const QString &line, qint64 answerMs)
{
    // The box shows a line break for CR LF, and also for a lone CR, which it cannot hold.
    QString shown = line;
    shown.remove(QLatin1Char('\r'));
    mmo_TX->setPlainText(shown);
    m_placed = {mmo_TX->sendText(), commandBytes(line), answerMs};
    btn_SendClick();
}

void TForm_Main::sendBytes(const QByteArray &bytes, qint64 answerMs)
{
    btn_Send->setEnabled(false);
    LineQueue::Request request;
    request.bytes = bytes;
    request.answerMs = answerMs;
    request.asker = LineQueue::Asker::Command;
    request.notBeforeMs = m_clock.elapsed() + kSendDelayMs;
    m_line.submit(request);
    pumpLine();
}

void TForm_Main::pumpLine()
{
    const qint64 now = m_clock.elapsed();
    while (const auto request = m_line.takeDue(now)) {
        shp_TX->setColor(VclLook::clBlue);
        tmr_TxLed->start();
        const bool written = Comm1->write(request->bytes);
        if (request->asker == LineQueue::Asker::Command)
            qCDebug(lcCommand) << (written ? "sent" : "not sent (port closed):") << request->bytes;
    }
    btn_Send->setEnabled(!m_line.isWaiting(LineQueue::Asker::Command));
    if (const auto wake = m_line.nextWakeMs(now))
        m_lineTimer->start(int(*wake - now));
    else
        m_lineTimer->stop();
}

void TForm_Main::btn_ClearRxmmoClick()
{
    m_receiveArea->clear();
}

void TForm_Main::Comm1ReceiveData(const QByteArray &chunk)
{
    shp_RX->setColor(VclLook::clRed);
    tmr_RxLed->start();

    m_receiveArea->append(chunk,
                          {rbtn_Ascii->isChecked() ? RxMode::Text : RxMode::Hex, chk_showDT->isChecked(),
                           chk_autoClearRxmmo->isChecked()},
                          QTime::currentTime());

    // While a parameter row's MODBUS request may still be answered no poll is out: what comes is
    // that row's, never a page's.
    const qint64 now = m_clock.elapsed();
    if (m_line.holder(now) == LineQueue::Asker::Register || m_line.lateAsker(now) == LineQueue::Asker::Register) {
        takeRegisterAnswer(chunk);
        pumpLine();
        return;
    }
    // Likewise a set job's MODBUS request: its answer may come from the polled device too.
    if (m_line.lateAsker(now) == LineQueue::Asker::Job
        || (m_line.holder(now) == LineQueue::Asker::Job && m_paramSets && m_jobAsksModbus)) {
        m_paramSets->takeChunk(chunk);
        pumpLine();
        return;
    }

    // Any answer of the polled device is binary, refused or late as it may be. The exact answer
    // awaited is taken from wherever it lies in the chunk; noise or a reply the device sent before
    // or behind it is read on its own. A frame is only ever taken whole from one chunk.
    const PollChunkSplit split = m_poller.pollProtocol().isEmpty()
                                     ? PollChunkSplit{}
                                     : splitPollChunk(chunk, quint8(m_poller.pollEquAddr() & 0xFF), m_poller.awaitedRead());
    // Only a poll that went out can be answered; while a "$" command awaits its reply, a chunk
    // that does not open as a frame is that reply, not a refused answer.
    const LineQueue::Asker holder = m_line.holder(m_clock.elapsed());
    const bool pollOut = !m_line.isWaiting(LineQueue::Asker::Poll);
    const bool replyAwaited = holder == LineQueue::Asker::Command || holder == LineQueue::Asker::Job;
    QByteArray rest = chunk;
    if (split.length == 0 && pollOut && !replyAwaited && takeModbusResponse(chunk))
        rest.clear();
    if (split.length > 0) {
        if (pollOut)
            takeModbusResponse(split.frame(chunk));
        rest = split.rest(chunk);
    }
    if (!m_poller.answerMayStillCome())
        m_line.answered(LineQueue::Asker::Poll);
    if (!rest.isEmpty())
        takeReplies(rest);
    pumpLine();
}

void TForm_Main::takeReplies(const QByteArray &chunk)
{
    // A reply belongs to what asked for it: a row's 读取 or 修改 while it holds the line,
    // otherwise a running job (which ignores replies naming other rows).
    const bool rowAsked = m_line.holder(m_clock.elapsed()) == LineQueue::Asker::Command;
    if (!rowAsked && m_paramSets && m_paramSets->takeChunk(chunk))
        return;
    parseParamReplies(chunk);
    if (rowAsked && !paramReplies(chunkReplyText(chunk)).isEmpty())
        m_line.answered(LineQueue::Asker::Command);
}

void TForm_Main::parseParamReplies(const QByteArray &chunk)
{
    for (const ParamReply &reply : paramReplies(chunkReplyText(chunk))) {
        const ParamReplyRouter::Route route = m_replyRouter.route(reply);
        const int row = m_paramRows.value(route.row, -1);
        if (row < 0) {
            qCDebug(lcCommand).noquote() << "reply" << reply.value << "dropped:" << route.dropped;
            continue;
        }
        qCDebug(lcCommand).nospace().noquote() << "reply " << reply.value << " -> edit box of " << rowText(row);
        m_rowWidgets[row].box->setValue(reply.value);
    }
}

QString TForm_Main::rowText(int row) const
{
    return QStringLiteral("row addr %1 %2").arg(m_rows.at(row).addr).arg(m_rows.at(row).caption);
}

void TForm_Main::ReadParamClick(int row)
{
    if (isRegisterRow(row)) {
        registerReadClick(row);
        return;
    }
    m_replyRouter.rowRead(int(m_paramRows.indexOf(row)));
    placeCommand(readParamCommand(m_rows.at(row).addr), kRowAnswerMs);
}

void TForm_Main::WriteParamClick(int row)
{
    if (isRegisterRow(row)) {
        registerWriteClick(row);
        return;
    }
    const ParamBox *box = m_rowWidgets[row].box;
    const QString value = box->value();
    const WriteValueCheck check = checkWriteValue(value);
    if (check != WriteValueCheck::Ok) {
        showMessage(writeValueMessage(check), box->widget());
        return;
    }
    const QString fault = writeLimitFault(m_rows.at(row), value);
    if (!fault.isEmpty()) {
        showMessage(tr("“%1”未修改：%2。").arg(m_rows.at(row).caption, fault), box->widget());
        return;
    }
    placeCommand(writeParamCommand(m_rows.at(row).addr, value), kRowAnswerMs);
}

void TForm_Main::FixedCmdClick(int row)
{
    placeCommand(fixedCommandLine(m_rows.at(row).command, QDateTime::currentDateTime(), m_separators));
}

void TForm_Main::Timer1Timer()
{
    if (!chb_AutoRead->isChecked())
        return;
    // A poll still waiting for its turn keeps it; the next page's comes after.
    if (!m_line.isWaiting(LineQueue::Asker::Poll)) {
        if (const auto frame = m_poller.tick(m_clock.elapsed()))
            SendModbusRead(*frame);
    }
    refreshStaleLabels();
    refreshPageTips();  // once a second is enough for counts; not on every chunk
}

bool TForm_Main::takeModbusResponse(const QByteArray &chunk)
{
    if (!chb_AutoRead->isChecked())
        return false;
    const bool taken = m_poller.takeResponse(chunk, m_clock.elapsed());
    if (taken)
        refreshStaleLabels();
    return taken;
}

void TForm_Main::pollEnded(const PollOutcome &outcome)
{
    if (!outcome.usable) {
        emit autoReadMissed(outcome.page, outcome.reason);
        return;
    }
    const QVector<TAutoValue> &rows = m_poller.autoReads().at(outcome.page).values;
    QVector<std::optional<double>> shown;
    shown.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        shown.append(ShowRegisterValue(rows.at(i).addr, outcome.values.value(i)));
    emit autoReadValues(outcome.page, shown);
}

void TForm_Main::SendModbusRead(const QByteArray &frame)
{
    // Out at once when the line is free; else after what holds it, timed from then.
    LineQueue::Request request;
    request.bytes = frame;
    request.answerMs = m_poller.holdMs();
    request.asker = LineQueue::Asker::Poll;
    request.notBeforeMs = m_clock.elapsed();
    request.sent = [this] { m_poller.requestWentOut(m_clock.elapsed()); };
    request.lateMs = ModbusPoller::kLateAnswerMs;
    m_line.submit(request);
    pumpLine();
}

std::optional<double> TForm_Main::ShowRegisterValue(qint32 reg, double value)
{
    const int r = m_rows.valueRowOf(reg);
    if (r < 0 || m_valueLabelState[r].scalingReported)
        return std::nullopt;
    const PageRow &row = m_rows.at(r);
    QLabel *label = m_rowWidgets[r].value;
    if (!row.scaling) {
        // One message per row; the label then shows the fault instead of a box every second.
        m_valueLabelState[r].scalingReported = true;
        VclLook::setFittedText(label, tr("错误"));
        showMessage(tr("“%1”的换算系数“%2”不是有效的数字，该值无法显示。").arg(row.caption, row.scalingText));
        return std::nullopt;
    }
    const double scaled = scaledValue(value, *row.scaling);
    // Eleven digits in a 50-pixel label would need a font too small to read: a rounded form
    // shows instead, every digit in the tooltip after the scaling constants.
    const QString text = scaledValueText(value, *row.scaling, m_separators.decimal);
    const QString shown = VclLook::setFittedNumber(label, text, [&] { return shorterForms(scaled, m_separators.decimal); });
    const QString tip = shown == text ? row.scalingText : row.scalingText + QLatin1Char('\n') + text;
    if (label->toolTip() != tip)
        label->setToolTip(tip);
    return scaled;
}

void TForm_Main::refreshStaleLabels()
{
    // Grey keeps the last text readable while saying it is old; the label's own palette
    // is kept aside to come back with the next fresh value.
    const QVector<RowPage> &pages = m_rows.pages(RowKind::Value);
    for (int page = 0; page < pages.size(); ++page) {
        const bool stale = m_poller.isStale(page);
        if (stale == m_pageGrey[page])
            continue;
        m_pageGrey[page] = stale;
        for (int r : pages[page].rows) {
            QLabel *label = m_rowWidgets[r].value;
            if (stale) {
                m_valueLabelState[r].freshPalette = label->palette();
                VclLook::setTextColor(label, VclLook::clGray);
            } else {
                label->setPalette(m_valueLabelState[r].freshPalette);
            }
        }
    }
}

void TForm_Main::refreshPageTips()
{
    const QVector<TAutoRead> &reads = m_poller.autoReads();
    // A page cut short by a config fault has its polling entry but no tab.
    const qsizetype pages = m_rows.pages(RowKind::Value).size();
    for (int page = 0; page < reads.size() && page < pages; ++page) {
        QString tip;
        if (reads.at(page).protocol != QLatin1String("MODBUS")) {
            tip = tr("不轮询：此页的 protocol 不是“MODBUS”");
        } else {
            tip = pollCountersText(m_poller.counters(page));
            if (m_poller.isStale(page))
                tip = tr("数值为灰色：最近 %1 次请求都没有得到可用的应答，显示的是最后一次读到的值")
                          .arg(PollFreshness::kMissLimit)
                      + QLatin1Char('\n') + tip;
        }
        QWidget *tab = pg_AUTO->tabButton(page);
        if (tab && tab->toolTip() != tip)
            tab->setToolTip(tip);
    }
}

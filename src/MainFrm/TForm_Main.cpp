#include "TForm_Main.h"

#include "AppRoutines.h"
#include "ConfigReader.h"
#include "FlowTabWidget.h"
#include "LinkAddress.h"
#include "LampWidget.h"
#include "LinkLabel.h"
#include "ParamCommands.h"
#include "PortComboBox.h"
#include "ProtocolLog.h"
#include "ReceiveArea.h"
#include "SerialComm.h"
#include "ValueFormat.h"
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

namespace {

const QString kConnect = QStringLiteral("连接端口");
const QString kDisconnect = QStringLiteral("断开端口");
constexpr int kSendDelayMs = 100;

} // namespace

TForm_Main::TForm_Main(const QString &appDir, QWidget *parent)
    : QWidget(parent), AppDir(appDir)
{
    m_clock.start();
    setupFixedControls();

    Comm1 = new SerialComm(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));
    m_sendTimer = new QTimer(this);
    m_sendTimer->setSingleShot(true);
    m_receiveArea = new ReceiveArea(mmo_RX, this);
    m_separators = systemSeparators();

    connect(btn_Connect, &QPushButton::clicked, this, &TForm_Main::btn_ConnectClick);
    connect(btn_Send, &QPushButton::clicked, this, &TForm_Main::btn_SendClick);
    connect(btn_ClearRxmmo, &QPushButton::clicked, this, &TForm_Main::btn_ClearRxmmoClick);
    connect(lbl_Web, &LinkLabel::clicked, this, &TForm_Main::lbl_WebClick);
    connect(Comm1, &SerialComm::receiveData, this, &TForm_Main::Comm1ReceiveData);
    connect(Comm1, &SerialComm::streamEnded, m_receiveArea, &ReceiveArea::endStream);
    connect(Comm1, &SerialComm::deviceLost, this, &TForm_Main::Comm1DeviceLost);
    connect(Comm1, &SerialComm::reconnected, this, &TForm_Main::Comm1Reconnected);
    connect(tmr_RxLed, &QTimer::timeout, this, [this] { shp_RX->setColor(VclLook::clOlive); });
    connect(tmr_TxLed, &QTimer::timeout, this, [this] { shp_TX->setColor(VclLook::clOlive); });
    connect(Timer1, &QTimer::timeout, this, &TForm_Main::Timer1Timer);
    connect(m_sendTimer, &QTimer::timeout, this, &TForm_Main::writeDueSends);
    connect(cbb_Port, &PortComboBox::aboutToShowPopup, this, &TForm_Main::refreshPortList);
    refreshPortList();

    FormCreate();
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
        Panel1->setText(QStringLiteral("加载图片") + AppDir + QStringLiteral("banner.jpg时发生错误")
                        + QStringLiteral("图片大小952*95"));
        CnWaterImage1->hide();
    } else {
        CnWaterImage1->setPicture(banner);
        CnWaterImage1->setActive(true);
    }

    if (!QFileInfo::exists(ConfigFile)) {
        showMessage(QStringLiteral("未发现配置文件") + ConfigFile);
        return;
    }
    const ConfigReadResult result = readConfigFile(ConfigFile);
    if (!result.readable) {
        showMessage(result.fault->message);
        return;
    }
    if (!result.wellFormed) {
        showMessage(QStringLiteral("配置文件 %1 不是有效的 XML：\n%2\n（第 %3 行，第 %4 列）")
                        .arg(QDir::toNativeSeparators(ConfigFile), result.fault->message)
                        .arg(result.fault->line)
                        .arg(result.fault->column));
        return;
    }
    LoadConfigPages(result.config);
    if (result.fault)
        showMessage(result.fault->message);
}

void TForm_Main::showMessage(const QString &text, QWidget *focusAfter)
{
    // Not exec(): a modal loop here would let received data and ticks run nested inside
    // whatever handler raised the message.
    auto *box = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (focusAfter) {
        QPointer<QWidget> target(focusAfter);
        connect(box, &QMessageBox::finished, this, [target] {
            if (target)
                target->setFocus();
        });
        focusAfter->setFocus();
    }
    box->open();
}

void TForm_Main::lbl_WebClick()
{
    if (const auto url = openableLinkAddress(lbl_Web->toolTip()))
        QDesktopServices::openUrl(*url);
}

void TForm_Main::refreshPortList()
{
    const QString text = cbb_Port->currentText();
    QStringList items;
    for (int i = 1; i <= 16; ++i)
        items << QStringLiteral("COM%1").arg(i);
    for (const QString &name : SerialComm::systemPortNames())
        if (!items.contains(name))
            items << name;
    cbb_Port->clear();
    cbb_Port->addItems(items);
    cbb_Port->setEditText(text);
}

void TForm_Main::btn_ConnectClick()
{
    if (btn_Connect->text() != kConnect) {
        Comm1->close();
        markPortClosed();
        return;
    }
    Comm1->close();
    const QString portText = cbb_Port->currentText();
    const QString baudText = cbb_Baud->currentText();
    const std::optional<qint32> baud = parseConfigInteger(baudText);
    if (!baud) {
        showMessage(QStringLiteral("波特率“%1”不是有效的整数").arg(baudText), cbb_Baud);
        return;
    }
    if (*baud <= 0) {
        showMessage(QStringLiteral("波特率“%1”无效：波特率必须是正整数").arg(baudText), cbb_Baud);
        return;
    }
    QString reason;
    if (!Comm1->open(portText, *baud, &reason)) {
        QString text = portText + QStringLiteral("打开错误") + QStringLiteral("\n\r")
                       + QStringLiteral("请确认存在此端口或未被其它程序占用");
        if (!reason.isEmpty())
            text += QStringLiteral("\n") + reason;
        if (reason.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive))
            text += QStringLiteral("\n（当前用户可能需要加入 dialout 组）");
        showMessage(text);
        return;
    }
    m_openedPort = portText;
    btn_Connect->setText(kDisconnect);
    shp_led->setColor(VclLook::clRed);
}

void TForm_Main::markPortClosed()
{
    shp_led->setColor(VclLook::clBlack);
    btn_Connect->setText(kConnect);
}

void TForm_Main::Comm1DeviceLost(const QString &reason)
{
    markPortWaiting();
    QString text = QStringLiteral("端口 %1 已断开").arg(m_openedPort);
    if (!reason.isEmpty())
        text += QStringLiteral("：") + reason;
    showMessage(text + QStringLiteral("\n端口恢复后将自动重新连接；点击“断开端口”停止等待。"));
}

void TForm_Main::markPortWaiting()
{
    // The button keeps "断开端口": one click stops waiting. Sends due later would otherwise
    // reach whatever comes back on the port.
    shp_led->setColor(VclLook::clYellow);
    m_sends.clear();
    m_sendTimer->stop();
    btn_Send->setEnabled(true);
}

void TForm_Main::Comm1Reconnected()
{
    shp_led->setColor(VclLook::clRed);
}

void TForm_Main::btn_SendClick()
{
    // Line breaks in the send area are CR LF on the wire; the text is taken now, so a
    // command placed here by a later click cannot replace this one.
    QString text = mmo_TX->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    sendBytes(text.toUtf8());
}

void TForm_Main::sendBytes(const QByteArray &bytes)
{
    btn_Send->setEnabled(false);
    m_sends.enqueue({bytes, m_clock.elapsed() + kSendDelayMs});
    if (!m_sendTimer->isActive())
        m_sendTimer->start(kSendDelayMs);
}

void TForm_Main::writeDueSends()
{
    const qint64 now = m_clock.elapsed();
    while (!m_sends.isEmpty() && m_sends.head().due <= now) {
        const PendingSend send = m_sends.dequeue();
        shp_TX->setColor(VclLook::clBlue);
        tmr_TxLed->start();
        const bool written = Comm1->write(send.bytes);
        qCDebug(lcCommand) << (written ? "sent" : "not sent (port closed):") << send.bytes;
    }
    if (m_sends.isEmpty())
        btn_Send->setEnabled(true);
    else
        m_sendTimer->start(int(std::max<qint64>(0, m_sends.head().due - now)));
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

    if (chb_AutoRead->isChecked()) {
        if (const auto values = m_poller.takeResponse(chunk)) {
            for (const RegisterValue &v : *values)
                ShowRegisterValue(v.reg, v.raw);
            refreshStaleLabels();
            return;  // a MODBUS frame is binary, never a "$" reply
        }
    }
    if (const auto value = parseReply(chunkReplyText(chunk))) {
        logReply(*value);
        if (ReplyTarget)
            ReplyTarget->setText(*value);
    }
}

void TForm_Main::logReply(const QString &value) const
{
    if (!lcCommand().isDebugEnabled())
        return;
    if (!ReplyTarget) {
        qCDebug(lcCommand).noquote() << "reply" << value << "dropped: no parameter was read";
        return;
    }
    // The row's name label stands on the same line of the same page.
    QString caption;
    for (QLabel *label : ReplyTarget->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->y() == ReplyTarget->y() && label->property("tag") == ReplyTarget->property("tag"))
            caption = label->text();
    qCDebug(lcCommand).nospace().noquote() << "reply " << value << " -> edit box of row addr "
                                           << ReplyTarget->property("tag").toInt() << " " << caption;
}

void TForm_Main::ReadParamClick(QLineEdit *box)
{
    ReplyTarget = box;
    mmo_TX->setPlainText(readParamCommand(box->property("tag").toInt()).remove(QLatin1Char('\r')));
    btn_SendClick();
}

void TForm_Main::WriteParamClick(QLineEdit *box)
{
    const WriteValueCheck check = checkWriteValue(box->text());
    if (check != WriteValueCheck::Ok) {
        showMessage(writeValueMessage(check), box);
        return;
    }
    const qint32 addr = box->property("tag").toInt();
    mmo_TX->setPlainText(writeParamCommand(addr, box->text()).remove(QLatin1Char('\r')));
    btn_SendClick();
}

void TForm_Main::FixedCmdClick()
{
    auto *button = qobject_cast<QWidget *>(sender());
    if (!button)
        return;
    const QString line = fixedCommandLine(button->toolTip(), QDateTime::currentDateTime(), m_separators);
    mmo_TX->setPlainText(QString(line).remove(QLatin1Char('\r')));
    btn_SendClick();
}

void TForm_Main::Timer1Timer()
{
    if (!chb_AutoRead->isChecked())
        return;
    if (const auto frame = m_poller.tick())
        SendModbusRead(*frame);
    refreshStaleLabels();
}

void TForm_Main::SendModbusRead(const QByteArray &frame)
{
    Comm1->write(frame);
    shp_TX->setColor(VclLook::clBlue);
    tmr_TxLed->start();
}

void TForm_Main::ShowRegisterValue(qint32 reg, quint16 raw)
{
    QLabel *label = m_valueLabels.value(QStringLiteral("V%1").arg(reg));
    if (!label || label->property("tag").toInt() != reg || label->property("badScaling").toBool())
        return;
    const auto scaling = parseScalingTip(label->toolTip());
    if (!scaling) {
        // One message per row; the label then shows the fault instead of a box every second.
        label->setProperty("badScaling", true);
        label->setText(QStringLiteral("错误"));
        showMessage(QStringLiteral("“%1”的换算系数“%2”不是有效的数字，该值无法显示。")
                        .arg(m_valueCaptions.value(label), label->toolTip()));
        return;
    }
    label->setText(scaledValueText(raw, *scaling, m_separators.decimal));
}

void TForm_Main::refreshStaleLabels()
{
    // Grey keeps the last text readable while saying it is old; the label's own palette
    // is kept aside to come back with the next fresh value.
    for (int page = 0; page < m_pageValueLabels.size(); ++page) {
        const bool stale = m_poller.isStale(page);
        if (stale == m_pageGrey[page])
            continue;
        m_pageGrey[page] = stale;
        for (QLabel *label : std::as_const(m_pageValueLabels[page])) {
            if (stale) {
                label->setProperty("freshPalette", label->palette());
                VclLook::setTextColor(label, VclLook::clGray);
            } else {
                label->setPalette(label->property("freshPalette").value<QPalette>());
            }
        }
    }
}

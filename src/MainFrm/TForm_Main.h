#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QQueue>
#include <QWidget>

#include "DateTimeText.h"
#include "LineQueue.h"
#include "ModbusPoller.h"
#include "PageRows.h"
#include "ParamCommands.h"
#include "RowWidgets.h"

#include <optional>

class QMessageBox;
class FlowTabWidget;
class LampWidget;
class LinkLabel;
class ParamSetActions;
class QCheckBox;
class PortComboBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class ReceiveArea;
class SendArea;
class SerialComm;
class TrafficRecorder;
class ValueHistory;
class WaterImage;
struct DeviceConfig;

// The one window: connection, terminal, device pages from config.xml and auto-read.
//
// Names: those the product's description gives keep its old style (TForm_Main, FormCreate,
// LoadConfigPages, btn_ConnectClick, Comm1ReceiveData, ReadParamClick, ShowRegisterValue, and the
// controls btn_*, mmo_*, pg_*, GroupBox1...); everything else uses Qt style.
class TForm_Main : public QWidget
{
    Q_OBJECT
public:
    // appDir: where config.xml and banner.jpg are looked for; empty means beside the executable.
    explicit TForm_Main(const QString &appDir = QString(), QWidget *parent = nullptr);
    ~TForm_Main() override;

    SerialComm *comm() const { return Comm1; }
    const QVector<TAutoRead> &autoReads() const { return m_poller.autoReads(); }
    ValueHistory *valueHistory() const { return m_valueHistory; }
    TrafficRecorder *trafficRecorder() const { return m_trafficRecorder; }
    // The device pages' rows as built from config.xml, and the widgets made for each.
    const PageRows &rows() const { return m_rows; }
    const QVector<RowWidgets> &rowWidgets() const { return m_rowWidgets; }

signals:
    // Each auto-read poll ends in one of these. values: one per row of the page, scaled as
    // shown (none for a row whose constants are no numbers; NaN is a value the device sent).
    void autoReadValues(int page, const QVector<std::optional<double>> &values);
    void autoReadMissed(int page, const QString &reason);

private:
    void setupFixedControls();
    void placeOnScreen();
    void setKeyboardOrder();
    void FormCreate();
    void LoadConfigPages(const DeviceConfig &config);
    QMessageBox *showMessage(const QString &text, QWidget *focusAfter = nullptr);
    // For an event that may come again while its message is still up (a flapping port): that
    // open box takes the newest text instead of another box stacking on it.
    void showMessageOnce(const QString &kind, const QString &text);

    void btn_ConnectClick();
    void btn_SendClick();
    void btn_ClearRxmmoClick();
    void lbl_WebClick();
    void Comm1ReceiveData(const QByteArray &chunk);
    void portLost(const QString &reason);
    void portReconnected();
    // row: into m_rows.
    void ReadParamClick(int row);
    void WriteParamClick(int row);
    void FixedCmdClick(int row);
    void Timer1Timer();
    void SendModbusRead(const QByteArray &frame);
    void parseParamReplies(const QByteArray &chunk);
    void takeReplies(const QByteArray &chunk);
    QString rowText(int row) const;
    // Shows value, as decoded, in the row of register reg; returns it scaled, none if not shown.
    std::optional<double> ShowRegisterValue(qint32 reg, double value);
    bool takeModbusResponse(const QByteArray &chunk);
    void pollEnded(const PollOutcome &outcome);
    void pollLineOpened(qint32 baud);
    void refreshPageTips();
    void refreshStaleLabels();

    // A parameter row of a MODBUS page: 读取 reads its holding registers, 修改 writes them and
    // reads them back. One such exchange at a time; further clicks wait their turn.
    struct RegisterExchange
    {
        enum class Step { Read, Write, ReadBack };
        int row = -1; // into m_rows
        Step step = Step::Read;
        QByteArray request; // of the step on the line; empty: none can be made
        QString writtenText;
        QVector<quint16> writtenRegisters; // what the read-back must find
        QString refusal; // why the last frame that came was not this exchange's answer
        bool overdue = false; // the step's answer time is over; a late answer may still come
    };
    bool isRegisterRow(int row) const;
    void registerReadClick(int row);
    void registerWriteClick(int row);
    void queueRegisterExchange(RegisterExchange exchange);
    void startRegisterExchange();
    // next: the exchange's own next step, ahead of whatever waits.
    void sendRegisterRequest(bool next);
    void takeRegisterAnswer(const QByteArray &chunk);
    // A write's proof: whatever the device answered to it, the value read back after it.
    void sendRegisterReadBack();
    void registerTimedOut();
    // failure: empty when the row got its value. answered: an answer came, the line is free.
    void endRegisterExchange(const QString &failure, bool answered);

    void placeCommand(const QString &line, qint64 answerMs = 0);
    void sendBytes(const QByteArray &bytes, qint64 answerMs);
    void pumpLine();
    void markPortClosed();
    void markPortWaiting();
    void refreshPortList();

    // Module state
    QString AppDir;
    QString ConfigFile;
    PageRows m_rows;
    QVector<RowWidgets> m_rowWidgets;  // parallel to m_rows
    // Where "$" replies go: the parameter rows in creation order, and which was read when.
    ParamReplyRouter m_replyRouter;
    QVector<int> m_paramRows;  // the router's rows, into m_rows
    QString m_openedPort;  // as typed at connect; the box may be edited while open
    qint32 m_openedBaud = 0;
    ModbusPoller m_poller;
    ParamSetActions *m_paramSets = nullptr; // whole-set jobs of the 动态指令 pages
    bool m_jobAsksModbus = false; // the job's latest request is a MODBUS frame

    // What a value label went through, parallel to m_rows.
    struct ValueLabelState
    {
        bool scalingReported = false;  // its constants are no numbers and the user was told
        QPalette freshPalette;         // kept aside while the page shows grey
    };
    QVector<ValueLabelState> m_valueLabelState;
    QHash<QString, QPointer<QMessageBox>> m_openMessages;  // by kind, see showMessageOnce
    QVector<bool> m_pageGrey;  // per auto-read page

    // A command as a row button placed it in the send area: the box cannot hold a lone CR, so
    // the command's own bytes are kept for as long as the box shows it unchanged.
    struct PlacedCommand { QString shown; QByteArray bytes; qint64 answerMs = 0; };
    PlacedCommand m_placed;
    // Polls, commands and parameter-set jobs take turns on the port.
    LineQueue m_line;
    QElapsedTimer m_clock;
    QTimer *m_lineTimer = nullptr;
    std::optional<RegisterExchange> m_register; // on the line
    QQueue<RegisterExchange> m_registerWaiting;
    QTimer *m_registerTimer = nullptr;          // runs while m_register's answer is awaited
    qint64 m_registerQuietUntilMs = 0;          // an unanswered one's answer may come until then

    ReceiveArea *m_receiveArea = nullptr;
    ValueHistory *m_valueHistory = nullptr;
    TrafficRecorder *m_trafficRecorder = nullptr;
    DateTimeSeparators m_separators;

    SerialComm *Comm1 = nullptr;
    QTimer *tmr_RxLed = nullptr;
    QTimer *tmr_TxLed = nullptr;
    QTimer *Timer1 = nullptr;

    QLabel *Panel1 = nullptr;
    WaterImage *CnWaterImage1 = nullptr;
    LinkLabel *lbl_Web = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    PortComboBox *cbb_Port = nullptr;
    QComboBox *cbb_Baud = nullptr;
    LampWidget *shp_led = nullptr;
    QPushButton *btn_Connect = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *chk_showDT = nullptr;
    QCheckBox *chk_autoClearRxmmo = nullptr;
    QRadioButton *rbtn_Ascii = nullptr;
    QRadioButton *rbtn_Hex = nullptr;
    QPushButton *btn_ClearRxmmo = nullptr;
    QPlainTextEdit *mmo_RX = nullptr;
    SendArea *mmo_TX = nullptr;
    LampWidget *shp_TX = nullptr;
    LampWidget *shp_RX = nullptr;
    QPushButton *btn_Send = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    FlowTabWidget *pg_DYNC = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    FlowTabWidget *pg_FIX = nullptr;
    QGroupBox *GroupBox5 = nullptr;
    QLabel *lbl_Node1 = nullptr;
    QLabel *lbl_Node2 = nullptr;
    QLabel *lbl_Node3 = nullptr;
    QCheckBox *chb_AutoRead = nullptr;
    QGroupBox *GroupBox6 = nullptr;
    FlowTabWidget *pg_AUTO = nullptr;
};

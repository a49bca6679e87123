#pragma once

#include "DeviceProcess.h"
#include "LineStats.h"
#include "ParamSetWatch.h"
#include "StallMonitor.h"
#include "ResponseTally.h"
#include "SoakOptions.h"
#include "SoakReport.h"
#include "ValueWatch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <optional>

class FlowTabWidget;
class ParamJobRunner;
class QCheckBox;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TForm_Main;

// One soak: the device on its pty, the real window connected to it with
// auto-read on, watched until the time is up.
class SoakRun : public QObject
{
    Q_OBJECT
public:
    explicit SoakRun(const SoakOptions &options, QObject *parent = nullptr);
    ~SoakRun() override;

    // Runs to the end and fills report; false (error set) when the run could
    // not be set up.
    bool run(SoakReport *report, QString *error);

    // Asks a running soak to end now, as if its time were up; safe from a
    // signal handler.
    static void requestStop();

private:
    bool setUp(QString *error);
    bool startDevice(QString *error);
    std::optional<LineStats> stopDevice(QString *error);
    // Ends the device's life (the cable is pulled) and counts what it sent.
    void endDeviceLife();

    // Unplug storms: the device's process ends and a new one takes the same link.
    enum class Outage { Short, Twice, Long };
    void scheduleUnplug();
    void unplug(Outage kind);
    void plugIn(Outage kind);
    void windowReopened();
    bool outageOpen() const;

    qint64 nowMs() const { return m_clock.elapsed(); }
    void sample();
    void endWarmup();
    void printProgress();
    void toggleDisplay();
    void finish(const QString &earlyReason);
    void drained();
    void noteMessageBoxes();

    // Parameter sets, as a technician reads and saves them and writes a page.
    void scheduleSetJob(bool writes, int afterMs);
    void startSetJob(bool writes);
    bool startPageWrite(int page);
    void setJobEnded();
    void saveAndCheckSet();
    void setFault(const QString &what);
    // The text of the window's message box on screen, which is then closed; empty when none is.
    QString takeMessage();

    SoakOptions m_options;
    SoakReport *m_report = nullptr;
    DeviceConfig m_config;
    QTemporaryDir m_appDir;
    std::unique_ptr<DeviceProcess> m_device;
    QString m_deviceProgram;
    QStringList m_deviceArguments;  // without the seed, which each life gets anew
    QString m_linkPath;
    int m_deviceLives = 0;
    quint32 m_seed = 0;             // of the run: the storms, and the first life's noise
    LineStats m_sentBefore;         // what the ended lives sent, summed
    QString m_deviceErrors;
    QRandomGenerator m_random;
    QVector<SoakReport::Reconnect> m_reconnects;
    bool m_deviceDown = false;
    QMap<QString, qint64> m_outcomes;

    // What the window wrote to disk, and what it must hold.
    QString m_recordingPath;
    QString m_logPath;
    QVector<int> m_firstOfPage;                             // recording column of each page's first row
    QVector<QVector<std::optional<double>>> m_recordedPolls;  // the cells of each answered poll
    QVector<QSet<quint64>> m_shownBits;                     // per column, every value shown (as bits)
    QByteArray m_received;
    void checkRecords();
    std::unique_ptr<TForm_Main> m_window;
    std::unique_ptr<ResponseTally> m_tally;
    ValueWatch m_watch;
    StallMonitor m_stalls;
    QEventLoop m_loop;
    QElapsedTimer m_clock;

    QCheckBox *m_autoRead = nullptr;
    QRadioButton *m_hex = nullptr;
    QRadioButton *m_ascii = nullptr;
    QCheckBox *m_showTime = nullptr;
    QPushButton *m_connect = nullptr;
    QPlainTextEdit *m_rxArea = nullptr;
    QTimer *m_pollTimer = nullptr;

    QTimer *m_sampleTimer = nullptr;
    QTimer *m_progressTimer = nullptr;
    QTimer *m_toggleTimer = nullptr;
    QTimer *m_endTimer = nullptr;
    QTimer *m_stormTimer = nullptr;
    int m_toggles = 0;
    bool m_finishing = false;
    bool m_warm = false;
    qint64 m_peakSample = -1;
    QVector<QPair<double, double>> m_rssSamples; // seconds, MiB
    QSet<QMessageBox *> m_boxesSeen;

    std::unique_ptr<ParamSetWatch> m_params;
    FlowTabWidget *m_paramPages = nullptr;
    QSet<QString> m_modbusParamPages;
    QTimer *m_readSetTimer = nullptr;
    QTimer *m_writeSetTimer = nullptr;
    QPointer<ParamJobRunner> m_job;
    bool m_jobWrites = false;
    qint64 m_jobStartedMs = 0;
    int m_nextWritePage = 0;
};

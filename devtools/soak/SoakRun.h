#pragma once

#include "DeviceProcess.h"
#include "LineStats.h"
#include "StallMonitor.h"
#include "ResponseTally.h"
#include "SoakOptions.h"
#include "SoakReport.h"
#include "ValueWatch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <optional>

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
    std::optional<LineStats> stopDevice(QString *error);

    qint64 nowMs() const { return m_clock.elapsed(); }
    void sample();
    void endWarmup();
    void printProgress();
    void toggleDisplay();
    void finish(const QString &earlyReason);
    void drained();
    void noteMessageBoxes();

    SoakOptions m_options;
    SoakReport *m_report = nullptr;
    DeviceConfig m_config;
    QTemporaryDir m_appDir;
    DeviceProcess m_device;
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
    int m_toggles = 0;
    bool m_finishing = false;
    bool m_warm = false;
    qint64 m_peakSample = -1;
    QVector<QPair<double, double>> m_rssSamples; // seconds, MiB
    QSet<QMessageBox *> m_boxesSeen;
};

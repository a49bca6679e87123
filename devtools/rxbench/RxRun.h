#pragma once

#include "RxOptions.h"
#include "StreamPattern.h"
#include "StreamWriter.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QVector>

class ProfilingApplication;
class QSocketNotifier;
class QTimer;
class StallMonitor;
class TForm_Main;

// One measured run of the real window on a pty: idle, then the writer streams
// for the planned time, then the window drains what is still queued. An idle
// case ends after the idle phase.
class RxRun : public QObject
{
    Q_OBJECT
public:
    RxRun(const RxOptions &options, const RxCase &rxCase, const QString &slavePath, StreamWriter *writer,
          ProfilingApplication *app);
    ~RxRun() override;

    // Builds, shows and connects the window.
    bool setUp(QString *error);
    // Runs the phases from the event loop; finished() carries the exit code.
    void begin();

signals:
    void finished(int exitCode);

private:
    struct Progress
    {
        qint64 ns; // CLOCK_MONOTONIC
        quint64 received;
    };

    QString prepareAppDir(QString *error);
    void measureIdle();
    void finishIdle();
    void startStreaming();
    void onChunk(const QByteArray &chunk);
    void onWriterDone();
    void onCaughtUp(bool complete);
    void finish();
    quint64 receivedAt(qint64 ns) const;
    void report();
    bool allReceived() const;

    RxOptions m_options;
    RxCase m_case;
    QString m_slavePath;
    StreamWriter *m_writer;
    ProfilingApplication *m_app;
    StreamPattern m_pattern;
    QTemporaryDir m_bannerlessDir;
    QPointer<TForm_Main> m_window;
    StallMonitor *m_stalls;
    QSocketNotifier *m_writerDone = nullptr;
    QTimer *m_rssTimer;
    QTimer *m_drainTimeout;

    double m_idleCpuPercent = 0;
    qint64 m_startNs = 0;
    double m_startCpu = 0;
    double m_startGuiCpu = 0;
    double m_startSystemCpu = 0;
    qint64 m_rssStart = 0;
    bool m_peakIsPhase = false;
    QVector<qint64> m_rssEverySecond;
    QVector<Progress> m_progress;

    bool m_streaming = false;
    bool m_writerFinished = false;
    bool m_finishing = false;
    StreamWriter::Result m_sent;
    quint64 m_received = 0;
    quint64 m_chunks = 0;
    qint64 m_mismatchAt = -1;

    // At the moment the window caught up (or gave up waiting)
    bool m_caughtUp = false;
    qint64 m_endNs = 0;
    double m_cpu = 0;
    double m_guiCpu = 0;
    double m_systemCpu = 0;
    // After the last display update
    qint64 m_rssEnd = 0;
    qint64 m_peakRss = 0;
    int m_shownCharacters = 0;
    int m_shownBlocks = 0;
};

#pragma once

#include "RxOptions.h"
#include "StreamPattern.h"
#include "StreamWriter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QVector>

class QSocketNotifier;
class QTimer;
class StallMonitor;
class TForm_Main;

// One measured run of the real window on a pty: idle, then the writer streams
// for the planned time, then the window drains what is still queued.
class RxRun : public QObject
{
    Q_OBJECT
public:
    RxRun(const RxOptions &options, const RxCase &rxCase, const QString &slavePath, StreamWriter *writer);
    ~RxRun() override;

    // Builds, shows and connects the window.
    bool setUp(QString *error);
    // Runs the phases from the event loop; finished() carries the exit code.
    void begin();

signals:
    void finished(int exitCode);

private:
    struct Sample
    {
        double seconds;  // since the start of sending
        double cpu;      // process CPU seconds
        quint64 received;
    };

    void startStreaming();
    void onChunk(const QByteArray &chunk);
    void onWriterDone();
    void onDrained(bool complete);
    void report();
    Sample sample() const;
    QString prepareAppDir(QString *error);

    RxOptions m_options;
    RxCase m_case;
    QString m_slavePath;
    StreamWriter *m_writer;
    StreamPattern m_pattern;
    QTemporaryDir m_bannerlessDir;
    QPointer<TForm_Main> m_window;
    StallMonitor *m_stalls;
    QSocketNotifier *m_writerDone = nullptr;
    QTimer *m_rssTimer;
    QTimer *m_drainTimeout;
    QElapsedTimer m_clock;

    double m_idleCpuPercent = 0;
    double m_startCpu = 0;
    double m_startGuiCpu = 0;
    double m_guiCpu = 0;
    qint64 m_rssStart = 0;
    qint64 m_rssAtSendEnd = 0;
    qint64 m_rssEnd = 0;
    qint64 m_peakRss = 0;
    bool m_peakIsPhase = false;
    QVector<qint64> m_rssEverySecond;

    bool m_streaming = false;
    bool m_finishing = false;
    StreamWriter::Result m_sent;
    quint64 m_received = 0;
    quint64 m_chunks = 0;
    qint64 m_mismatchAt = -1;
    Sample m_sendEnd{};
    Sample m_drainEnd{};
    bool m_drained = false;
    int m_shownCharacters = 0;
    int m_shownBlocks = 0;
};

#pragma once

#include "Chunker.h"
#include "ReadPacer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>

#include <atomic>

class QSocketNotifier;
class QTimer;

// Lives in SerialComm's thread: owns the QSerialPort and the quiet timer so that
// chunk boundaries depend on the line, not on how busy the window thread is.
class SerialWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQuietMs = 100;
    // How far the window may fall behind before reading stops: beyond this the port's own
    // buffer and then the driver hold the data (a pty peer is made to wait), so memory stays
    // bounded and the window keeps painting instead of drowning in queued chunks.
    static constexpr qint64 kBacklogLimit = 512 * 1024;
    static constexpr qint64 kReadBufferSize = 1024 * 1024;
    // While a slow line streams, the port is read at most this often (see ReadPacer); a chunk
    // ends after kQuietMs, so this never moves a chunk boundary.
    static constexpr int kReadBatchMs = int(ReadPacer::kBatchNs / 1'000'000);

    explicit SerialWorker(QObject *parent = nullptr);

    // Called in the worker thread.
    void start();
    bool openPort(const QString &systemName, qint32 baud, QString *reason);
    void closePort();
    void writeBytes(const QByteArray &bytes);

    // Safe from any thread.
    bool isPortOpen() const { return m_open.load(); }
    // The owner has handled a chunk of this size.
    void delivered(qint64 bytes);

signals:
    void chunkReady(const QByteArray &chunk);
    // The port closed; after the last chunk read from it.
    void streamEnded();
    void deviceLost(const QString &reason);

private:
    void onReadyRead();
    qsizetype readAvailable();  // bytes read
    void emitChunk(const QByteArray &chunk);
    void resume();
    void onQuiet();
    bool bytesWaiting() const;  // read by the port or held by the driver, not taken yet
    void onBatchDue();
    void pauseReadNotifications();
    void onError(QSerialPort::SerialPortError error);
    void flushPending();
    void shutPort();

    QSerialPort *m_port = nullptr;
    QTimer *m_quietTimer = nullptr;
    QTimer *m_batchTimer = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;  // the port's own; null if it cannot be found
    QElapsedTimer m_clock;
    qint64 m_lastByteMs = 0;
    Chunker m_chunker;
    ReadPacer m_pacer;
    std::atomic_bool m_open { false };
    std::atomic<qint64> m_backlog { 0 };
    std::atomic_bool m_paused { false };
    bool m_closing = false;
};

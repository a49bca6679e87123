#pragma once

#include "Chunker.h"

#include <QObject>
#include <QSerialPort>

#include <atomic>

class QTimer;

// Lives in SerialComm's thread: owns the QSerialPort and the quiet timer so that
// chunk boundaries depend on the line, not on how busy the window thread is.
class SerialWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQuietMs = 100;

    explicit SerialWorker(QObject *parent = nullptr);

    // Called in the worker thread.
    void start();
    bool openPort(const QString &systemName, qint32 baud, QString *reason);
    void closePort();
    void writeBytes(const QByteArray &bytes);

    // Safe from any thread.
    bool isPortOpen() const { return m_open.load(); }

signals:
    void chunkReady(const QByteArray &chunk);
    void deviceLost(const QString &reason);

private:
    void onReadyRead();
    void onQuiet();
    void onError(QSerialPort::SerialPortError error);
    void flushPending();
    void shutPort();

    QSerialPort *m_port = nullptr;
    QTimer *m_quietTimer = nullptr;
    Chunker m_chunker;
    std::atomic_bool m_open { false };
    bool m_closing = false;
};

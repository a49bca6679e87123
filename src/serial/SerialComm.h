#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class QTimer;

class SerialWorker;

// The window's port. Called from the owner thread; the port itself runs in a
// private worker thread and received chunks come back by queued signal.
class SerialComm : public QObject
{
    Q_OBJECT

public:
    explicit SerialComm(QObject *parent = nullptr);
    ~SerialComm() override;

    // "COM1".."COM16" (any case) name the first sixteen native ports; anything else is a device name or path.
    static QString resolvePortName(const QString &boxText);

    // Tries to reopen a lost device this often.
    static constexpr int kRetryMs = 500;

    // Blocking. Closes first; on failure the port stays closed and reason gets the system's text.
    bool open(const QString &boxText, qint32 baud, QString *reason = nullptr);
    // Pending output is discarded, nothing is sent. Also stops waiting for a lost device.
    void close();
    bool isOpen() const;
    // Lost and not yet back: closed, and tried again every kRetryMs.
    bool isWaiting() const { return m_waiting; }
    // Queues a copy and returns at once; false (nothing sent) when closed or empty.
    bool write(const QByteArray &bytes);

signals:
    void receiveData(const QByteArray &chunk);
    // Bytes write() accepted for the port, in the order they go out.
    void sent(const QByteArray &bytes);
    // The port closed (close(), or the device was lost), after the last receiveData of that
    // connection: whatever comes next belongs to a new stream.
    void streamEnded();
    // The device vanished while open. The port is already closed (what was queued for it is
    // gone) and is opened again with the same name and settings when the device returns.
    void deviceLost(const QString &reason);
    // The lost device is back and open; nothing from before the loss is sent to it.
    void reconnected();

private:
    static QString settingsText(qint32 baud);
    void onDeviceLost(const QString &reason);
    void stopWaiting();
    void retryOpen();
    void onRetryResult(quint64 round, bool ok, const QString &why);

    QThread m_thread;
    QTimer *m_retryTimer = nullptr;
    QString m_portName;  // the system name and baud rate last opened
    qint32 m_baud = 0;
    bool m_wanted = false;  // opened by the owner and not closed since
    bool m_waiting = false;
    bool m_retryInFlight = false;
    quint64 m_waitRound = 0;  // tells the answers of an abandoned wait apart
    QString m_lastRetryFailure;
    SerialWorker *m_worker;
};

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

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
    static QStringList systemPortNames();

    // Blocking. Closes first; on failure the port stays closed and reason gets the system's text.
    bool open(const QString &boxText, qint32 baud, QString *reason = nullptr);
    // Pending output is discarded, nothing is sent.
    void close();
    bool isOpen() const;
    // Queues a copy and returns at once; false (nothing sent) when closed or empty.
    bool write(const QByteArray &bytes);

signals:
    void receiveData(const QByteArray &chunk);
    // The device vanished while open; the port is already closed.
    void deviceLost(const QString &reason);

private:
    static QString settingsText(qint32 baud);

    QThread m_thread;
    QString m_portName;  // the system name last opened
    SerialWorker *m_worker;
};

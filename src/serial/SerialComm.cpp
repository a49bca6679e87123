#include "SerialComm.h"

#include "SerialLog.h"
#include "SerialWorker.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

SerialComm::SerialComm(QObject *parent)
    : QObject(parent)
    , m_worker(new SerialWorker)
{
    m_thread.setObjectName(QStringLiteral("SerialComm"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(
        m_worker, &SerialWorker::chunkReady, this,
        [this](const QByteArray &chunk) {
            emit receiveData(chunk);
            m_worker->delivered(chunk.size());
        },
        Qt::QueuedConnection);
    connect(
        m_worker, &SerialWorker::deviceLost, this,
        [this](const QString &reason) {
            qCDebug(lcSerial).noquote() << "lost" << m_portName << "-" << reason;
            emit deviceLost(reason);
        },
        Qt::QueuedConnection);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->start(); }, Qt::BlockingQueuedConnection);
}

SerialComm::~SerialComm()
{
    close();
    m_thread.quit();
    m_thread.wait();
}

QString SerialComm::resolvePortName(const QString &boxText)
{
    static const QRegularExpression comName(QStringLiteral("^COM([1-9]|1[0-6])$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(boxText);
    if (!match.hasMatch())
        return boxText;
#ifdef Q_OS_WIN
    return boxText;
#else
    return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toInt() - 1);
#endif
}

QStringList SerialComm::systemPortNames()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names.append(info.systemLocation());
    return names;
}

QString SerialComm::settingsText(qint32 baud)
{
    return QStringLiteral("%1 baud 8N1, no flow control, DTR and RTS on").arg(baud);
}

bool SerialComm::open(const QString &boxText, qint32 baud, QString *reason)
{
    close();
    const QString name = resolvePortName(boxText);
    bool ok = false;
    QString why;
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->openPort(name, baud, &why); }, Qt::BlockingQueuedConnection);
    if (reason)
        *reason = why;
    if (!ok) {
        qCDebug(lcSerial).noquote() << "cannot open" << name << settingsText(baud) << "-" << why;
        return false;
    }
    m_portName = name;
    qCDebug(lcSerial).noquote() << "opened" << name << settingsText(baud);
    return true;
}

void SerialComm::close()
{
    const bool wasOpen = isOpen();
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->closePort(); }, Qt::BlockingQueuedConnection);
    if (wasOpen)
        qCDebug(lcSerial).noquote() << "closed" << m_portName;
}

bool SerialComm::isOpen() const
{
    return m_worker->isPortOpen();
}

bool SerialComm::write(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !isOpen())
        return false;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, bytes] { worker->writeBytes(bytes); },
                              Qt::QueuedConnection);
    return true;
}

#include "SerialComm.h"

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
    connect(m_worker, &SerialWorker::deviceLost, this, &SerialComm::deviceLost, Qt::QueuedConnection);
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

bool SerialComm::open(const QString &boxText, qint32 baud, QString *reason)
{
    const QString name = resolvePortName(boxText);
    bool ok = false;
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->openPort(name, baud, reason); }, Qt::BlockingQueuedConnection);
    return ok;
}

void SerialComm::close()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->closePort(); }, Qt::BlockingQueuedConnection);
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

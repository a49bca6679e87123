/*
 * Drives a port that lives in a worker thread. open() and close() block until the worker has run
 * them, while writes and reopen attempts are queued; data, stream ends and losses return as queued
 * signals. After a loss a timer queues attempts until one succeeds or the owner calls open() or
 * close(). The waiting state is touched only in the owner thread, so it needs no lock.
 */
#include "SerialComm.h"

#include "SerialLog.h"
#include "SerialWorker.h"

#include <QRegularExpression>
#include <QTimer>

SerialComm::SerialComm(QObject *parent)
    : QObject(parent)
    , m_worker(new SerialWorker)
{
    m_thread.setObjectName(QStringLiteral("SerialComm"));
    // Works only because the worker has no parent; the finished connection below deletes it
    // instead.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(
        m_worker, &SerialWorker::chunkReady, this,
        [this](const QByteArray &chunk) {
            emit receiveData(chunk);
            // Reported only after the directly connected receivers have run, so a slow receiver
            // makes the worker pause its reading.
            m_worker->delivered(chunk.size());
        },
        Qt::QueuedConnection);
    connect(m_worker, &SerialWorker::streamEnded, this, &SerialComm::streamEnded, Qt::QueuedConnection);
    connect(m_worker, &SerialWorker::deviceLost, this, &SerialComm::onDeviceLost, Qt::QueuedConnection);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(kRetryMs);
    connect(m_retryTimer, &QTimer::timeout, this, &SerialComm::retryOpen);
    m_thread.start();
    // The port and timers must be created in the worker's thread, and must exist before open() can
    // use them.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->start(); }, Qt::BlockingQueuedConnection);
}

SerialComm::~SerialComm()
{
    // Must come before quit(): the blocking call inside needs the worker's event loop still
    // running.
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
    // "com10" becomes "/dev/ttyS9".
    return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toInt() - 1);
#endif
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
    // Capturing locals by reference is sound only because this call waits for the lambda to
    // finish.
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->openPort(name, baud, &why); }, Qt::BlockingQueuedConnection);
    if (reason)
        *reason = why;
    if (!ok) {
        qCDebug(lcSerial).noquote() << "cannot open" << name << settingsText(baud) << "-" << why;
        return false;
    }
    m_portName = name;
    m_baud = baud;
    m_wanted = true;
    qCDebug(lcSerial).noquote() << "opened" << name << settingsText(baud);
    return true;
}

void SerialComm::close()
{
    // Read before the port is closed, since the log line below depends on the earlier state.
    const bool wasOpen = isOpen();
    const bool wasWaiting = m_waiting;
    m_wanted = false;
    stopWaiting();
    // Runs after any reopen attempt already queued, so that one is undone too.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->closePort(); }, Qt::BlockingQueuedConnection);
    if (wasOpen)
        qCDebug(lcSerial).noquote() << "closed" << m_portName;
    else if (wasWaiting)
        qCDebug(lcSerial).noquote() << "stopped waiting for" << m_portName;
}

void SerialComm::stopWaiting()
{
    m_waiting = false;
    // An attempt queued in round 3 answers with 3; after this the round is 4, and onRetryResult()
    // drops that answer.
    ++m_waitRound;
    m_retryTimer->stop();
}

void SerialComm::onDeviceLost(const QString &reason)
{
    // A loss reported while the owner closed the port, or already opened it anew, is old news.
    if (!m_wanted || isOpen())
        return;
    qCDebug(lcSerial).noquote() << "lost" << m_portName << "-" << reason << "- waiting for it to return";
    stopWaiting();
    m_waiting = true;
    // Lets the first failure of this wait be logged even if it repeats the last one of an earlier
    // wait.
    m_lastRetryFailure.clear();
    m_retryTimer->start();
    emit deviceLost(reason);
}

void SerialComm::retryOpen()
{
    // An attempt may outlast the interval; ticks meanwhile are skipped instead of piling up in the
    // worker's queue.
    if (m_retryInFlight)
        return;
    m_retryInFlight = true;
    // Opened in the worker's own time: a slow driver must not stall the window twice a second.
    QMetaObject::invokeMethod(
        m_worker,
        [this, worker = m_worker, name = m_portName, baud = m_baud, round = m_waitRound] {
            // Runs in the worker thread on captured copies, so the owner's fields are not read
            // from here.
            QString why;
            const bool ok = worker->openPort(name, baud, &why);
            QMetaObject::invokeMethod(
                this, [this, round, ok, why] { onRetryResult(round, ok, why); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SerialComm::onRetryResult(quint64 round, bool ok, const QString &why)
{
    // Cleared before the round check, or an outdated answer would block every later attempt.
    m_retryInFlight = false;
    // close() or open() since: the worker ran their close after this attempt.
    if (round != m_waitRound || !m_waiting)
        return;
    if (!ok) {
        // Missing, busy or refused: quietly again next time; the log says each new reason once.
        if (why != m_lastRetryFailure)
            qCDebug(lcSerial).noquote() << "still waiting for" << m_portName << "-" << why;
        m_lastRetryFailure = why;
        return;
    }
    // m_wanted stays true, so another loss starts a new wait.
    stopWaiting();
    qCDebug(lcSerial).noquote() << "reopened" << m_portName << settingsText(m_baud);
    emit reconnected();
}

bool SerialComm::isOpen() const
{
    return m_worker->isPortOpen();
}

bool SerialComm::write(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !isOpen())
        return false;
    // The port may close before this runs; writeBytes() checks again and then drops the bytes.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, bytes] { worker->writeBytes(bytes); },
                              Qt::QueuedConnection);
    emit sent(bytes);
    return true;
}

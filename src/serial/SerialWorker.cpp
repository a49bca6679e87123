#include "SerialWorker.h"

#include "SerialLine.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

SerialWorker::SerialWorker(QObject *parent)
    : QObject(parent)
{
}

void SerialWorker::start()
{
    m_port = new QSerialPort(this);
    m_port->setReadBufferSize(kReadBufferSize);
    m_quietTimer = new QTimer(this);
    m_quietTimer->setSingleShot(true);
    m_quietTimer->setTimerType(Qt::PreciseTimer);
    m_batchTimer = new QTimer(this);
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setTimerType(Qt::PreciseTimer);
    m_batchTimer->setInterval(kReadBatchMs);
    m_clock.start();

    connect(m_port, &QSerialPort::readyRead, this, &SerialWorker::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialWorker::onError);
    connect(m_quietTimer, &QTimer::timeout, this, &SerialWorker::onQuiet);
    connect(m_batchTimer, &QTimer::timeout, this, &SerialWorker::onBatchDue);
}

bool SerialWorker::openPort(const QString &systemName, qint32 baud, QString *reason)
{
    closePort();

    if (!openSerialLine(*m_port, systemName, baud, reason))
        return false;

    // QSerialPort reads on every notification: a device that sends a few bytes each
    // millisecond would wake this thread thousands of times a second. Its notifier is
    // paused between batches; without it (another Qt) every notification is read.
    m_readNotifier = nullptr;
    for (QSocketNotifier *notifier : m_port->findChildren<QSocketNotifier *>())
        if (notifier->type() == QSocketNotifier::Read && notifier->socket() == m_port->handle())
            m_readNotifier = notifier;

    m_pacer.reset();
    m_open = true;
    return true;
}

void SerialWorker::closePort()
{
    if (!m_port->isOpen())
        return;
    flushPending();
    shutPort();
}

void SerialWorker::writeBytes(const QByteArray &bytes)
{
    if (m_port->isOpen())
        m_port->write(bytes);
}

void SerialWorker::onReadyRead()
{
    if (m_backlog.load() >= kBacklogLimit) {
        // A quiet-timer flush now would cut the stream where the line never paused.
        m_quietTimer->stop();
        m_paused = true;
        // The owner may have caught up between the check and the flag and so seen no pause to
        // end: then nobody would ever resume reading.
        if (m_backlog.load() >= kBacklogLimit / 2 || !m_paused.exchange(false))
            return;
    }
    const qsizetype got = readAvailable();
    if (m_pacer.restAfterRead(m_clock.nsecsElapsed(), got))
        pauseReadNotifications();
}

void SerialWorker::pauseReadNotifications()
{
    if (!m_readNotifier)
        return;
    m_readNotifier->setEnabled(false);
    m_batchTimer->start();
}

void SerialWorker::onBatchDue()
{
    // Whatever arrived meanwhile is reported at once; the next read pauses again.
    if (m_readNotifier && m_port->isOpen())
        m_readNotifier->setEnabled(true);
}

qsizetype SerialWorker::readAvailable()
{
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty()) {
        m_lastByteMs = m_clock.elapsed();
        const QVector<QByteArray> chunks = m_chunker.feed(bytes);
        for (const QByteArray &chunk : chunks)
            emitChunk(chunk);
    }
    // Restarting a timer on every read costs more than the read; the timer instead checks,
    // when it fires, whether the line has been quiet since the last byte. A pause at the
    // backlog limit stopped it: a read after the pause that finds nothing new must start it
    // again, or the held tail of the stream never goes out.
    if (!m_chunker.hasPending())
        m_quietTimer->stop();
    else if (!m_quietTimer->isActive())
        m_quietTimer->start(kQuietMs);
    return bytes.size();
}

void SerialWorker::emitChunk(const QByteArray &chunk)
{
    m_backlog += chunk.size();
    emit chunkReady(chunk);
}

void SerialWorker::delivered(qint64 bytes)
{
    const qint64 left = m_backlog -= bytes;
    if (m_paused.load() && left < kBacklogLimit / 2)
        QMetaObject::invokeMethod(this, &SerialWorker::resume, Qt::QueuedConnection);
}

void SerialWorker::resume()
{
    if (!m_paused.exchange(false))
        return;
    if (m_port->isOpen())
        onReadyRead();
}

void SerialWorker::onQuiet()
{
    const qint64 quietFor = m_clock.elapsed() - m_lastByteMs;
    if (quietFor < kQuietMs) {
        m_quietTimer->start(int(kQuietMs - quietFor));
        return;
    }
    // A thread that did not get to run for a while sees its timer before the bytes that came
    // meanwhile: the line was not quiet, only this thread was.
    if (bytesWaiting()) {
        onReadyRead();
        if (!m_paused.load() && m_chunker.hasPending() && !m_quietTimer->isActive())
            m_quietTimer->start(kQuietMs);
        return;
    }
    flushPending();
}

bool SerialWorker::bytesWaiting() const
{
    if (m_port->bytesAvailable() > 0)
        return true;
#ifdef Q_OS_UNIX
    int inDriver = 0;
    return ::ioctl(int(m_port->handle()), FIONREAD, &inDriver) == 0 && inDriver > 0;
#else
    return false;
#endif
}

void SerialWorker::onError(QSerialPort::SerialPortError error)
{
    // A vanished pty peer repeats ReadError as fast as the loop spins; an unplugged
    // adapter gives ResourceError. Either way the device is gone: close at once.
    if (m_closing || !m_port->isOpen())
        return;
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;

    // After a hang-up the read returns nothing and Qt's text is a stale errno, so say what happened.
    const QString reason = error == QSerialPort::ReadError
        ? tr("读取失败，设备已断开")
        : m_port->errorString();
    // Taken even past the backlog limit: after the close nothing could read them any more.
    m_paused = false;
    readAvailable();
    flushPending();
    shutPort();
    emit deviceLost(reason);
}

void SerialWorker::flushPending()
{
    m_quietTimer->stop();
    if (m_chunker.hasPending())
        emitChunk(m_chunker.takePending());
}

void SerialWorker::shutPort()
{
    // Closing can itself report errors on a dead device; they must not re-enter.
    m_closing = true;
    m_open = false;
    m_batchTimer->stop();
    m_readNotifier = nullptr;
    m_port->clear(QSerialPort::Output);
    m_port->close();
    m_port->clearError();
    m_closing = false;
    emit streamEnded();
}

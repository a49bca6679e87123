/*
 * Starts the device program, learns its pty path from its output, and talks to that pty as a raw
 * client. DeviceProcess::start has to succeed before slavePath is of use to PtyClient::open. The
 * client's public reads loop over readSome under one deadline per call and return what they
 * gathered, even when it falls short.
 */
#include "DeviceProcess.h"

#include "FdIo.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

DeviceProcess::~DeviceProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kTimeoutMs);
    }
}

bool DeviceProcess::start(const QStringList &arguments, const QString &program)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(kTimeoutMs)) {
        m_error = QStringLiteral("%1: %2").arg(program, m_process.errorString());
        return false;
    }
    // One deadline covers the whole line, since output may arrive in pieces. The loop tests for a
    // line before the process state, so a line from a program that has already ended still counts.
    QDeadlineTimer deadline(kTimeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("the device printed no pty path; stderr: %1").arg(QString::fromUtf8(standardError()));
            return false;
        }
        // The deadline may run out after the check above, so the wait is at least 1 ms; the next
        // pass then reports the failure.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    m_slavePath = QString::fromLocal8Bit(m_process.readLine().trimmed());
    return !m_slavePath.isEmpty();
}

int DeviceProcess::stop(int sig)
{
    // Also guards the kill below: processId is 0 once the process has ended, and kill with pid 0
    // signals the caller's own process group.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(pid_t(m_process.processId()), sig);
    if (!m_process.waitForFinished(kTimeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool PtyClient::open(const QString &path)
{
    close();
    // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return false;
    // Without raw mode the line could echo input or translate bytes, such as a received 0x0D read
    // as 0x0A.
    cfmakeraw(&tio);
    return tcsetattr(m_fd, TCSANOW, &tio) == 0;
}

void PtyClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PtyClient::write(const QByteArray &bytes)
{
    // The fd is non-blocking: a full pty is waited out, not an error.
    return writeAll(m_fd, bytes, 100);
}

bool PtyClient::readSome(QByteArray &into, qint64 timeoutMs, qsizetype most)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd pfd{m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A hang-up with no data left sets POLLHUP without POLLIN and ends the read as a timeout
        // does.
        if (ready <= 0 || !(pfd.revents & POLLIN))
            return false;
        char buffer[512];
        const ssize_t n = ::read(m_fd, buffer, size_t(qMin<qsizetype>(sizeof buffer, most)));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        into.append(buffer, n);
        return true;
    }
}

// The result may lack the ending after a timeout, so the caller has to check for it.
QByteArray PtyClient::readUntil(const QByteArray &ending, int timeoutMs)
{
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    // Byte by byte, so what follows the ending stays for the next read.
    while (!data.endsWith(ending) && !deadline.hasExpired()) {
        if (!readSome(data, deadline.remainingTime(), 1))
            break;
    }
    return data;
}

QByteArray PtyClient::readCount(int count, int timeoutMs)
{
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    while (data.size() < count && !deadline.hasExpired()) {
        // Asks only for the rest: with 5 of 8 bytes in, at most 3 more, leaving later bytes
        // unread.
        if (!readSome(data, deadline.remainingTime(), count - data.size()))
            break;
    }
    return data;
}

QByteArray PtyClient::readFor(int ms)
{
    QByteArray data;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!readSome(data, deadline.remainingTime(), 512))
            break;
    }
    return data;
}

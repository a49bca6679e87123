/*
 * Runs a child process whose first line of standard output is a pty path and whose standard error
 * carries its statistics. start() blocks until that line arrives, and stop() sends SIGTERM, waits
 * for a clean exit and parses the log. Failures in either leave their reason in m_error.
 */
#include "DeviceProcess.h"

#include <QDeadlineTimer>

#include <csignal>

DeviceProcess::~DeviceProcess()
{
    // Also covers a device that ignored SIGTERM in stop() and is still running.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kTimeoutMs);
    }
}

bool DeviceProcess::start(const QString &program, const QStringList &arguments)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(kTimeoutMs)) {
        m_error = QStringLiteral("%1: %2").arg(program, m_process.errorString());
        return false;
    }
    // One deadline spans the whole loop, so output arriving in pieces cannot extend the wait.
    // Starting the process has its own timeout before this.
    QDeadlineTimer deadline(kTimeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QStringLiteral("the device printed no pty path; stderr: %1")
                          .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    m_slavePath = QString::fromLocal8Bit(m_process.readLine().trimmed());
    return !m_slavePath.isEmpty();
}

std::optional<LineStats> DeviceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning) {
        m_error = QStringLiteral("the device had already ended (exit code %1)").arg(m_process.exitCode());
        return std::nullopt;
    }
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(kTimeoutMs)) {
        m_error = QStringLiteral("the device did not stop on SIGTERM");
        return std::nullopt;
    }
    // Read only after the process has ended, so the log includes what it printed while shutting
    // down.
    const QByteArray log = m_process.readAllStandardError();
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        m_error = QStringLiteral("the device ended with code %1: %2")
                      .arg(m_process.exitCode())
                      .arg(QString::fromLocal8Bit(log));
        return std::nullopt;
    }
    const auto stats = LineStats::find(log);
    if (!stats)
        m_error = QStringLiteral("the device printed no stats: %1").arg(QString::fromLocal8Bit(log));
    return stats;
}

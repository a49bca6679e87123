#pragma once

#include "LineStats.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// serialdesk-device run for the soak: started, asked for its pty, stopped
// with SIGTERM so that it prints what it sent.
class DeviceProcess
{
public:
    static constexpr int kTimeoutMs = 10000;

    DeviceProcess() = default;
    ~DeviceProcess();
    DeviceProcess(const DeviceProcess &) = delete;
    DeviceProcess &operator=(const DeviceProcess &) = delete;

    // Returns once the device printed its pty path; false (see errorString) otherwise.
    bool start(const QString &program, const QStringList &arguments);
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Stops the device; its counts, or nullopt if it did not stop cleanly or
    // printed none (errorString says why).
    std::optional<LineStats> stop();

private:
    QProcess m_process;
    QString m_slavePath;
    QString m_error;
};

#pragma once

#include "BuiltProgram.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>


// A running serialdesk-device; its slave path is the first line it prints.
class DeviceProcess
{
public:
    static constexpr int kTimeoutMs = 10000;

    DeviceProcess() = default;
    ~DeviceProcess();
    DeviceProcess(const DeviceProcess &) = delete;
    DeviceProcess &operator=(const DeviceProcess &) = delete;

    // Returns once the slave path is printed; false (see errorString) if the
    // program ended or printed nothing.
    bool start(const QStringList &arguments, const QString &program = deviceProgram());
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Sends sig and waits; the exit code, or -1 if it crashed or hung. Once it
    // has ended, just its exit code.
    int stop(int sig = SIGTERM);
    // All it wrote to stderr so far.
    QByteArray standardError() { return m_stderr += m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QString m_slavePath;
    QString m_error;
    QByteArray m_stderr;
};

// A client on a slave pty, the way a serial program opens it: raw.
class PtyClient
{
public:
    static constexpr int kTimeoutMs = 5000;

    PtyClient() = default;
    ~PtyClient() { close(); }
    PtyClient(const PtyClient &) = delete;
    PtyClient &operator=(const PtyClient &) = delete;

    bool open(const QString &path);
    void close();
    bool write(const QByteArray &bytes);
    // Reads until the bytes received end with ending, or the timeout; no further.
    QByteArray readUntil(const QByteArray &ending, int timeoutMs = kTimeoutMs);
    // At most count bytes.
    QByteArray readCount(int count, int timeoutMs = kTimeoutMs);
    // Everything that arrives within ms: for checking that nothing does.
    QByteArray readFor(int ms);

private:
    // Appends up to most bytes of what arrives within timeoutMs; false if nothing did.
    bool readSome(QByteArray &into, qint64 timeoutMs, qsizetype most);

    int m_fd = -1;
};

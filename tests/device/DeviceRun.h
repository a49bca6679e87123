#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The built serialdesk-device, found through SERIALDESK_BIN.
QString deviceProgram();

// A running serialdesk-device; the slave path is what it printed first.
class DeviceRun
{
public:
    static constexpr int kTimeoutMs = 10000;

    DeviceRun() = default;
    ~DeviceRun();
    DeviceRun(const DeviceRun &) = delete;
    DeviceRun &operator=(const DeviceRun &) = delete;

    // Returns once the slave path is printed; false (see errorString) if the
    // program ended or printed nothing.
    bool start(const QStringList &arguments);
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    // Sends sig and waits; the exit code, or -1 if it crashed or hung.
    int stop(int sig);
    QByteArray standardError() { return m_stderr += m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QString m_slavePath;
    QString m_error;
    QByteArray m_stderr;
};

// A client on the device's slave, the way a serial program opens it: raw.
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

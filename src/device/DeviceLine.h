#pragma once

#include <QByteArray>
#include <QString>

// The device's end of a pseudo-terminal: clients open slavePath() like a
// serial port. The master is raw and non-blocking.
class DeviceLine
{
public:
    DeviceLine() = default;
    ~DeviceLine();
    DeviceLine(const DeviceLine &) = delete;
    DeviceLine &operator=(const DeviceLine &) = delete;

    bool open(QString *error);
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

    // A symlink at path to the slave. A link already there is replaced (it is
    // left over from an earlier run); any other file is refused.
    bool makeLink(const QString &path, QString *error);
    // Only while the link still points at this line's slave.
    void removeLink();

    // False when no client has the slave open, so a reply would wait in the
    // pty for whoever opens it next.
    bool clientPresent() const;
    // Writes what fits; the rest of a reply nobody reads is dropped.
    qsizetype write(const QByteArray &bytes);

private:
    int m_master = -1;
    QString m_slavePath;
    QString m_linkPath;
};

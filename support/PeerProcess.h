#pragma once

#include "BuiltProgram.h"
#include "PtyPeer.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

// A real peer process (sd_ptypeer) at the far end of a pty. Timed sequences run
// inside the peer, so pauses between pieces do not depend on this process's load.
class PeerProcess
{
public:
    static constexpr int kDefaultTimeoutMs = 10000;

    PeerProcess();
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // With linkPath, the peer also keeps a symlink there pointing at its slave.
    bool start(const QString &linkPath = QString(), int timeoutMs = kDefaultTimeoutMs);
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

    void send(const QByteArray &bytes);
    void sendPattern(int count);
    // pieces[0], pause gapMs, pieces[1], ... all timed by the peer.
    void sendPieces(const QList<QByteArray> &pieces, int gapMs);
    // Returns once every command sent before it has run in the peer.
    bool sync(int timeoutMs = kDefaultTimeoutMs);
    bool lineSettings(LineSettings *out, int timeoutMs = kDefaultTimeoutMs);
    // Closes the pty and removes the link; the program under test sees its device vanish.
    bool hangUp(int timeoutMs = kDefaultTimeoutMs);
    // While muted the peer leaves incoming bytes unread in the pty. Returns once in effect.
    bool setMuted(bool muted, int timeoutMs = kDefaultTimeoutMs);
    // Bytes waiting in the pty for the peer to read; -1 when it cannot tell.
    int unreadBytes(int timeoutMs = kDefaultTimeoutMs);
    // A fresh pty; slavePath() and the link follow it.
    bool renew(int timeoutMs = kDefaultTimeoutMs);

    // Everything the program under test has sent so far.
    QByteArray received() const { return m_received; }
    bool waitForReceived(int count, int timeoutMs = kDefaultTimeoutMs);
    void clearReceived() { m_received.clear(); }

private:
    void command(const QByteArray &line);
    void readOutput();
    bool waitForReply(const QByteArray &prefix, QByteArray *rest, int timeoutMs);

    QProcess m_process;
    QByteArray m_partialLine;
    QList<QByteArray> m_replies;
    QByteArray m_received;
    QString m_slavePath;
    QString m_error;
    int m_syncCounter = 0;
};

// Another program holding a port open (sd_portholder), so that opening it fails as busy.
class PortHolder
{
public:
    PortHolder() = default;
    ~PortHolder() { release(); }
    PortHolder(const PortHolder &) = delete;
    PortHolder &operator=(const PortHolder &) = delete;

    // Returns once the port is held.
    bool hold(const QString &path, int timeoutMs = PeerProcess::kDefaultTimeoutMs);
    // Lets go; returns once the holder has ended.
    bool release(int timeoutMs = PeerProcess::kDefaultTimeoutMs);

private:
    QProcess m_process;
};

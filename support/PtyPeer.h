#pragma once

#include <QByteArray>
#include <QString>

// Line settings as the far end of a pty sees them (read with tcgetattr). Data bits
// and parity are missing on purpose: a pty forces CS8 and clears PARENB whatever is asked.
struct LineSettings
{
    qint32 baud = 0;
    bool twoStopBits = false; // CSTOPB
    bool rtsCts = false;      // CRTSCTS
    bool xonXoff = false;     // IXON or IXOFF

    QString toText() const;
    static bool fromText(const QString &text, LineSettings *out);
};

// The far end of a pseudo-terminal: the program under test opens slavePath(),
// this side writes to and reads from the master. Both sides are raw.
class PtyPeer
{
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString errorString() const { return m_error; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Blocks until everything is written (the reader must be draining the slave).
    bool write(const QByteArray &bytes);
    // Waits up to timeoutMs for the first byte, then returns whatever has arrived.
    QByteArray read(int timeoutMs);
    // Collects until count bytes arrived or timeoutMs passed; returns what came.
    QByteArray readExactly(int count, int timeoutMs);
    bool lineSettings(LineSettings *out) const;
    // Bytes the program under test has written that this side has not read yet.
    int unreadBytes() const;

    // A fixed, non-repeating-at-256 byte sequence so that a lost or reordered byte shows.
    static QByteArray testPattern(int count);

    // The peer goes away: the program under test sees a hung-up line.
    void hangUp();

private:
    int m_master = -1;
    // Held so the master never sees a hang-up while the program under test has the slave closed.
    int m_slave = -1;
    QString m_slavePath;
    QString m_error;
};

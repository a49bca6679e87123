/*
 * Drives helper processes through their standard input and output, so that a pty peer or a port
 * holder runs outside the calling process. Commands go out as text lines; readOutput splits what
 * comes back into received bytes ("rx " lines) and a queue of replies, which waitForReply searches
 * by first word. Replies passed over in that search are discarded, so calls that expect an answer
 * have to be made one after another. start() comes first, as the other PeerProcess commands write
 * to the process it launches.
 */
#include "PeerProcess.h"

#include <QDeadlineTimer>

PeerProcess::PeerProcess()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // waitForReadyRead emits this signal too, so the blocking waits below fill m_received and
    // m_replies without an event loop.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

PeerProcess::~PeerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing its input asks the peer to end by itself; kill() follows only if it still runs after
    // 3 seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool PeerProcess::start(const QString &linkPath, int timeoutMs)
{
    QStringList args;
    if (!linkPath.isEmpty())
        args << QStringLiteral("--link") << linkPath;
    m_process.start(builtProgramPath(QStringLiteral("sd_ptypeer")), args);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = m_process.errorString();
        return false;
    }
    // A started process is not enough: the slave path is known only once the peer reports it.
    QByteArray path;
    if (!waitForReply("slave", &path, timeoutMs))
        return false;
    m_slavePath = QString::fromLocal8Bit(path);
    return true;
}

void PeerProcess::send(const QByteArray &bytes)
{
    // Hex keeps newlines and zero bytes in the data from breaking the line protocol.
    command("send " + bytes.toHex());
}

void PeerProcess::sendPattern(int count)
{
    command("pattern " + QByteArray::number(count));
}

void PeerProcess::sendPieces(const QList<QByteArray> &pieces, int gapMs)
{
    // Pieces "A" and "B" with a gap of 50 become the lines "send 41", "sleep 50" and "send 42".
    QByteArray script;
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            script += "sleep " + QByteArray::number(gapMs) + '\n';
        script += "send " + pieces[i].toHex() + '\n';
    }
    // One write, so the peer has the whole sequence before it starts timing it.
    m_process.write(script);
}

bool PeerProcess::sync(int timeoutMs)
{
    // A new token for each call lets the loop pass over a late echo of an earlier sync that timed
    // out.
    const QByteArray token = QByteArray::number(++m_syncCounter);
    command("sync " + token);
    QByteArray echoed;
    while (waitForReply("sync", &echoed, timeoutMs)) {
        if (echoed == token)
            return true;
    }
    return false;
}

bool PeerProcess::lineSettings(LineSettings *out, int timeoutMs)
{
    command("settings");
    QByteArray text;
    return waitForReply("settings", &text, timeoutMs)
        && LineSettings::fromText(QString::fromLatin1(text), out);
}

bool PeerProcess::hangUp(int timeoutMs)
{
    command("hangup");
    return waitForReply("hungup", nullptr, timeoutMs);
}

bool PeerProcess::setMuted(bool muted, int timeoutMs)
{
    command(muted ? "mute" : "unmute");
    return sync(timeoutMs);
}

int PeerProcess::unreadBytes(int timeoutMs)
{
    command("unread");
    QByteArray count;
    return waitForReply("unread", &count, timeoutMs) ? count.toInt() : -1;
}

bool PeerProcess::renew(int timeoutMs)
{
    command("renew");
    QByteArray path;
    // On failure m_slavePath keeps the old path.
    if (!waitForReply("slave", &path, timeoutMs))
        return false;
    m_slavePath = QString::fromLocal8Bit(path);
    return true;
}

bool PeerProcess::waitForReceived(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_received.size() < count && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    return m_received.size() >= count;
}

void PeerProcess::command(const QByteArray &line)
{
    m_process.write(line + '\n');
}

void PeerProcess::readOutput()
{
    // A read can end in the middle of a line; the tail stays here until its newline comes.
    m_partialLine += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        const QByteArray line = m_partialLine.left(end);
        m_partialLine.remove(0, end + 1);
        if (line.startsWith("rx "))
            m_received += QByteArray::fromHex(line.mid(3));
        else
            m_replies.append(line);
    }
}

bool PeerProcess::waitForReply(const QByteArray &prefix, QByteArray *rest, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Replies already queued are looked at before waiting, since no further output may come to
        // end the wait.
        while (!m_replies.isEmpty()) {
            const QByteArray line = m_replies.takeFirst();
            // An error line ends the wait even if an earlier command that expects no reply, such
            // as send, caused it.
            if (line.startsWith("error ")) {
                m_error = QString::fromLocal8Bit(line.mid(6));
                return false;
            }
            const qsizetype space = line.indexOf(' ');
            // For "slave /dev/pts/5" the whole first word is compared and rest gets "/dev/pts/5";
            // a bare "hungup" leaves rest empty.
            if (line.left(space < 0 ? line.size() : space) == prefix) {
                if (rest)
                    *rest = line.mid(prefix.size() + 1);
                return true;
            }
        }
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("no \"%1\" from the peer").arg(QString::fromLatin1(prefix));
            return false;
        }
    }
}

bool PortHolder::hold(const QString &path, int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(builtProgramPath(QStringLiteral("sd_portholder")), {path});
    return m_process.waitForReadyRead(timeoutMs) && m_process.readLine().trimmed() == "held";
}

bool PortHolder::release(int timeoutMs)
{
    // Makes a second call harmless, as when the destructor follows an explicit release().
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.closeWriteChannel();
    return m_process.waitForFinished(timeoutMs);
}

// sd_ptypeer: a separate process at the far end of a pty, driven by line commands.
//
//   sd_ptypeer [--link PATH]      prints "slave <path>" once the pty is ready
//
// Commands on stdin, run in order:
//   send <hex>       write bytes            pattern <n>   write PtyPeer::testPattern(n)
//   sleep <ms>       pause (in this peer)   settings      reply "settings <LineSettings text>"
//   hangup           close the pty and remove the link, reply "hungup"
//   mute / unmute    stop / resume reading what the program under test sends
//   unread           reply "unread <n>": bytes sent to this peer and not yet read
//   renew            new pty under another device than before (link moved), reply "slave <path>"
//   sync <token>     reply "sync <token>" once everything before it has run
// Bytes arriving from the program under test are reported as "rx <hex>".
// The peer exits when stdin closes.

#include "PtyPeer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <cstdio>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Peer
{
public:
    explicit Peer(const QString &link) : m_link(link) {}

    bool renew()
    {
        const QString previous = m_pty ? m_pty->slavePath() : QString();
        m_pty = std::make_unique<PtyPeer>();
        // The system hands out the lowest free number, often the one just given back. A
        // replugged adapter comes back as another device while the old one may already
        // belong to someone else: keep the old number taken, as that someone.
        if (!previous.isEmpty() && m_pty->isValid() && m_pty->slavePath() == previous) {
            m_holder = std::move(m_pty);
            m_pty = std::make_unique<PtyPeer>();
        }
        if (!m_pty->isValid()) {
            say("error " + m_pty->errorString().toLocal8Bit());
            return false;
        }
        if (!m_link.isEmpty()) {
            QFile::remove(m_link);
            if (!QFile::link(m_pty->slavePath(), m_link)) {
                say("error cannot link " + m_link.toLocal8Bit());
                return false;
            }
        }
        say("slave " + m_pty->slavePath().toLocal8Bit());
        return true;
    }

    int readableFd() const { return m_pty && !m_muted ? m_pty->masterFd() : -1; }

    void reportIncoming()
    {
        const QByteArray bytes = m_pty->read(0);
        if (!bytes.isEmpty())
            say("rx " + bytes.toHex());
    }

    void run(const QByteArray &line)
    {
        const int space = line.indexOf(' ');
        const QByteArray cmd = line.left(space < 0 ? line.size() : space);
        const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
        if (cmd == "send") {
            m_pty->write(QByteArray::fromHex(arg));
        } else if (cmd == "pattern") {
            m_pty->write(PtyPeer::testPattern(arg.toInt()));
        } else if (cmd == "sleep") {
            QThread::msleep(arg.toULong());
        } else if (cmd == "settings") {
            LineSettings s;
            if (m_pty->lineSettings(&s))
                say("settings " + s.toText().toLatin1());
            else
                say("error settings");
        } else if (cmd == "hangup") {
            // An unplugged adapter's device node goes too; a link left behind could reach
            // a pty number the system has since given to someone else.
            if (!m_link.isEmpty())
                QFile::remove(m_link);
            m_pty->hangUp();
            say("hungup");
        } else if (cmd == "mute" || cmd == "unmute") {
            m_muted = cmd == "mute";
        } else if (cmd == "unread") {
            say("unread " + QByteArray::number(m_pty->unreadBytes()));
        } else if (cmd == "renew") {
            renew();
        } else if (cmd == "sync") {
            say("sync " + arg);
        } else if (!cmd.isEmpty()) {
            say("error unknown command " + cmd);
        }
    }

private:
    QString m_link;
    std::unique_ptr<PtyPeer> m_pty;
    std::unique_ptr<PtyPeer> m_holder;
    bool m_muted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QString link;
    if (argc == 3 && QByteArray(argv[1]) == "--link")
        link = QString::fromLocal8Bit(argv[2]);

    Peer peer(link);
    if (!peer.renew())
        return 1;

    QByteArray input;
    for (;;) {
        pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { peer.readableFd(), POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            peer.reportIncoming();
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0)
                break;
            input.append(buf, n);
            int end;
            while ((end = input.indexOf('\n')) >= 0) {
                const QByteArray line = input.left(end).trimmed();
                input.remove(0, end + 1);
                peer.run(line);
            }
        }
    }
    if (!link.isEmpty())
        QFile::remove(link);
    return 0;
}

/*
 * Holds the master side of a pseudo-terminal and offers its slave side to clients, if wanted under
 * a symlink of a chosen name. open must succeed before makeLink, because the link points to the
 * slave path that open stores as its last step. Bytes written to the master are what a client
 * reads from the slave.
 */
#include "DeviceLine.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString lastError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

DeviceLine::~DeviceLine()
{
    removeLink();
    if (m_master >= 0)
        ::close(m_master);
}

bool DeviceLine::open(QString *error)
{
    // With O_NONBLOCK a write to a full terminal buffer fails at once instead of waiting for the
    // client to read.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_master < 0) {
        *error = lastError("posix_openpt");
        return false;
    }
    char name[256] = {};
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
        *error = lastError("pty setup");
        return false;
    }
    // Raw before anyone opens the slave: with the default echo the first
    // client's bytes would come straight back to it.
    termios tio{};
    if (tcgetattr(m_master, &tio) != 0) {
        *error = lastError("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    if (tcsetattr(m_master, TCSANOW, &tio) != 0) {
        *error = lastError("tcsetattr");
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    return true;
}

bool DeviceLine::makeLink(const QString &path, QString *error)
{
    const QByteArray link = QFile::encodeName(path);
    const QFileInfo info(path);
    // The symlink test comes first because exists() follows links: a dangling link left behind
    // would count as absent, and symlink() would then fail on the taken name.
    if (info.isSymLink()) {
        if (::unlink(link.constData()) != 0 && errno != ENOENT) {
            *error = lastError("unlink");
            return false;
        }
    } else if (info.exists()) {
        *error = QStringLiteral("%1 exists and is not a symlink; not replacing it").arg(path);
        return false;
    }
    if (::symlink(QFile::encodeName(m_slavePath).constData(), link.constData()) != 0) {
        *error = lastError("symlink");
        return false;
    }
    // Set only once the link is made, so removeLink does nothing after a failed attempt.
    m_linkPath = path;
    return true;
}

void DeviceLine::removeLink()
{
    if (m_linkPath.isEmpty())
        return;
    const QByteArray link = QFile::encodeName(m_linkPath);
    char target[4096] = {};
    // readlink adds no terminator, so the target is built from the length n.
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    // Another run may have taken the link over since.
    if (n > 0 && QFile::decodeName(QByteArray(target, int(n))) == m_slavePath)
        ::unlink(link.constData());
    m_linkPath.clear();
}

bool DeviceLine::clientPresent() const
{
    // A timeout of 0 makes this a check without waiting; POLLHUP and POLLERR are reported without
    // being asked for.
    pollfd pfd{m_master, POLLOUT, 0};
    return ::poll(&pfd, 1, 0) >= 0 && !(pfd.revents & (POLLHUP | POLLERR));
}

// Returns how many bytes were taken, which can be fewer than given: if 6 of 10 fit and the next
// call fails, the result is 6 and the caller still has the rest.
qsizetype DeviceLine::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

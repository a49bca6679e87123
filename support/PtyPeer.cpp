/*
 * Opens a pseudo-terminal pair and works its master side with poll, read and write, while the
 * program under test opens the slave by path. Both descriptors are held from construction until
 * hangUp(), and -1 in them marks a closed or failed pty, which the methods using them test for.
 * LineSettings turns what tcgetattr reports on the slave into text and back, so that the settings
 * can travel between processes, as PeerProcess needs.
 */
#include "PtyPeer.h"

#include "FdIo.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The B constants are codes, not rates, so a table is needed to turn one into a number.
struct SpeedName
{
    speed_t code;
    qint32 baud;
};

constexpr SpeedName kSpeeds[] = {
    { B50, 50 },         { B75, 75 },         { B110, 110 },       { B134, 134 },
    { B150, 150 },       { B200, 200 },       { B300, 300 },       { B600, 600 },
    { B1200, 1200 },     { B1800, 1800 },     { B2400, 2400 },     { B4800, 4800 },
    { B9600, 9600 },     { B19200, 19200 },   { B38400, 38400 },   { B57600, 57600 },
    { B115200, 115200 }, { B230400, 230400 }, { B460800, 460800 }, { B500000, 500000 },
    { B576000, 576000 }, { B921600, 921600 }, { B1000000, 1000000 }, { B1152000, 1152000 },
    { B1500000, 1500000 }, { B2000000, 2000000 }, { B3000000, 3000000 }, { B4000000, 4000000 },
};

qint32 baudOf(speed_t code)
{
    for (const SpeedName &s : kSpeeds) {
        if (s.code == code)
            return s.baud;
    }
    return -1;
}

// Turns off echo, line buffering and newline translation; otherwise bytes could come back to their
// sender or arrive altered.
void makeRaw(int fd)
{
    termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

} // namespace

QString LineSettings::toText() const
{
    return QStringLiteral("baud=%1 cstopb=%2 crtscts=%3 xonxoff=%4")
        .arg(baud)
        .arg(int(twoStopBits))
        .arg(int(rtsCts))
        .arg(int(xonXoff));
}

bool LineSettings::fromText(const QString &text, LineSettings *out)
{
    LineSettings s;
    int seen = 0;
    for (const QString &field : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = field.section(QLatin1Char('='), 0, 0);
        const int value = field.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("baud"))
            s.baud = value;
        else if (key == QLatin1String("cstopb"))
            s.twoStopBits = value;
        else if (key == QLatin1String("crtscts"))
            s.rtsCts = value;
        else if (key == QLatin1String("xonxoff"))
            s.xonXoff = value;
        else
            continue;
        ++seen;
    }
    // Unknown keys were skipped without being counted. With too few known ones, *out is left
    // untouched.
    if (seen != 4)
        return false;
    *out = s;
    return true;
}

PtyPeer::PtyPeer()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_master = m_slave = -1;
        return;
    }
    makeRaw(m_slave);
    makeRaw(m_master);
    // Keeps programs started later from inheriting the descriptors: a copy left open there would
    // stop hangUp() from ending the line.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPeer::~PtyPeer()
{
    hangUp();
}

bool PtyPeer::write(const QByteArray &bytes)
{
    // After a hang-up only an empty write succeeds.
    if (m_master < 0)
        return bytes.isEmpty();
    if (writeAll(m_master, bytes))
        return true;
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QByteArray PtyPeer::read(int timeoutMs)
{
    QByteArray out;
    if (m_master < 0)
        return out;
    pollfd pfd { m_master, POLLIN, 0 };
    int timeout = timeoutMs;
    char buf[4096];
    // Only the first poll waits; once something has come, a timeout of 0 takes what is already
    // there and then stops.
    while (::poll(&pfd, 1, timeout) > 0 && (pfd.revents & POLLIN)) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
        timeout = 0;
    }
    return out;
}

QByteArray PtyPeer::readExactly(int count, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < count) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        // read() takes all that is waiting, so the result can exceed count: asked for 4 with 10
        // bytes waiting, this can return 10.
        out.append(read(int(left)));
    }
    return out;
}

bool PtyPeer::lineSettings(LineSettings *out) const
{
    termios tio {};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0)
        return false;
    // A speed outside the table gives a baud of -1, while the call still succeeds.
    out->baud = baudOf(cfgetospeed(&tio));
    out->twoStopBits = tio.c_cflag & CSTOPB;
    out->rtsCts = tio.c_cflag & CRTSCTS;
    out->xonXoff = tio.c_iflag & (IXON | IXOFF);
    return true;
}

QByteArray PtyPeer::testPattern(int count)
{
    // Position 250 holds 250 and position 251 holds 0 again, so position 256 holds 5: losing a
    // block of 256 bytes shifts the values by 5 and shows.
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

int PtyPeer::unreadBytes() const
{
    int count = 0;
    if (m_master < 0 || ::ioctl(m_master, FIONREAD, &count) != 0)
        return -1;
    return count;
}

void PtyPeer::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // Lets the destructor call this again without closing descriptor numbers that may since belong
    // to something else.
    m_master = m_slave = -1;
}

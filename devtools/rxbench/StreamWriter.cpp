/*
 * Forks a child that writes a test stream into a pty master and reports how much it sent and when.
 * Two pipes join the processes: a byte on the first starts the sending and closing it lets the
 * child exit, while the second carries one Result back. Call start(), go() and readResult() in
 * that order; the destructor reaps the child.
 */
#include "StreamWriter.h"

#include "FdIo.h"
#include "ProcessStats.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child: only system calls from here on, no Qt.
[[noreturn]] void childMain(const StreamWriter::Plan &plan, const StreamPattern &pattern, int goFd,
                            int resultFd)
{
    // Blocks until go(). If the parent closes the pipe first, the read returns 0 and the child
    // exits with nothing sent.
    char go = 0;
    if (::read(goFd, &go, 1) != 1)
        _exit(1);
    ::fcntl(plan.masterFd, F_SETFL, ::fcntl(plan.masterFd, F_GETFL) | O_NONBLOCK);

    StreamWriter::Result result;
    result.startNs = ProcessStats::monotonicNs();
    const timespec pause{0, long(plan.burstMs) * 1000 * 1000};
    for (;;) {
        const double elapsed = double(ProcessStats::monotonicNs() - result.startNs) / 1e9;
        if (elapsed >= plan.seconds)
            break;
        quint64 want = StreamPattern::kWindow;
        if (plan.bytesPerSecond > 0) {
            // Keep to the schedule: a line delivers its bytes steadily, in small bursts.
            const quint64 due = quint64(plan.bytesPerSecond * elapsed);
            // At 1000000 bytes/s after 0.5 s, 500000 are due; with 499000 sent, want is 1000. The
            // inner qMin stops the unsigned difference from wrapping below 0.
            want = qMin(want, due - qMin(due, result.sent));
            if (want == 0) {
                nanosleep(&pause, nullptr);
                continue;
            }
        }
        const ssize_t n = ::write(plan.masterFd, pattern.at(result.sent), size_t(want));
        if (n > 0) {
            result.sent += quint64(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{plan.masterFd, POLLOUT, 0};
            // The added 1 rounds up, so a remainder of 0.4 ms still sleeps instead of spinning on
            // a zero timeout.
            const int untilEndMs = int((plan.seconds - elapsed) * 1000) + 1;
            ::poll(&out, 1, plan.waitForRoom ? untilEndMs : 10);
        } else if (n < 0 && errno != EINTR) {
            result.error = errno;
            break;
        }
    }
    result.endNs = ProcessStats::monotonicNs();
    writeAll(resultFd, reinterpret_cast<const char *>(&result), sizeof result);
    // Keep the master open until the window is done with the port: a closed master is a hang-up.
    while (::read(goFd, &go, 1) > 0) {
    }
    _exit(0);
}

} // namespace

StreamWriter::~StreamWriter()
{
    if (m_goFd >= 0)
        ::close(m_goFd);
    if (m_resultFd >= 0)
        ::close(m_resultFd);
    // m_goFd has to be closed before this: the child leaves its final read loop only at end of
    // file.
    if (m_child > 0)
        ::waitpid(m_child, nullptr, 0);
}

bool StreamWriter::start(const Plan &plan, QString *error)
{
    const StreamPattern pattern(plan.kind);
    int goPipe[2] = {-1, -1};
    int resultPipe[2] = {-1, -1};
    if (::pipe2(goPipe, O_CLOEXEC) == 0 && ::pipe2(resultPipe, O_CLOEXEC) == 0)
        m_child = ::fork();
    // m_child is still -1 when either pipe failed, so this branch covers all three calls. errno is
    // read before close() can change it.
    if (m_child < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {goPipe[0], goPipe[1], resultPipe[0], resultPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    // The child must drop its own copy of the go pipe's write end, or it would never see end of
    // file there.
    if (m_child == 0) {
        ::close(goPipe[1]);
        ::close(resultPipe[0]);
        childMain(plan, pattern, goPipe[0], resultPipe[1]);
    }
    ::close(goPipe[0]);
    ::close(resultPipe[1]);
    m_goFd = goPipe[1];
    m_resultFd = resultPipe[0];
    return true;
}

void StreamWriter::go()
{
    writeAll(m_goFd, QByteArrayLiteral("g"));
}

bool StreamWriter::readResult(Result *out)
{
    return readAll(m_resultFd, reinterpret_cast<char *>(out), sizeof *out);
}

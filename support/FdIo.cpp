/*
 * Moves whole buffers through a descriptor, looping because a single write or read may handle
 * fewer bytes than asked.
 */
#include "FdIo.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

qsizetype writeAll(int fd, const char *data, qsizetype size, int blockedWaitMs)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && blockedWaitMs > 0) {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, blockedWaitMs);
            continue;
        }
        if (n <= 0)
            break;
        // After 300 of 512 bytes, the next pass writes the remaining 212.
        done += n;
    }
    return done;
}

bool readAll(int fd, char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the failure stay in data, but their count is not reported.
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

#pragma once

#include "StreamPattern.h"

#include <QString>

#include <sys/types.h>

// Feeds the master side of a pty from a forked child process, so the source's
// CPU time never counts as the window's. Start it before QApplication exists:
// the child is forked from a process that has no other threads yet.
class StreamWriter
{
public:
    struct Plan
    {
        int masterFd = -1;
        double bytesPerSecond = 0; // 0: as fast as the reader takes it
        double seconds = 10;
        int burstMs = 1; // paced: how often the bytes due so far are written
        // When the pty is full: wait for POLLOUT however long it takes, as a plain non-blocking
        // writer does; else try again after at most 10 ms, which hides a wake-up that never comes.
        bool waitForRoom = false;
        StreamPattern::Kind kind = StreamPattern::Kind::Binary;
    };
    struct Result
    {
        quint64 sent = 0;
        qint64 startNs = 0; // CLOCK_MONOTONIC
        qint64 endNs = 0;
        int error = 0; // errno of a failed write, 0 when none

        double seconds() const { return double(endNs - startNs) / 1e9; }
    };

    StreamWriter() = default;
    ~StreamWriter();
    StreamWriter(const StreamWriter &) = delete;
    StreamWriter &operator=(const StreamWriter &) = delete;

    bool start(const Plan &plan, QString *error);
    // The child begins sending now.
    void go();
    // Readable once the child has sent for plan.seconds.
    int resultFd() const { return m_resultFd; }
    bool readResult(Result *out);

private:
    pid_t m_child = -1;
    int m_goFd = -1;
    int m_resultFd = -1;
};

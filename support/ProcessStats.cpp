/*
 * Reads CPU time, memory use and clocks of the running process from the C library and the Linux
 * /proc files. The resident-memory getters share statusBytes and the clock readers share clockNs.
 * Each call takes a fresh reading, so a caller measures a phase by subtracting two results.
 */
#include "ProcessStats.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>
#include <sys/resource.h>

#include <ctime>

namespace {

qint64 clockNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A "Name:   1234 kB" field of /proc/self/status in bytes (VmRSS, RssAnon, ...); -1 when absent.
qint64 statusBytes(const char *name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the name match in full, not as the start of a longer one.
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        bool ok = false;
        // "VmRSS:   1234 kB" is trimmed to "1234 kB", whose first part gives 1234 * 1024 =
        // 1263616.
        const qint64 kb = line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}

} // namespace

namespace ProcessStats {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processSystemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

qint64 threadCpuNs()
{
    return clockNs(CLOCK_THREAD_CPUTIME_ID);
}

double threadCpuSeconds()
{
    return double(threadCpuNs()) / 1e9;
}

qint64 rssBytes()
{
    return statusBytes("VmRSS");
}

qint64 anonRssBytes()
{
    return statusBytes("RssAnon");
}

qint64 peakRssBytes()
{
    return statusBytes("VmHWM");
}

bool resetPeakRss()
{
    // "5" resets the high-water mark (Linux 4.0 and later).
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

qint64 heapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks that malloc maps directly with mmap; hblkhd adds them, so large
    // buffers count too.
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

double mebibytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

qint64 monotonicNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

} // namespace ProcessStats

#pragma once

#include <QtGlobal>

// Figures of this process from getrusage, clock_gettime, /proc/self/status and the allocator.
// Memory is counted in bytes and shown in MiB (2^20 bytes), the unit /proc itself uses (kB = KiB).
namespace ProcessStats {

// User plus system time of the whole process.
double processCpuSeconds();
// The system (kernel) part of processCpuSeconds().
double processSystemSeconds();
// User plus system time of the calling thread, in ns.
qint64 threadCpuNs();
double threadCpuSeconds();

// Resident set size (VmRSS) in bytes; -1 when it cannot be read.
qint64 rssBytes();
// The anonymous part of the RSS (RssAnon): what the process allocated itself,
// without mapped files such as the fonts Qt opens on first use.
qint64 anonRssBytes();
// Highest resident set size (VmHWM) since start or since the last resetPeakRss().
qint64 peakRssBytes();
// Lets peakRssBytes() cover one phase only; false when the kernel refuses.
bool resetPeakRss();
// Bytes the allocator has handed out and not got back (mallinfo2): far less
// noisy than RSS, which also moves with freed pages the allocator keeps.
qint64 heapInUseBytes();

double mebibytes(qint64 bytes);

// CLOCK_MONOTONIC, comparable between processes.
qint64 monotonicNs();

} // namespace ProcessStats

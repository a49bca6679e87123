#pragma once

#include <QtGlobal>

// Figures of this process from getrusage and /proc/self/status.
namespace ProcessStats {

// User plus system time of the whole process.
double processCpuSeconds();
// The system (kernel) part of processCpuSeconds().
double processSystemSeconds();
// User plus system time of the calling thread.
double threadCpuSeconds();

// A "Name:   1234 kB" field of /proc/self/status in bytes (VmRSS, RssAnon, ...); -1 when absent.
qint64 statusBytes(const char *name);
// Resident set size in bytes; -1 when it cannot be read.
qint64 rssBytes();
// Highest resident set size since start or since the last resetPeakRss().
qint64 peakRssBytes();
// Lets peakRssBytes() cover one phase only; false when the kernel refuses.
bool resetPeakRss();

double megabytes(qint64 bytes);

// CLOCK_MONOTONIC, comparable between processes.
qint64 monotonicNs();

} // namespace ProcessStats

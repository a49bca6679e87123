#pragma once

#include <QtGlobal>

// Memory figures of this process.
namespace MemoryProbe {

// Resident set size (VmRSS) in bytes; -1 when it cannot be read.
qint64 rssBytes();
// The anonymous part of the RSS (RssAnon): what the process allocated itself,
// without mapped files such as the fonts Qt opens on first use.
qint64 anonRssBytes();
// Highest RSS (VmHWM) since start or since the last resetPeakRss().
qint64 peakRssBytes();
// False when the kernel refuses.
bool resetPeakRss();
// Bytes the allocator has handed out and not got back (mallinfo2): far less
// noisy than RSS, which also moves with freed pages the allocator keeps.
qint64 heapInUseBytes();

double mebibytes(qint64 bytes);

} // namespace MemoryProbe

/*
 * Passes the RSS queries on to ProcessStats and takes heap use from the allocator itself.
 */
#include "MemoryProbe.h"

#include "ProcessStats.h"

#include <malloc.h>

namespace MemoryProbe {

qint64 rssBytes()
{
    return ProcessStats::rssBytes();
}

qint64 anonRssBytes()
{
    return ProcessStats::statusBytes("RssAnon");
}

qint64 peakRssBytes()
{
    return ProcessStats::peakRssBytes();
}

bool resetPeakRss()
{
    return ProcessStats::resetPeakRss();
}

qint64 heapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks that malloc obtained through mmap; hblkhd adds them.
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

double mebibytes(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace MemoryProbe

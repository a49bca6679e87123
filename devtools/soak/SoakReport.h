#pragma once

#include "LineStats.h"
#include "ValueWatch.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The figures of one run and what they say.
struct SoakReport
{
    // The run
    double seconds = 0;
    int warmupSeconds = 0;
    int pollMs = 0;
    double noiseRate = 0;
    quint32 seed = 0;
    bool endedEarly = false;
    QString endReason;

    // Memory, in bytes; "start" is after the warm-up.
    qint64 rssStart = -1;
    qint64 rssEnd = -1;
    qint64 rssPeak = -1;
    qint64 anonStart = -1;
    qint64 anonEnd = -1;
    qint64 heapStart = -1;
    qint64 heapEnd = -1;
    double rssSlopeMiBPerHour = 0;  // least squares over the samples after the warm-up
    double rssLimitMiB = 0;   // for the anonymous RSS
    qint64 rxAreaMaxChars = 0;

    // Event loop
    qint64 stallTicks = 0;
    int stallIntervalMs = 0;
    double longestStallMs = 0;
    double longestStallCpuMs = 0;
    qint64 longestStallAtMs = 0;
    QVector<int> stallBounds;
    QVector<qint64> stallHistogram;

    // Responses
    std::optional<LineStats> device;
    QString deviceError;
    qint64 requests = 0;
    qint64 chunks = 0;
    qint64 bytes = 0;
    qint64 accepted = 0;        // polls the window took an answer for
    qint64 mirrorAccepted = 0;  // frames the tally's own split and check took
    int minTakenPercent = 0;
    qint64 acceptedForeign = 0;
    qint64 arrivedWhole = 0;
    qint64 mergedWithNoise = 0;
    qint64 notAwaited = 0;

    // Unplug storms
    struct Reconnect
    {
        QString kind;
        qint64 downAtMs = 0;
        qint64 upAtMs = -1;       // the new device is there
        qint64 reopenedAtMs = -1; // the window has the port open again
    };
    QVector<Reconnect> reconnects;
    int deviceLives = 1;
    int portLostNotices = 0;  // the window's "port lost" boxes, closed as a user would
    qint64 reopenLimitMs = 0;

    // Resources, after the warm-up and at the end (port open both times)
    int fdsStart = -1;
    int fdsEnd = -1;
    int threadsStart = -1;
    int threadsEnd = -1;

    // Files and the trend store
    qint64 recordingRows = 0;
    QString recordingFault;
    qint64 logRxLines = 0;
    QString logFault;
    qint64 trendSamples = 0;
    qint64 trendBytes = 0;
    qint64 trendBound = 0;
    QString trendFault;

    // Parameter sets: reads of every page (each then saved and the file checked), page writes
    int setReads = 0;
    int setWrites = 0;
    int setSaves = 0;
    int setSavesRefused = 0;   // the window would not save (rows of one parameter disagreed)
    qint64 setRowsGood = 0;    // read, or written and read back
    qint64 setRowsFailed = 0;  // no answer, or a read-back that differed
    qint64 setValuesChecked = 0;
    qint64 setStrayValues = 0; // of those, a value a stray "$" line (the device's noise) carried for that address
    QStringList setFaults;     // a value the device never held for that parameter, a set saved wrong...

    // Polls by how they ended: "answered", or the first word of why not
    QMap<QString, qint64> outcomes;

    // Values shown
    int labels = 0;
    qint64 labelChecks = 0;
    qint64 labelChanges = 0;
    qint64 wrongSightings = 0;
    QVector<ValueWatch::Violation> violations;
    QStringList unsettled;
    int messageBoxes = 0;

    // Whole answers the window should take: those the device held back come after the next
    // request and are refused as late.
    qint64 takeable() const { return arrivedWhole - (device ? device->modbusReadLate : 0); }
    qint64 rssGrowth() const { return rssEnd - rssStart; }
    qint64 anonGrowth() const { return anonEnd - anonStart; }
    // Empty when the run passed.
    QStringList failures() const;
    QString text() const;
};

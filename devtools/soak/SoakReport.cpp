/*
 * Turns the figures of a finished run into a verdict and a printable text. failures() tests the
 * figures against the limits and returns one sentence for each limit broken; text() prints the
 * figures in blocks, then calls failures() and ends with PASS or FAIL and those sentences. Both
 * are const and read the same fields, so the report has to be filled in completely before either
 * is called. A figure of -1 stands for "not measured": it is printed as such or keeps a check from
 * running.
 */
#include "SoakReport.h"

#include "ProcessStats.h"

namespace {

// A negative size means it was not measured; 1572864 bytes give "1.50 MiB".
QString mib(qint64 bytes)
{
    return bytes < 0 ? QStringLiteral("n/a") : QString::number(ProcessStats::mebibytes(bytes), 'f', 2) + QStringLiteral(" MiB");
}

// A negative number brings its own minus sign, so just the plus is added. Unlike mib() this takes
// negative input as a real value, a shrinkage.
QString signedMib(qint64 bytes)
{
    const double value = ProcessStats::mebibytes(bytes);
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 2) + QStringLiteral(" MiB");
}

// 45 of 60 gives "75.0%". A whole of zero or less gives "n/a" instead of a division by zero.
QString percent(qint64 part, qint64 whole)
{
    return whole > 0 ? QString::number(100.0 * double(part) / double(whole), 'f', 1) + QLatin1Char('%')
                     : QStringLiteral("n/a");
}

} // namespace

// The checks run one after the other without an early return, so a run that breaks several limits
// lists them together, in this order.
QStringList SoakReport::failures() const
{
    QStringList out;
    if (endedEarly)
        out << QStringLiteral("the run ended early: %1").arg(endReason);
    if (wrongSightings > 0)
        out << QStringLiteral("%1 sightings of a label showing a wrong value").arg(wrongSightings);
    if (acceptedForeign > 0)
        out << QStringLiteral("%1 chunks accepted as responses carried values the device does not hold")
                   .arg(acceptedForeign);
    if (!unsettled.isEmpty())
        out << QStringLiteral("labels never showed their value: %1").arg(unsettled.join(QLatin1Char(' ')));
    if (messageBoxes > 0)
        out << QStringLiteral("%1 message boxes opened").arg(messageBoxes);
    // A response the device had just written when its line went away may go with the line: one
    // for each unplug, no more.
    const qint64 mayGo = qMax(0, deviceLives - 1);
    // Worked example: 100 read responses sent, 10 of them split, 3 device lives. mayGo is 2, so
    // anything from 100 - 10 - 2 = 88 up to 100 whole arrivals passes; 87 or 101 fails. Without
    // the device's counts there is nothing to compare with, and that is a failure in itself.
    if (!device)
        out << QStringLiteral("no counts from the device: %1").arg(deviceError);
    // A reply cut in two may still come as one chunk when the window reads late; never more.
    else if (arrivedWhole > device->modbusReadData
             || arrivedWhole < device->modbusReadData - device->modbusReadSplit - mayGo)
        out << QStringLiteral("the device sent %1 read responses in one piece, %2 arrived whole (%3 unplugs)")
                   .arg(device->modbusReadData - device->modbusReadSplit)
                   .arg(arrivedWhole)
                   .arg(mayGo);
    if (!recordingFault.isEmpty())
        out << QStringLiteral("value recording: %1").arg(recordingFault);
    if (!logFault.isEmpty())
        out << QStringLiteral("traffic log: %1").arg(logFault);
    if (!trendFault.isEmpty())
        out << QStringLiteral("trend store: %1").arg(trendFault);
    if (!setFaults.isEmpty())
        out << QStringLiteral("parameter sets: %1 faults, the first %2").arg(setFaults.size()).arg(setFaults.first());
    if (device && device->outOfLimitWrites > 0)
        out << QStringLiteral("the device was sent %1 writes outside a row's limits").arg(device->outOfLimitWrites);
    // A start of -1 means the run never got past its warm-up, and then neither descriptor check
    // applies. A count that fell passes; growth by a single descriptor fails.
    if (fdsStart >= 0 && fdsEnd > fdsStart)
        out << QStringLiteral("open file descriptors grew from %1 to %2").arg(fdsStart).arg(fdsEnd);
    // A run that ended early has its own failure above, so the missing count is not added to it.
    if (fdsStart >= 0 && fdsEnd < 0 && !endedEarly)
        out << QStringLiteral("no descriptor count at the end (the port was not open)");
    // Taking nothing at all is reported by itself, whatever the percentage limit. Otherwise the
    // share is compared without dividing: 940 taken of 1000 at a limit of 95 gives 94000 < 95000,
    // a failure. takeable() subtracts the late responses and may reach zero or less, in which case
    // the share is not judged.
    if (requests > 0 && accepted == 0)
        out << QStringLiteral("no response was accepted");
    else if (takeable() > 0 && 100.0 * double(accepted) < double(minTakenPercent) * double(takeable()))
        out << QStringLiteral("the window took %1 of the %2 responses that arrived whole in time (%3), under %4%")
                   .arg(accepted)
                   .arg(takeable())
                   .arg(percent(accepted, takeable()))
                   .arg(minTakenPercent);
    // Both ends must have been measured, or a -1 would enter the difference. Growth exactly at the
    // limit still passes.
    if (anonStart >= 0 && anonEnd >= 0 && ProcessStats::mebibytes(anonGrowth()) > rssLimitMiB)
        out << QStringLiteral("anonymous RSS grew by %1 after the warm-up, over the %2 MiB limit")
                   .arg(signedMib(anonGrowth()))
                   .arg(rssLimitMiB);
    return out;
}

QString SoakReport::text() const
{
    QString t;
    auto line = [&t](const QString &s) { t += s + QLatin1Char('\n'); };
    line(QStringLiteral("soak: %1 s, auto-read every %2 ms, noise %3 bursts/s, warm-up %4 s%5")
             .arg(seconds, 0, 'f', 1)
             .arg(pollMs)
             .arg(noiseRate)
             .arg(warmupSeconds)
             .arg(QStringLiteral(", seed %1").arg(seed)));
    line(QStringLiteral("memory: RSS %1 after warm-up, %2 at end (%3), peak %4, slope %5 MiB/h")
             .arg(mib(rssStart), mib(rssEnd), signedMib(rssGrowth()), mib(rssPeak))
             .arg(rssSlopeMiBPerHour, 0, 'f', 2));
    line(QStringLiteral("  anonymous RSS %1 -> %2 (%3); heap in use %4 -> %5 (%6); receive area at most %7 chars")
             .arg(mib(anonStart), mib(anonEnd), signedMib(anonGrowth()))
             .arg(mib(heapStart), mib(heapEnd), signedMib(heapEnd - heapStart))
             .arg(rxAreaMaxChars));
    line(QStringLiteral("event loop: %1 ticks of %2 ms; longest stall %3 ms at %4 s (GUI thread CPU in it %5 ms)")
             .arg(stallTicks)
             .arg(stallIntervalMs)
             .arg(longestStallMs, 0, 'f', 1)
             .arg(double(longestStallAtMs) / 1000.0, 0, 'f', 1)
             .arg(longestStallCpuMs, 0, 'f', 1));
    // The histogram may have one bucket more than there are bounds: bounds 10 and 50 label three
    // buckets "<10", "<50" and ">=50". The last label reads stallBounds.last(), so a histogram
    // with entries needs at least one bound.
    QStringList buckets;
    for (qsizetype i = 0; i < stallHistogram.size(); ++i) {
        const QString range = i < stallBounds.size()
                                  ? QStringLiteral("<%1").arg(stallBounds.at(i))
                                  : QStringLiteral(">=%1").arg(stallBounds.last());
        buckets << QStringLiteral("%1 ms: %2").arg(range).arg(stallHistogram.at(i));
    }
    line(QStringLiteral("  lateness histogram: ") + buckets.join(QStringLiteral(", ")));
    if (device) {
        // QString::arg() fills the lowest-numbered marker still left, not the next one in the
        // text. The values below therefore follow the numbers %1 to %10: the late count is the
        // eighth argument although it is printed second. A marker added in the middle of the
        // sentence should take the next free number, with its value at the end.
        line(QStringLiteral("device sent: %1 read responses (%8 late, %9 in two parts; %2 exceptions, %3 spoiled), "
                            "%10 parameter register answers, %4 ASCII replies, %5 dropped; %6 noise bursts, %7 bytes")
                 .arg(device->modbusReadData)
                 .arg(device->modbusExceptions)
                 .arg(device->modbusCorrupted)
                 .arg(device->asciiReplies)
                 .arg(device->droppedReplies)
                 .arg(device->noiseBursts)
                 .arg(device->noiseBytes)
                 .arg(device->modbusReadLate)
                 .arg(device->modbusReadSplit)
                 .arg(device->parameterData));
    }
    // The call with two percentages fills %6 and %7 together. Without the device's counts the
    // second is taken of a whole of 0 and prints "n/a".
    line(QStringLiteral("window: %1 requests; %2 chunks, %3 bytes; %4 read responses arrived whole; "
                        "the window took %5 (%6 of those that arrived whole in time, %7 of sent); %8 shared their chunk with "
                        "other bytes, %9 whole chunks not awaited")
             .arg(requests)
             .arg(chunks)
             .arg(bytes)
             .arg(arrivedWhole)
             .arg(accepted)
             .arg(percent(accepted, takeable()), percent(accepted, device ? device->modbusReadData : 0))
             .arg(mergedWithNoise)
             .arg(notAwaited));
    line(QStringLiteral("  the soak's own split took %1, %2 of them with values the device does not hold")
             .arg(mirrorAccepted)
             .arg(acceptedForeign));
    // As above, the arguments go by marker number: the stray values are %9 and come last, after
    // the number of faults.
    line(QStringLiteral("parameter sets: %1 reads of every page (%2 saved and checked, %3 saves refused), %4 page writes; "
                        "%5 rows read or written, %6 failed; %7 values checked against the device (%9 carried by a stray "
                        "\"$\" line of the noise for that address, which the \"$\" protocol cannot tell), %8 faults")
             .arg(setReads)
             .arg(setSaves)
             .arg(setSavesRefused)
             .arg(setWrites)
             .arg(setRowsGood)
             .arg(setRowsFailed)
             .arg(setValuesChecked)
             .arg(setFaults.size())
             .arg(setStrayValues));
    // At most ten faults are listed; their full number is in the line above.
    for (const QString &f : setFaults.mid(0, 10))
        line(QStringLiteral("  ") + f);
    QStringList polls;
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
        polls << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    line(QStringLiteral("polls by outcome: ") + (polls.isEmpty() ? QStringLiteral("none") : polls.join(QStringLiteral(", "))));
    qint64 longestReopen = -1;
    QStringList each;
    for (const Reconnect &r : reconnects) {
        // Time from the device's return to the window's: up at 12000 ms and reopened at 13500 ms
        // gives 1500. It is -1 when either did not happen; the maximum starts at -1 too, so such
        // an outage does not change it and prints "never".
        const qint64 took = r.upAtMs >= 0 && r.reopenedAtMs >= 0 ? r.reopenedAtMs - r.upAtMs : -1;
        longestReopen = qMax(longestReopen, took);
        each << QStringLiteral("%1 at %2 s: down %3 s, back in %4")
                    .arg(r.kind)
                    .arg(double(r.downAtMs) / 1000.0, 0, 'f', 1)
                    .arg(r.upAtMs >= 0 ? double(r.upAtMs - r.downAtMs) / 1000.0 : -1.0, 0, 'f', 1)
                    .arg(took >= 0 ? QStringLiteral("%1 ms").arg(took) : QStringLiteral("never"));
    }
    line(QStringLiteral("unplugs: %1 (%2 device lives), longest return of the window %3; %4 \"port lost\" notices closed")
             .arg(reconnects.size())
             .arg(deviceLives)
             .arg(longestReopen >= 0 ? QStringLiteral("%1 ms").arg(longestReopen) : QStringLiteral("n/a"))
             .arg(portLostNotices));
    for (const QString &e : each)
        line(QStringLiteral("  ") + e);
    // The words after each count depend on the fault strings, so checkRecording() and
    // checkTrafficLog() must have run before the text claims that a file holds.
    line(QStringLiteral("records: value recording %1 lines%2; traffic log %3 RX lines%4; trend store %5 samples in %6 "
                        "(bound %7)%8")
             .arg(recordingRows)
             .arg(recordingFault.isEmpty() ? QStringLiteral(", one per answered poll") : QStringLiteral(" (FAULT)"))
             .arg(logRxLines)
             .arg(logFault.isEmpty() ? QStringLiteral(", every byte received") : QStringLiteral(" (FAULT)"))
             .arg(trendSamples)
             .arg(mib(trendBytes), mib(trendBound))
             .arg(trendFault.isEmpty() ? QString() : QStringLiteral(" (FAULT)")));
    line(QStringLiteral("resources after warm-up -> end: %1 -> %2 file descriptors, %3 -> %4 threads")
             .arg(fdsStart)
             .arg(fdsEnd)
             .arg(threadsStart)
             .arg(threadsEnd));
    line(QStringLiteral("labels: %1 watched, %2 checks, %3 text changes, %4 wrong sightings, %5 message boxes")
             .arg(labels)
             .arg(labelChecks)
             .arg(labelChanges)
             .arg(wrongSightings)
             .arg(messageBoxes));
    // An empty list of expected texts means that the label should not have changed at all. Several
    // expected texts are joined as "a" or "b".
    for (const ValueWatch::Violation &v : violations)
        line(QStringLiteral("  at %1 ms %2 showed \"%3\", expected %4")
                 .arg(v.atMs)
                 .arg(v.label, v.shown, v.expected.isEmpty() ? QStringLiteral("no change")
                                                             : QLatin1Char('"') + v.expected.join(QStringLiteral("\" or \"")) + QLatin1Char('"')));
    // The verdict has no rules of its own: PASS is printed exactly when failures() returns
    // nothing.
    const QStringList failed = failures();
    if (failed.isEmpty()) {
        line(QStringLiteral("result: PASS (anonymous RSS growth limit %1 MiB)").arg(rssLimitMiB));
    } else {
        line(QStringLiteral("result: FAIL"));
        for (const QString &f : failed)
            line(QStringLiteral("  - ") + f);
    }
    return t;
}

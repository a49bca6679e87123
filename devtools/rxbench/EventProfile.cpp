/*
 * Overrides event delivery to add up thread CPU time per receiver and event type, then formats the
 * totals as text. Only the outermost delivery on a thread is charged, so nested events count
 * towards the one that caused them and no time is added twice. The GUI thread writes its own table
 * without a lock, while the other threads share a second one under a mutex. For that reason
 * report() belongs on the GUI thread.
 */
#include "EventProfile.h"

#include "ProcessStats.h"

#include <QEvent>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>

namespace {

QString describe(QObject *receiver, QEvent::Type type)
{
    // valueToKey gives null for types without a name in the enum, such as user events; these show
    // as their number.
    const char *typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    QString what = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty())
        what += QLatin1Char(' ') + receiver->objectName();
    if (QObject *parent = receiver->parent())
        what += QStringLiteral(" (in %1%2)")
                    .arg(QLatin1String(parent->metaObject()->className()),
                         parent->objectName().isEmpty() ? QString() : QLatin1Char(' ') + parent->objectName());
    return what + QStringLiteral(": ") + (typeName ? QString::fromLatin1(typeName) : QString::number(type));
}

// Nesting depth of deliveries on the calling thread; only the outermost is charged.
thread_local int t_depth = 0;

} // namespace

ProfilingApplication::ProfilingApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ProfilingApplication::notify(QObject *receiver, QEvent *event)
{
    // Depth is counted even while not recording. If recording is switched on inside a delivery,
    // the events nested in that delivery still see a depth above 0 and stay uncharged.
    if (!m_recording || t_depth > 0) {
        ++t_depth;
        const bool result = QApplication::notify(receiver, event);
        --t_depth;
        return result;
    }
    const QPair<QObject *, int> key(receiver, int(event->type()));
    // Described before delivery: the receiver may be gone afterwards.
    const bool onGui = thread() == QThread::currentThread();
    QString what;
    {
        // A locker on nullptr does nothing, which is how the GUI thread skips the mutex. The block
        // releases the lock before delivery, so a slow handler does not hold up other threads.
        QMutexLocker lock(onGui ? nullptr : &m_otherLock);
        const Table &table = onGui ? m_gui : m_other;
        if (!table.contains(key))
            what = describe(receiver, event->type());
    }
    const qint64 start = ProcessStats::threadCpuNs();
    ++t_depth;
    const bool result = QApplication::notify(receiver, event);
    --t_depth;
    const qint64 spent = ProcessStats::threadCpuNs() - start;

    QMutexLocker lock(onGui ? nullptr : &m_otherLock);
    // Looked up again because the table may have changed during delivery. what is set only if the
    // key was new beforehand.
    Entry &entry = (onGui ? m_gui : m_other)[key];
    if (!what.isEmpty())
        entry.what = what;
    entry.ns += spent;
    entry.longestNs = qMax(entry.longestNs, spent);
    ++entry.count;
    return result;
}

QStringList ProfilingApplication::describeTable(const Table &table, qint64 minNs)
{
    QList<Entry> entries = table.values();
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.ns > b.ns; });
    QStringList lines;
    for (const Entry &e : entries) {
        if (e.ns < minNs)
            continue;
        lines << QStringLiteral("%1 s in %2 deliveries (%3 us each, longest %4 ms): %5")
                     .arg(double(e.ns) / 1e9, 6, 'f', 3)
                     .arg(e.count, 7)
                     .arg(e.count ? double(e.ns) / 1e3 / double(e.count) : 0, 7, 'f', 1)
                     .arg(double(e.longestNs) / 1e6, 5, 'f', 1)
                     .arg(e.what);
    }
    return lines;
}

QStringList ProfilingApplication::report(double guiSeconds, double minShare) const
{
    // With 5 s and a share of 0.01, entries under 50 ms are dropped.
    const qint64 minNs = qint64(guiSeconds * minShare * 1e9);
    QStringList lines = describeTable(m_gui, minNs);
    // Sums the small entries too, so the remainder below is really time outside recorded events.
    qint64 sum = 0;
    for (const Entry &e : m_gui)
        sum += e.ns;
    lines << QStringLiteral("%1 s in all events; %2 s of the GUI thread outside them (waiting, dispatching)")
                 .arg(double(sum) / 1e9, 6, 'f', 3)
                 .arg(guiSeconds - double(sum) / 1e9, 0, 'f', 3);
    QMutexLocker lock(&m_otherLock);
    const QStringList other = describeTable(m_other, minNs);
    if (!other.isEmpty())
        lines << QStringLiteral("other threads:") << other;
    return lines;
}

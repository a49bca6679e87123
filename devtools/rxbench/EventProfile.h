#pragma once

#include <QApplication>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

#include <atomic>

// An application that charges each thread's CPU time to the outermost event
// being delivered, by receiver and event type, to show where that time goes.
class ProfilingApplication : public QApplication
{
public:
    ProfilingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    void setRecording(bool on) { m_recording = on; }
    // GUI-thread entries over minShare of guiSeconds, biggest first, then the other threads'.
    QStringList report(double guiSeconds, double minShare) const;

private:
    struct Entry
    {
        QString what;
        qint64 ns = 0;
        qint64 count = 0;
        qint64 longestNs = 0;
    };
    using Table = QHash<QPair<QObject *, int>, Entry>;

    static QStringList describeTable(const Table &table, qint64 minNs);

    Table m_gui;
    mutable QMutex m_otherLock; // guards m_other
    Table m_other;
    std::atomic_bool m_recording{false};
};

#pragma once

#include "LineQueue.h"
#include "ModbusParamExchange.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// How a job reaches a line it shares with others (see LineQueue).
struct JobLine
{
    // Queues a command; the request's sent callback runs as it goes out.
    std::function<void(LineQueue::Request)> submit;
    // The job's exchange on the line has ended: others may take their turn.
    std::function<void()> release;
};

// Drives a ParamExchange from the event loop: a timer for its deadlines and a line for what it
// sends. The owner hands it every received byte with feed(). Never blocks. While a command waits
// for its turn on a shared line the exchange's clock stands still, so the wait does not eat into
// the time the device has to answer.
class ParamJobRunner : public QObject
{
    Q_OBJECT
public:
    using Writer = std::function<void(const QByteArray &)>;

    ParamJobRunner(QVector<ParamTask> tasks, ParamExchange::Timing timing, JobLine line, QObject *parent = nullptr);
    // A line the job has to itself: what it sends is written at once.
    ParamJobRunner(QVector<ParamTask> tasks, ParamExchange::Timing timing, Writer writer,
                   QObject *parent = nullptr);

    void start();
    void feed(const QByteArray &bytes);
    void cancel();

    bool isRunning() const { return m_started && !m_exchange.isFinished(); }
    bool isCancelled() const { return m_exchange.isCancelled(); }
    const QVector<ParamTask> &tasks() const { return m_exchange.tasks(); }
    const QVector<ParamResult> &results() const { return m_results; }

signals:
    void rowFinished(const ParamResult &result);
    void progress(int done, int total);
    void finished();

private:
    void pump();
    void wentOut();
    void schedule();
    // The exchange's time: the job's age less its waits for the line.
    qint64 now() const { return m_clock.elapsed() - m_waitedMs; }

    MixedParamExchange m_exchange; // $GETP/$SETP rows and MODBUS rows alike
    JobLine m_line;
    QElapsedTimer m_clock;
    QTimer *m_timer;
    QVector<ParamResult> m_results;
    qint64 m_waitedMs = 0;
    qint64 m_queuedAt = -1; // >= 0: a command waits for the line since then
    bool m_started = false;
    bool m_finishSignalled = false;
};

/*
 * Steps one job through its exchange. start(), feed(), cancel() and the timer each change the
 * exchange and then call pump(), which hands its next command to the line, reports new results and
 * sets the timer for the next deadline. m_queuedAt marks the span between handing a command over
 * and its sent callback; during it the timer stands still and received bytes are dropped.
 */
#include "ParamJobRunner.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

ParamJobRunner::ParamJobRunner(QVector<ParamTask> tasks, ParamExchange::Timing timing, JobLine line, QObject *parent)
    : QObject(parent), m_exchange(std::move(tasks), timing), m_line(std::move(line)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_exchange.advance(now());
        pump();
    });
}

ParamJobRunner::ParamJobRunner(QVector<ParamTask> tasks, ParamExchange::Timing timing, Writer writer,
                               QObject *parent)
    : ParamJobRunner(std::move(tasks), timing,
                     JobLine{[writer = std::move(writer)](const LineQueue::Request &request) {
                                 request.sent();
                                 writer(request.bytes);
                             },
                             {}},
                     parent)
{
}

void ParamJobRunner::start()
{
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    m_exchange.start(now());
    pump();
}

void ParamJobRunner::feed(const QByteArray &bytes)
{
    // While its command waits for the line, nothing received answers it.
    if (!isRunning() || m_queuedAt >= 0)
        return;
    m_exchange.receive(bytes, now());
    pump();
}

void ParamJobRunner::cancel()
{
    m_exchange.cancel();
    pump();
}

void ParamJobRunner::pump()
{
    const QByteArray out = m_exchange.takeOutgoing();
    if (!out.isEmpty()) {
        // A new command ends the exchange before it; the answer it awaits may take until the
        // exchange's deadline.
        if (m_line.release)
            m_line.release();
        const auto due = m_exchange.deadline();
        // Set before submit(), since a line the job has to itself runs the sent callback inside
        // submit(), and wentOut() must already find the mark.
        m_queuedAt = m_clock.elapsed();
        LineQueue::Request request;
        request.bytes = out;
        // At least 1, because LineQueue holds the line only for a request with answerMs above 0.
        request.answerMs = due ? std::max<qint64>(1, *due - now()) : 1;
        request.asker = LineQueue::Asker::Job;
        // The callback may outlive the runner in a queue, hence the guarded pointer.
        request.sent = [self = QPointer<ParamJobRunner>(this)] {
            if (self)
                self->wentOut();
        };
        m_line.submit(request);
    }
    const QVector<ParamResult> done = m_exchange.takeResults();
    for (const ParamResult &r : done) {
        m_results.append(r);
        emit rowFinished(r);
    }
    if (!done.isEmpty())
        emit progress(m_exchange.doneCount(), m_exchange.taskCount());
    schedule();
    if (m_exchange.isFinished() && !m_finishSignalled) {
        // Set before the signal, so a slot that calls back into pump() through cancel() cannot
        // emit finished() twice.
        m_finishSignalled = true;
        if (m_line.release)
            m_line.release();
        emit finished();
    }
}

void ParamJobRunner::wentOut()
{
    if (m_queuedAt < 0)
        return;
    // Queued at 500 ms and sent at 800 ms adds 300, so now() resumes at 500 and the deadline keeps
    // its full distance.
    m_waitedMs += m_clock.elapsed() - m_queuedAt;
    m_queuedAt = -1;
    schedule();
}

void ParamJobRunner::schedule()
{
    const auto due = m_exchange.deadline();
    if (m_queuedAt >= 0 || !due)
        m_timer->stop();
    else
        m_timer->start(int(std::max<qint64>(0, *due - now())));
}

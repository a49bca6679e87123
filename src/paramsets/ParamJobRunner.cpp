#include "ParamJobRunner.h"

#include <QTimer>

ParamJobRunner::ParamJobRunner(QVector<ParamTask> tasks, ParamExchange::Timing timing, Writer writer,
                               QObject *parent)
    : QObject(parent), m_exchange(std::move(tasks), timing), m_writer(std::move(writer)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_exchange.advance(m_clock.elapsed());
        pump();
    });
}

void ParamJobRunner::start()
{
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    m_exchange.start(m_clock.elapsed());
    pump();
}

void ParamJobRunner::feed(const QByteArray &bytes)
{
    if (!isRunning())
        return;
    m_exchange.receive(bytes, m_clock.elapsed());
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
    if (!out.isEmpty())
        m_writer(out);
    const QVector<ParamResult> done = m_exchange.takeResults();
    for (const ParamResult &r : done) {
        m_results.append(r);
        emit rowFinished(r);
    }
    if (!done.isEmpty())
        emit progress(m_exchange.doneCount(), m_exchange.taskCount());
    if (const auto due = m_exchange.deadline())
        m_timer->start(int(std::max<qint64>(0, *due - m_clock.elapsed())));
    else
        m_timer->stop();
    if (m_exchange.isFinished() && !m_finishSignalled) {
        m_finishSignalled = true;
        emit finished();
    }
}

#pragma once

#include "ParamExchange.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

// Drives a ParamExchange from the event loop: a timer for its deadlines and a writer for what it
// sends. The owner hands it every received byte with feed(). Never blocks.
class ParamJobRunner : public QObject
{
    Q_OBJECT
public:
    using Writer = std::function<void(const QByteArray &)>;

    ParamJobRunner(QVector<ParamTask> tasks, ParamExchange::Timing timing, Writer writer,
                   QObject *parent = nullptr);

    void start();
    void feed(const QByteArray &bytes);
    void cancel();

    bool isRunning() const { return m_started && !m_exchange.isFinished(); }
    bool isCancelled() const { return m_exchange.isCancelled(); }
    const QVector<ParamResult> &results() const { return m_results; }

signals:
    void rowFinished(const ParamResult &result);
    void progress(int done, int total);
    void finished();

private:
    void pump();

    ParamExchange m_exchange;
    Writer m_writer;
    QElapsedTimer m_clock;
    QTimer *m_timer;
    QVector<ParamResult> m_results;
    bool m_started = false;
    bool m_finishSignalled = false;
};

#pragma once

#include "DeviceConfig.h"
#include "PageRows.h"
#include "ParamExchange.h"
#include "ParamSetFile.h"

#include <QChar>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <utility>

// What the virtual device may hold for each parameter, followed through the parameter-set jobs
// the soak starts, so that every value a job reports, and every value a saved set holds, is
// checked against what the device was given. A device process starts from its initial values;
// a write adds the value it carried (a write that failed may still have landed); a job that ran
// within one device life leaves each parameter it heard from at what the device said.
// Only the soak's own jobs are followed: nothing else may write the device's parameters.
class ParamSetWatch
{
public:
    // Device (-1 for a "$" parameter) and address.
    using Key = std::pair<int, qint32>;

    ParamSetWatch(const DeviceConfig &config, const PageRows &rows, QChar decimalPoint);

    // A new device process took the line: it knows only its initial values.
    void newLife();
    // A chunk the window received. A whole "$addr=value" line in it that no request asked for
    // (the device's noise makes such lines) carries a value for that address all the same: the
    // "$" protocol cannot tell it from the reply, so a job may take it.
    void chunkReceived(const QByteArray &chunk);
    void jobStarted(const QVector<ParamTask> &tasks);
    // Empty when the result is one the device may have sent, else what is wrong.
    QString rowFinished(const ParamResult &result);
    void jobFinished();

    // The rows of a set saved right after the job: each parameter the job heard from must hold
    // what the device said. Empty when they do.
    QString checkSaved(const QList<ParamSetRow> &rows) const;

    // A value to type into row for a write: another one than current that the row's limits and
    // register type take, stepped from current or, when that is no number, from what the device
    // holds; none for a read-only row or a parameter that holds no number.
    std::optional<QString> nextValue(const PageRow &row, const QString &current) const;

    static Key keyOf(const PageRow &row);
    qint64 valuesChecked() const { return m_checked; }
    // Of those, values a stray "$" line carried for that address rather than the device's own.
    qint64 strayValuesTaken() const { return m_strayTaken; }

private:
    struct Held
    {
        QStringList values; // what the device may hold now
        QString initial;
    };
    bool matches(const Key &key, const QString &value, const QString &expected) const;
    QString describe(const Key &key) const;

    QChar m_decimalPoint;
    QHash<Key, Held> m_held;
    QHash<QString, int> m_deviceOfPage; // MODBUS parameter pages by caption
    QVector<ParamTask> m_tasks;
    static constexpr qsizetype kMaxPending = 4096; // as a job keeps of a line without its end
    QByteArray m_pending;                   // received after the last CR LF
    QHash<qint32, QSet<QString>> m_carried; // "$" address -> values whole "$" lines carried
    QHash<Key, QString> m_heard; // this job: the last value the device sent for each parameter
    bool m_lifeChanged = false;  // during the running job
    bool m_jobRunning = false;
    qint64 m_checked = 0;
    qint64 m_strayTaken = 0;
};

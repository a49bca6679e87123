#pragma once

#include "DeviceConfig.h"
#include "PageRows.h"
#include "ParamExchange.h"
#include "ParamSetFile.h"

#include <QChar>
#include <QHash>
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
    void jobStarted(const QVector<ParamTask> &tasks);
    // Empty when the result is one the device may have sent, else what is wrong.
    QString rowFinished(const ParamResult &result);
    void jobFinished();

    // The rows of a set saved right after the job: each parameter the job heard from must hold
    // what the device said. Empty when they do.
    QString checkSaved(const QList<ParamSetRow> &rows) const;

    // A value to type into row for a write: another one than current that the row's limits and
    // register type take; none for a read-only row or one whose value is no number.
    std::optional<QString> nextValue(const PageRow &row, const QString &current) const;

    static Key keyOf(const PageRow &row);
    qint64 valuesChecked() const { return m_checked; }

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
    QHash<Key, QString> m_heard; // this job: the last value the device sent for each parameter
    bool m_lifeChanged = false;  // during the running job
    bool m_jobRunning = false;
    qint64 m_checked = 0;
};

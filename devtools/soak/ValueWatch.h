#pragma once

#include "DeviceConfig.h"

#include <QChar>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class QLabel;
class QWidget;

// What the window's value labels may show while the device's registers are
// frozen: a label keeps its first text until its first reading, then shows
// the scaled frozen value of its register and nothing else.
class ValueWatch
{
public:
    static constexpr int kKeptViolations = 20;

    struct Violation
    {
        qint64 atMs;
        QString label;
        QString shown;
        QStringList expected;
    };

    // For each label name the window fills ("V" + register), the texts it may
    // show after its first reading: the frozen value (t = 0) of the register
    // from every MODBUS page that reads it, scaled as the row says. An empty
    // list: no page reads the register, so the label must never change.
    static QHash<QString, QStringList> expectedTexts(const DeviceConfig &config, QChar decimalPoint);

    // Watches every label of window that expectedTexts names; false (error
    // set) if the window lacks one.
    bool attach(QWidget *window, const DeviceConfig &config, QChar decimalPoint, QString *error);

    // Looks at every watched label now.
    void check(qint64 atMs);

    int labelCount() const { return int(m_labels.size()); }
    qint64 checks() const { return m_checks; }
    qint64 changes() const { return m_changes; }
    // Label and check pairs that found a wrong text.
    qint64 wrongSightings() const { return m_wrongSightings; }
    const QVector<Violation> &firstViolations() const { return m_violations; }
    // Names none of whose labels ever showed an expected text though one was due.
    QStringList unsettled() const;

private:
    struct Watched
    {
        QPointer<QLabel> label;
        QString name;
        QString initial;
        QStringList expected;
        QString last;
        bool settled = false;
    };

    QVector<Watched> m_labels;
    qint64 m_checks = 0;
    qint64 m_changes = 0;
    qint64 m_wrongSightings = 0;
    QVector<Violation> m_violations;
};

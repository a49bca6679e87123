/*
 * Works out from the device configuration which texts each value label may show, then holds the
 * window's labels to them. Attaching computes the allowed texts per label name and pairs them with
 * the labels found in the window, replacing any earlier set. Each check then compares what the
 * labels show at that moment, so attaching has to come first. The settled mark that a check leaves
 * on a label is what the final list of unsettled names is built from.
 */
#include "ValueWatch.h"

#include "RegisterBank.h"
#include "ValueFormat.h"

#include <QLabel>
#include <QSet>

namespace {

const QString kModbus = QStringLiteral("MODBUS");
// What the window shows for a row whose constants are not numbers.
const QString kBadScalingText = QStringLiteral("错误");

} // namespace

QHash<QString, QStringList> ValueWatch::expectedTexts(const DeviceConfig &config, QChar decimalPoint)
{
    const RegisterBank bank(config);
    QHash<QString, QStringList> texts;
    for (int p = 0; p < config.autoPages.size(); ++p) {
        // A page's answers fill its own rows only.
        const TAutoRead read = p < config.autoReads.size() ? config.autoReads.at(p) : TAutoRead();
        for (const AutoRow &row : config.autoPages.at(p).rows) {
            // The window finds a label by "V" and the register in decimal; a
            // row written another way ("0x10") is never filled.
            const QString name = QLatin1Char('V') + QString::number(row.addr);
            if (row.addrText != QString::number(row.addr))
                continue;
            // Creates the entry even if no text follows. The label is then still watched, and with
            // an empty list only its initial text passes.
            QStringList &allowed = texts[name];
            // The address is narrowed to quint8 below, where 256 would wrap to 0 and pick another
            // unit's registers.
            if (read.protocol != kModbus || read.equAddr < 0 || read.equAddr > 0xFF)
                continue;
            QVector<quint16> registers;
            for (int k = 0; k < modbusRegisterCount(row.dataType); ++k) {
                const auto raw = bank.value(quint8(read.equAddr), quint8(read.funcCode), row.addr + k, 0.0);
                if (!raw)
                    break;
                registers.append(*raw);
            }
            // A value is decoded only from a full set: if it needs two registers and the bank has
            // just the first, the row adds no text.
            if (registers.size() < modbusRegisterCount(row.dataType))
                continue;
            const auto scaling = parseScaling(row.constA, row.constM);
            const double value = decodeModbusValue(registers.constData(), row.dataType, row.byteOrder);
            const QString text = scaling ? scaledValueText(value, *scaling, decimalPoint) : kBadScalingText;
            // Rows on several pages can name the same register, so a label may have more than one
            // right text.
            if (!allowed.contains(text))
                allowed.append(text);
        }
    }
    return texts;
}

bool ValueWatch::attach(QWidget *window, const DeviceConfig &config, QChar decimalPoint, QString *error)
{
    const QHash<QString, QStringList> texts = expectedTexts(config, decimalPoint);
    m_labels.clear();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const QList<QLabel *> found = window->findChildren<QLabel *>(it.key());
        if (found.isEmpty()) {
            *error = QStringLiteral("the window has no value label %1").arg(it.key());
            return false;
        }
        for (QLabel *label : found)
            m_labels.append(Watched{label, it.key(), label->text(), it.value(), label->text(), false});
    }
    return true;
}

void ValueWatch::check(qint64 atMs)
{
    ++m_checks;
    for (Watched &w : m_labels) {
        if (!w.label)
            continue;
        // A value too long for its label shows rounded; its tooltip's second line has every digit.
        const QString full = w.label->toolTip().section(QLatin1Char('\n'), 1);
        const QString shown = full.isEmpty() ? w.label->text() : full;
        if (shown != w.last) {
            ++m_changes;
            w.last = shown;
        }
        bool right = w.expected.contains(shown);
        if (right)
            w.settled = true;
        else if (!w.settled && shown == w.initial)
            right = true;
        if (right)
            continue;
        // Counts every check that finds a wrong text, even an unchanged one, and goes on after the
        // list of kept violations is full.
        ++m_wrongSightings;
        if (m_violations.size() < kKeptViolations)
            m_violations.append(Violation{atMs, w.name, shown, w.expected});
    }
}

QStringList ValueWatch::unsettled() const
{
    // Labels can share a name, and one settled label is enough to clear it.
    QSet<QString> settled;
    QSet<QString> due;
    for (const Watched &w : m_labels) {
        if (!w.expected.isEmpty())
            due.insert(w.name);
        if (w.settled)
            settled.insert(w.name);
    }
    QStringList names = QStringList(due.cbegin(), due.cend());
    names.removeIf([&](const QString &name) { return settled.contains(name); });
    // QSet has no fixed order, so sorting keeps the result repeatable.
    names.sort();
    return names;
}

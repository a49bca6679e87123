/*
 * Tallies what was sent, prints the tally as one line of key=value pairs and reads such a line
 * back. A single table of names and member pointers serves both printing and reading, which keeps
 * the two in step. The noise seed is handled beside the table because its type differs from that
 * of the counts.
 */
#include "LineStats.h"

#include <QHash>
#include <QList>

#include <utility>

namespace {

const QByteArray kPrefix = QByteArrayLiteral("serialdesk-device: stats:");

// Field names and where they live, in the order they are printed.
QList<std::pair<QByteArray, qint64 LineStats::*>> countFields()
{
    return {
        {"modbus_responses", &LineStats::modbusResponses},
        {"modbus_read_data", &LineStats::modbusReadData},
        {"parameter_data", &LineStats::parameterData},
        {"modbus_exceptions", &LineStats::modbusExceptions},
        {"modbus_corrupted", &LineStats::modbusCorrupted},
        {"modbus_read_split", &LineStats::modbusReadSplit},
        {"modbus_read_late", &LineStats::modbusReadLate},
        {"ascii_replies", &LineStats::asciiReplies},
        {"dropped_replies", &LineStats::droppedReplies},
        {"noise_bursts", &LineStats::noiseBursts},
        {"noise_bytes", &LineStats::noiseBytes},
        {"out_of_limit_writes", &LineStats::outOfLimitWrites},
        {"refused_writes", &LineStats::refusedWrites},
    };
}

} // namespace

// Leaves the split, late, dropped and noise counts alone. A corrupted data reply raises
// modbusResponses and modbusCorrupted but neither data count, while a corrupted exception raises
// modbusExceptions too. ASCII replies return early to stay out of the MODBUS totals.
void LineStats::countSent(const DeviceReply &reply)
{
    switch (reply.kind) {
    case DeviceReply::Kind::Ascii:
        ++asciiReplies;
        return;
    case DeviceReply::Kind::ModbusData:
        if (!reply.corrupted)
            ++(reply.parameter ? parameterData : modbusReadData);
        break;
    case DeviceReply::Kind::ModbusException:
        ++modbusExceptions;
        break;
    }
    ++modbusResponses;
    if (reply.corrupted)
        ++modbusCorrupted;
}

QByteArray LineStats::line() const
{
    QByteArray text = kPrefix;
    for (const auto &[name, field] : countFields())
        text += ' ' + name + '=' + QByteArray::number(this->*field);
    text += " noise_seed=" + QByteArray::number(noiseSeed);
    return text;
}

std::optional<LineStats> LineStats::find(const QByteArray &stderrText)
{
    const QList<QByteArray> lines = stderrText.split('\n');
    // Searching from the end finds the last stats line first. That line decides: if it is damaged,
    // the result is nullopt and no earlier one is tried.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->startsWith(kPrefix))
            continue;
        QHash<QByteArray, QByteArray> values;
        // simplified() trims the ends, a stray CR included, and squeezes runs of blanks, so
        // split() gives no empty pieces between pairs.
        for (const QByteArray &pair : it->mid(kPrefix.size()).simplified().split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            // A word without "=" or without a name before it is skipped. A name that occurs twice
            // keeps its later value.
            if (eq > 0)
                values.insert(pair.left(eq), pair.mid(eq + 1));
        }
        LineStats stats;
        bool ok = true;
        for (const auto &[name, field] : countFields()) {
            bool fieldOk = false;
            // A missing name yields empty bytes, which don't convert, so an absent field fails
            // just as a malformed one does.
            stats.*field = values.value(name).toLongLong(&fieldOk);
            ok = ok && fieldOk;
        }
        bool seedOk = false;
        stats.noiseSeed = values.value("noise_seed").toUInt(&seedOk);
        if (!ok || !seedOk)
            return std::nullopt;
        return stats;
    }
    return std::nullopt;
}

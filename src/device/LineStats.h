#pragma once

#include "VirtualDevice.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// What the device put on the line, for --stats. A reply counts once all of
// it was written; one the line did not take in full counts as dropped.
struct LineStats
{
    qint64 modbusResponses = 0;  // every MODBUS response, exceptions and spoiled CRCs included
    qint64 modbusReadData = 0;   // auto-read responses carrying registers, with a sound CRC
    qint64 parameterData = 0;    // sound answers on the parameter registers (reads and writes)
    qint64 modbusExceptions = 0;
    qint64 modbusCorrupted = 0;
    qint64 modbusReadSplit = 0;  // of modbusReadData, sent in two parts (--split)
    qint64 modbusReadLate = 0;   // of modbusReadData, held back (--delay)
    qint64 asciiReplies = 0;
    qint64 droppedReplies = 0;
    qint64 noiseBursts = 0;
    qint64 noiseBytes = 0;
    quint32 noiseSeed = 0;
    qint64 outOfLimitWrites = 0; // the device's count (VirtualDevice::outOfLimitWrites), not a reply's
    qint64 refusedWrites = 0;    // the device's count (VirtualDevice::refusedWrites)

    void countSent(const DeviceReply &reply);

    // One line, "serialdesk-device: stats: key=value ...", without a line end.
    QByteArray line() const;
    // The last stats line in a program's stderr; nullopt if there is none or
    // it lacks a field.
    static std::optional<LineStats> find(const QByteArray &stderrText);
};

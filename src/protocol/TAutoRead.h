#pragma once

#include "ModbusTypes.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

// One value of an auto-read page: where it starts and how its registers read.
struct TAutoValue
{
    qint32 addr = 0;
    ModbusDataType dataType = ModbusDataType::UInt16;
    ModbusByteOrder byteOrder = ModbusByteOrder::ABCD;
};

// Polling settings of one auto-read page.
struct TAutoRead
{
    QString protocol;
    qint32 equAddr = 0;
    qint32 startReg = 0;
    qint32 regLen = 0;
    qint32 funcCode = 3;        // 3 holding registers, 4 input registers
    QVector<TAutoValue> values; // the page's rows, in order
};

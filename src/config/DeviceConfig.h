#pragma once

#include "TAutoRead.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <optional>

// What config.xml describes, as far as it could be read.

struct ParamRow
{
    QString caption, hint, addrText;
    qint32 addr = 0;
};

struct FixedRow
{
    QString caption, hint, cmdStr;
};

// constA / constM stay text: the window parses them when it scales a reading.
struct AutoRow
{
    QString caption, hint, addrText;
    qint32 addr = 0;
    QString constA, constM, unit;
    ModbusDataType dataType = ModbusDataType::UInt16;
    ModbusByteOrder byteOrder = ModbusByteOrder::ABCD;
};

template <typename Row>
struct ConfigPage
{
    QString caption;
    QVector<Row> rows;
};

struct DeviceConfig
{
    // header fields are set only once read
    std::optional<QString> appName, web, port, baud;
    std::optional<std::array<QString, 3>> nodes;
    QVector<ConfigPage<ParamRow>> paramPages;
    QVector<ConfigPage<FixedRow>> fixedPages;
    QVector<ConfigPage<AutoRow>> autoPages;
    QVector<TAutoRead> autoReads;
};

// line/column are 1-based; 0 when the fault has no place in the file (e.g. unreadable file).
struct ConfigFault
{
    QString message;
    int line = 0;
    int column = 0;
};

struct ConfigReadResult
{
    DeviceConfig config;
    std::optional<ConfigFault> fault;
    bool readable = true;    // false: the file itself could not be read; nothing was parsed
    bool wellFormed = true;
};

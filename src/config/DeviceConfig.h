#pragma once

#include "TAutoRead.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <optional>

// What config.xml describes, as far as it could be read.

// One choice of a parameter row's options="0:无校验|1:奇校验": the value as written (what is
// sent), its number, and the device maker's text, shown as written in every language.
struct ParamOption
{
    QString value;
    double number = 0;
    QString text;
};

struct ParamRow
{
    QString caption, hint, addrText;
    qint32 addr = 0;
    // Optional limits; a row without them takes any value, as before.
    std::optional<double> min, max;
    QString minText, maxText;     // as written, for messages
    QVector<ParamOption> options; // empty: a free edit box
    bool readOnly = false;
    // Rows of a MODBUS parameter page only: how the registers from addr read and write, and
    // the scaling shown value = (raw + constA) × constM, as on auto-read rows.
    ModbusDataType dataType = ModbusDataType::UInt16;
    ModbusByteOrder byteOrder = ModbusByteOrder::ABCD;
    QString constA = QStringLiteral("0"), constM = QStringLiteral("1"), unit;
    int writeFunc = 0; // 6 or 16 on a MODBUS page (its default follows the type); 0 elsewhere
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

// A GROUP_DYNC page. protocol="MODBUS" with equAddr makes it a MODBUS parameter page: its rows
// are holding registers of that device instead of $GETP/$SETP addresses.
struct ParamPage : ConfigPage<ParamRow>
{
    std::optional<quint8> modbusDevice;
};

struct DeviceConfig
{
    // header fields are set only once read
    std::optional<QString> appName, web, port, baud;
    std::optional<std::array<QString, 3>> nodes;
    QVector<ParamPage> paramPages;
    QVector<ConfigPage<FixedRow>> fixedPages;
    QVector<ConfigPage<AutoRow>> autoPages;
    QVector<TAutoRead> autoReads;
};

// FirstFault: the window's way, the first fault stops the reading. AllFaults: a checker's way, a
// faulty element is left out and the reading goes on with the next one.
enum class ConfigReadMode { FirstFault, AllFaults };

// line/column are 1-based; 0 when the fault has no place in the file (e.g. unreadable file).
struct ConfigFault
{
    QString message;  // "配置文件第 N 行：" + what, or what alone when the fault has no line
    int line = 0;
    int column = 0;
    QString what;
};

struct ConfigReadResult
{
    DeviceConfig config;
    std::optional<ConfigFault> fault;  // the first fault
    // ConfigReadMode::AllFaults: every fault found, in the order of the file; the first is `fault`.
    QVector<ConfigFault> faults;
    // What the window takes but cannot use: an attribute or element it does not know (with the
    // nearest known name), an auto-read page it will never poll, a scaling constant it cannot
    // apply. The window loads such a file as before; `serialdesk --check` lists them.
    QVector<ConfigFault> warnings;
    bool readable = true;    // false: the file itself could not be read; nothing was parsed
    bool wellFormed = true;
};

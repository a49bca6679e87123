#pragma once

#include "DeviceConfig.h"
#include "ModbusTypes.h"
#include "ValueFormat.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>

// What a measured row shows over time: a slow sine, centre ± swing, in the
// units the window displays ((raw + constA) * constM).
struct SimulatedSignal
{
    double centre = 25;
    double swing = 5;
    double periodSeconds = 60;
    double phase = 0;
};

// Centre and swing follow the row's unit where it names a common quantity
// (℃ 22 ± 3, %RH 50 ± 10, V 12 ± 0.5, mA 12 ± 4, ...), 25 ± 5 otherwise;
// period and phase differ per register so the rows do not move in step.
SimulatedSignal signalForRow(qint32 reg, const QString &unit);

// The raw register value that shows the signal at t seconds, rounded and
// clamped to 0..65535. Without a usable scaling (unparsable or constM = 0)
// the raw value itself follows the signal.
quint16 simulatedRaw(const SimulatedSignal &signal, const std::optional<Scaling> &scaling, double t);

enum ModbusException : quint8 {
    IllegalFunction = 0x01,
    IllegalDataAddress = 0x02,
    IllegalDataValue = 0x03,
};

// The registers of every slave address the config's MODBUS pages poll, holding
// registers (function 3) and input registers (function 4) apart. A slave's readable
// registers of a function are the union of its pages' startReg..startReg+regLen-1
// windows for that function; a register of an auto row follows that row's value in
// the row's type and byte order, the rest read 0.
//  - uint16 follows the row's signal, clamped to 0..65535;
//  - int16 swings around -5 (-15 .. 5 as shown), so it goes negative;
//  - uint32 counts up from 65500 ten times a second, crossing into its high word;
//  - int32 follows the row's signal mirrored below zero;
//  - float32 follows the row's signal unrounded, so it shows a fraction.
class RegisterBank
{
public:
    static constexpr int kRequestSize = 8;

    explicit RegisterBank(const DeviceConfig &config);

    // Slave addresses 1..247 only: 0 is broadcast, which no slave answers.
    bool serves(quint8 slave) const { return m_slaves.contains(slave); }
    // In ascending order.
    QList<quint8> servedSlaves() const;

    // nullopt when the register lies outside every window of that slave and function.
    std::optional<quint16> value(quint8 slave, qint32 reg, double t) const;
    std::optional<quint16> value(quint8 slave, quint8 function, qint32 reg, double t) const;

    // The response to one 8-byte request whose CRC is sound; empty when the
    // address is not served (a real slave stays silent then).
    QByteArray respond(const QByteArray &request, double t) const;

    static QByteArray exceptionResponse(quint8 slave, quint8 function, ModbusException code);

private:
    struct Window
    {
        qint32 first;
        qint32 last;
    };
    struct Row
    {
        qint32 addr;  // the row's first register
        ModbusDataType type;
        ModbusByteOrder order;
        SimulatedSignal signal;
        std::optional<Scaling> scaling;
    };
    struct Table
    {
        QVector<Window> windows;
        QHash<qint32, Row> rows;  // by every register a row covers
    };
    struct Slave
    {
        QHash<quint8, Table> tables;  // by function
    };

    static QVector<quint16> rowRegisters(const Row &row, double t);

    QHash<quint8, Slave> m_slaves;
};

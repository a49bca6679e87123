#pragma once

#include "DeviceConfig.h"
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

// Holding registers of every slave address the config's MODBUS pages poll.
// A slave's readable registers are the union of its pages' startReg..startReg+regLen-1
// windows; a register with an auto row follows that row's signal, the rest read 0.
class RegisterBank
{
public:
    static constexpr int kRequestSize = 8;
    static constexpr int kMaxReadCount = 125;

    explicit RegisterBank(const DeviceConfig &config);

    // Slave addresses 1..247 only: 0 is broadcast, which no slave answers.
    bool serves(quint8 slave) const { return m_slaves.contains(slave); }
    // In ascending order.
    QList<quint8> servedSlaves() const;

    // nullopt when the register lies outside every window of that slave.
    std::optional<quint16> value(quint8 slave, qint32 reg, double t) const;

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
        SimulatedSignal signal;
        std::optional<Scaling> scaling;
    };
    struct Slave
    {
        QVector<Window> windows;
        QHash<qint32, Row> rows;
    };

    QHash<quint8, Slave> m_slaves;
};

// The frame with its CRC appended.
QByteArray withModbusCrc(QByteArray frame);
bool hasSoundModbusCrc(const char *data, int size);

#pragma once

#include "DeviceConfig.h"
#include "PageRows.h"
#include "ModbusTypes.h"
#include "ValueFormat.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The holding registers of the MODBUS parameter pages, at each page's equAddr: read with
// function 3, written with 6 or 16, and kept as written. The registers hold raw words; each
// row reads its own in its dataType and byteOrder, so a value written by one program reads
// back the same through another.
//  - A register no row covers: exception 02, for reads and writes alike.
//  - A write must cover whole rows: half of a 32-bit row (function 6 on it, or a function 16
//    range that starts or ends inside it) gets exception 02 and changes nothing, as a device
//    that keeps its values consistent refuses a torn write.
//  - Quantity: function 3 1..125, function 16 1..123 with a byte count of twice that, else 03.
//  - As a strict device: function 6 on a register whose rows all say writeFunc="16" gets 01
//    (illegal function), and a write to a register whose rows are all readOnly gets 02 (illegal
//    data address: the register is there to be read, not written); neither changes anything.
// A row starts at a plausible shown value: its first option, else the middle of min..max, else
// a value for its unit (50 Hz, 22 ℃, 25 otherwise) moved within whichever limit it has.
class ParamRegisters
{
public:
    // A row a write changed, with the value it shows now.
    struct Written
    {
        quint8 device = 0;
        qint32 addr = 0;
        QString caption;
        double shown = 0;
        QString text; // for --verbose
        QString limitFault; // set when shown lies outside the row's min/max or options
    };
    // Registers of the same device outside every parameter row (an auto-read page's window):
    // function 3 reads them too. nullopt: no such register.
    using OtherRegister = std::function<std::optional<quint16>(qint32 reg)>;

    static constexpr quint8 kWriteSingle = 6;
    static constexpr quint8 kWriteMultiple = 16;
    static constexpr int kMaxWriteRegisters = 123;

    explicit ParamRegisters(const DeviceConfig &config);

    bool serves(quint8 device) const { return m_devices.contains(device); }
    QList<quint8> devices() const;
    static bool handles(quint8 function);

    // The answer to one whole request (CRC sound) to a served device with function 3, 6 or 16.
    QByteArray respond(const QByteArray &request, const OtherRegister &other = {});
    // The rows the last respond() wrote, in register order.
    const QVector<Written> &lastWrites() const { return m_lastWrites; }
    // Why the last respond() refused a write as a strict device would (read-only row, function 6
    // on a writeFunc="16" row); empty when it did not.
    const QString &lastRefusal() const { return m_lastRefusal; }

    std::optional<quint16> value(quint8 device, qint32 reg) const;
    // What the row starting at reg shows now ((raw + constA) × constM); nullopt: no row starts there.
    std::optional<double> shown(quint8 device, qint32 reg) const;

private:
    struct Row
    {
        qint32 first = 0;
        int count = 1;
        ModbusDataType type = ModbusDataType::UInt16;
        ModbusByteOrder order = ModbusByteOrder::ABCD;
        Scaling scaling;
        QString caption, unit;
        PageRow limits; // min, max and options, for weighing what is written
        bool readOnly = false;
        int writeFunc = kWriteSingle;
    };
    struct Device
    {
        QVector<Row> rows;
        QHash<qint32, QVector<int>> rowsAt; // register -> every row covering it
        QHash<qint32, quint16> values;
    };

    static QVector<quint16> encode(const Row &row, double shown);
    double decode(const Device &device, const Row &row) const;
    QByteArray readRegisters(quint8 device, const QByteArray &request, const OtherRegister &other) const;
    QByteArray writeRegisters(quint8 device, quint8 function, qint32 start, const QVector<quint16> &words,
                              const QByteArray &echo);
    void written(quint8 device, const Row &row);

    QHash<quint8, Device> m_devices;
    QVector<Written> m_lastWrites;
    QString m_lastRefusal;
};

#pragma once

#include "DeviceConfig.h"
#include "ModbusParam.h"
#include "ValueFormat.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

// The rows of the device pages, derived once from the config: the window builds its widgets from
// them, and reply routing, parameter sets, value history, recordings and serialdesk-params read
// them instead of the widgets.
enum class RowKind { Param, Command, Value };

struct PageRow
{
    RowKind kind = RowKind::Param;
    int page = 0; // among the pages of its kind, as their tabs stand
    QString pageCaption;
    QString caption, hint;
    // Parameter and value rows: addr as written and its value.
    QString addrText;
    qint32 addr = 0;
    // Command rows: cmdStr as written, [NOW] not yet expanded.
    QString command;
    // Value rows: how the registers read and how the number scales.
    ModbusDataType dataType = ModbusDataType::UInt16;
    ModbusByteOrder byteOrder = ModbusByteOrder::ABCD;
    QString scalingText;            // "constA|constM", what the value label's tooltip shows
    std::optional<Scaling> scaling; // none: the constants are no numbers
    QString unit;
    // Parameter rows: what a value written may be; none of it set, any value goes.
    std::optional<double> min, max;
    QString minText, maxText;
    QVector<ParamOption> options;
    bool readOnly = false;
    // Parameter rows of a MODBUS page: the device whose holding registers from addr the row reads
    // (function 3) and writes (writeFunc, 6 or 16); dataType .. unit as on value rows. Unset: the
    // row speaks $GETP/$SETP.
    std::optional<quint8> modbusDevice;
    int writeFunc = 0;
};

// What a parameter row of a MODBUS page reads and writes; none for a "$" row, or one whose
// register or constants cannot make a request.
std::optional<ModbusParamTarget> modbusParamTarget(const PageRow &row);

struct RowPage
{
    QString caption;
    QVector<int> rows; // into PageRows, top to bottom
};

class PageRows
{
public:
    PageRows() = default;
    explicit PageRows(const DeviceConfig &config);

    const QVector<PageRow> &rows() const { return m_rows; }
    const PageRow &at(int row) const { return m_rows.at(row); }
    int size() const { return int(m_rows.size()); }
    const QVector<RowPage> &pages(RowKind kind) const;
    // The rows of one kind in creation order, page after page.
    QVector<int> rowsOf(RowKind kind) const;
    // The value row a register's values show in, -1 for none. Only a row whose addr is written in
    // plain decimal gets them: one written "0x10" or "016" keeps its first text.
    int valueRowOf(qint32 reg) const { return m_valueRowOfRegister.value(reg, -1); }

private:
    QVector<PageRow> m_rows; // parameter pages, then command pages, then value pages
    QVector<RowPage> m_pages[3];
    QHash<qint32, int> m_valueRowOfRegister;
};

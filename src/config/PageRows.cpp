/*
 * Flattens the config's parameter, fixed and auto pages into one list of rows, and keeps for each
 * kind its pages as lists of indexes into that list. One template walks the pages of a kind, and a
 * lambda per kind fills in the fields that differ. The indexes stay valid because rows are only
 * appended here. A last pass over the finished list maps registers to value rows.
 */
#include "PageRows.h"

namespace {

// fill runs after the common fields are set. It gets the page too, because the MODBUS device
// belongs to the page and not to its rows.
template <typename ConfigPageType, typename Fill>
void addPages(QVector<PageRow> &rows, QVector<RowPage> &pages, RowKind kind,
              const QVector<ConfigPageType> &configPages, Fill fill)
{
    for (const ConfigPageType &configPage : configPages) {
        RowPage page{configPage.caption, {}};
        for (const auto &configRow : configPage.rows) {
            PageRow row;
            row.kind = kind;
            // This index and the row index below are sizes taken before the append: the first page
            // of a kind gets 0, and a row added to a list of 12 becomes row 12.
            row.page = int(pages.size());
            row.pageCaption = configPage.caption;
            row.caption = configRow.caption;
            row.hint = configRow.hint;
            fill(row, configRow, configPage);
            page.rows.append(int(rows.size()));
            rows.append(row);
        }
        pages.append(page);
    }
}

} // namespace

PageRows::PageRows(const DeviceConfig &config)
{
    addPages(m_rows, m_pages[int(RowKind::Param)], RowKind::Param, config.paramPages,
             [](PageRow &row, const ParamRow &from, const ParamPage &page) {
                 row.addrText = from.addrText;
                 row.addr = from.addr;
                 row.min = from.min;
                 row.max = from.max;
                 row.minText = from.minText;
                 row.maxText = from.maxText;
                 row.options = from.options;
                 row.readOnly = from.readOnly;
                 row.modbusDevice = page.modbusDevice;
                 // Rows of other parameter pages keep the PageRow defaults, so their scaling stays
                 // unset and writeFunc stays 0.
                 if (page.modbusDevice) {
                     row.dataType = from.dataType;
                     row.byteOrder = from.byteOrder;
                     row.scalingText = from.constA + QLatin1Char('|') + from.constM;
                     row.scaling = parseScalingTip(row.scalingText);
                     row.unit = from.unit;
                     row.writeFunc = from.writeFunc;
                 }
             });
    addPages(m_rows, m_pages[int(RowKind::Command)], RowKind::Command, config.fixedPages,
             [](PageRow &row, const FixedRow &from, const auto &) { row.command = from.cmdStr; });
    addPages(m_rows, m_pages[int(RowKind::Value)], RowKind::Value, config.autoPages,
             [](PageRow &row, const AutoRow &from, const auto &) {
                 row.addrText = from.addrText;
                 row.addr = from.addr;
                 row.dataType = from.dataType;
                 row.byteOrder = from.byteOrder;
                 row.scalingText = from.constA + QLatin1Char('|') + from.constM;
                 // Read as the label's tooltip is read: blanks around the constants are no fault.
                 row.scaling = parseScalingTip(row.scalingText);
                 row.unit = from.unit;
             });
    for (int i = 0; i < m_rows.size(); ++i) {
        const PageRow &row = m_rows.at(i);
        // insert replaces an earlier entry, so of two value rows with the same decimal address the
        // later one gets the register.
        if (row.kind == RowKind::Value && row.addrText == QString::number(row.addr))
            m_valueRowOfRegister.insert(row.addr, i);
    }
}

const QVector<RowPage> &PageRows::pages(RowKind kind) const
{
    return m_pages[int(kind)];
}

QVector<int> PageRows::rowsOf(RowKind kind) const
{
    QVector<int> rows;
    for (const RowPage &page : m_pages[int(kind)])
        rows += page.rows;
    return rows;
}

std::optional<ModbusParamTarget> modbusParamTarget(const PageRow &row)
{
    // The range is checked before the cast to quint16, which would turn 65536 into register 0.
    if (!row.modbusDevice || !row.scaling || row.addr < 0 || row.addr > 0xFFFF)
        return std::nullopt;
    ModbusParamTarget target;
    target.device = *row.modbusDevice;
    target.reg = quint16(row.addr);
    target.type = row.dataType;
    target.order = row.byteOrder;
    target.scaling = *row.scaling;
    target.writeFunc = quint8(row.writeFunc);
    return target;
}

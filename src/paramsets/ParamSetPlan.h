#pragma once

#include "PageRows.h"
#include "ParamExchange.h"
#include "ParamSetFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What a whole-set action in the window decides before and after it talks to the device, apart
// from any widget: which rows a page write sends and why it refuses, and the summary a job ends with.

// One parameter row of the page to write: as the file would hold it (value: the box's text),
// the value read or written last (none before the first), and the row's limits and readOnly.
struct PageWriteRow
{
    ParamSetRow row;
    std::optional<QString> lastRead;
    PageRow limits;
};

struct PageWritePlan
{
    struct Change
    {
        qint32 addr = 0;
        QString name;       // describeRow's, for the preview and messages
        QString oldValue;   // the last read, or "（未读取）"
        QString newValue;
        int row = 0;        // the first row of the address, into the rows planned
    };
    // A changed row whose value lies outside its limits; while there is one, nothing is sent.
    struct Refused
    {
        QString name;
        QString value;
        QString why; // writeLimitFault's
        int row = 0;
    };
    // Non-empty: nothing is sent and the user reads why.
    QString refusal;
    QList<Refused> refused;
    QStringList skipped; // read-only rows whose text differs from the device's: never written
    // With a refused value: the row (into the rows planned) whose box should take the focus.
    int focusRow = -1;
    QList<Change> changes; // one per address, in row order
};

// A row counts as changed when its text differs from what was read last (or, never read, when it
// holds any text); rows of one address are one parameter, the first decides, and any read-only
// row makes it skipped. Refused, in this order: two rows of one address with different texts, rows
// whose texts give one register two values, no change at all, a value the command cannot carry. A changed value outside a row's limits is
// listed in refused (with the changes, for the preview) and the focus goes to its row.
PageWritePlan planPageWrite(const QList<PageWriteRow> &rows);

// A row of a set bound for a MODBUS device's registers.
struct RegisterRow
{
    ParamSetRow row;
    ModbusParamTarget target;
};

// Rows of different pages, or overlapping rows of one page, may share registers: the message
// naming the first two rows whose values give one register of a device two values; empty when
// there are none. A value no register can take is passed over here; it is refused on its own.
QString registerConflict(const QList<RegisterRow> &rows);

// "只读，不写入（2 行）：p/a (1)、p/b (2)": how skipped read-only rows are named.
QString skippedText(const QStringList &skipped);

// The message a finished job leaves, counted in rows as the user sees them: an address standing
// on two pages read is two rows read. taskRows: per task, the names of the rows it stood for.
QString jobSummary(bool writes, bool cancelled, const QVector<QStringList> &taskRows,
                   const QVector<ParamResult> &results);

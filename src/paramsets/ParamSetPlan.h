#pragma once

#include "ParamExchange.h"
#include "ParamSetFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What a whole-set action in the window decides before and after it talks to the device, apart
// from any widget: which rows a page write sends and why it refuses, and the summary a job ends with.

// One parameter row of the page to write: as the file would hold it (value: the box's text) and
// the value read or written last, none before the first.
struct PageWriteRow
{
    ParamSetRow row;
    std::optional<QString> lastRead;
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
    // Non-empty: nothing is sent and the user reads why.
    QString refusal;
    // With a refused value: the row (into the rows planned) whose box should take the focus.
    int focusRow = -1;
    QList<Change> changes; // one per address, in row order
};

// A row counts as changed when its text differs from what was read last (or, never read, when it
// holds any text); rows of one address are one parameter, the first decides. Refused, in this
// order: two rows of one address with different texts, no change at all, a value the command
// cannot carry.
PageWritePlan planPageWrite(const QList<PageWriteRow> &rows);

// The message a finished job leaves, counted in rows as the user sees them: an address standing
// on two pages read is two rows read. taskRows: per task, the names of the rows it stood for.
QString jobSummary(bool writes, bool cancelled, const QVector<QStringList> &taskRows,
                   const QVector<ParamResult> &results);

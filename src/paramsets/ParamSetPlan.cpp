/*
 * Plans a page write and words the outcome of a job, all without talking to the device.
 * planPageWrite() first looks for contradictions between rows, by address and then by register,
 * next collects the changed rows, and last checks the new values; a refusal ends it at once, so
 * each step builds on what the earlier ones ruled out. Values outside a row's limits are gathered
 * instead, so that the user sees them all together. jobSummary() turns task results back into
 * counts of rows.
 */
#include "ParamSetPlan.h"

#include "ParamCommands.h"
#include "ParamLimits.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>

// The texts keep the translation context of the window's parameter-set actions, where they show.

PageWritePlan planPageWrite(const QList<PageWriteRow> &rows)
{
    PageWritePlan plan;
    QList<ParamSetRow> fileRows;
    for (const PageWriteRow &r : rows)
        fileRows.append(r.row);
    // Looks at unchanged rows too. Once it passes, all rows of an address hold the same text,
    // which is why the loop over changes may judge an address by its first row.
    const QString conflict = valueConflict(fileRows);
    if (!conflict.isEmpty()) {
        plan.refusal = QCoreApplication::translate("ParamSetActions", "%1。未发送任何内容。").arg(conflict);
        return plan;
    }
    QList<RegisterRow> registerRows;
    for (const PageWriteRow &r : rows) {
        // A row with an empty text claims no register and so cannot conflict with another.
        if (const auto target = modbusParamTarget(r.limits); target && !r.row.value.isEmpty())
            registerRows.append({r.row, *target});
    }
    const QString shared = registerConflict(registerRows);
    if (!shared.isEmpty()) {
        plan.refusal = QCoreApplication::translate("ParamSetActions", "%1。未发送任何内容。").arg(shared);
        return plan;
    }
    QSet<qint32> seen;
    for (int i = 0; i < rows.size(); ++i) {
        const PageWriteRow &r = rows[i];
        if (seen.contains(r.row.addr))
            continue;
        // Marked before the comparison, so an address whose first row is unchanged stays
        // unchanged, whatever a later row read last.
        seen.insert(r.row.addr);
        const QString &text = r.row.value;
        // The comparison is by text: "5.0" against a last read "5" is a change. Clearing a box
        // that was read is a change too, and the empty value is then left to checkWriteValue().
        if (r.lastRead ? *r.lastRead == text : text.isEmpty())
            continue;
        // Looks through the rows of the whole page, since a later row of the address may be the
        // read-only one.
        const bool readOnly = std::any_of(rows.cbegin(), rows.cend(), [&](const PageWriteRow &o) {
            return o.row.addr == r.row.addr && o.limits.readOnly;
        });
        if (readOnly) {
            plan.skipped << describeRow(r.row);
            continue;
        }
        plan.changes.append({r.row.addr, describeRow(r.row),
                             r.lastRead.value_or(QCoreApplication::translate("ParamSetActions", "（未读取）")), text, i});
    }
    if (plan.changes.isEmpty()) {
        plan.refusal = QCoreApplication::translate("ParamSetActions", "本页没有改动的参数：每一行都与上次读取的值相同。");
        if (!plan.skipped.isEmpty())
            plan.refusal += QLatin1Char('\n') + skippedText(plan.skipped);
        return plan;
    }
    for (const PageWritePlan::Change &c : std::as_const(plan.changes)) {
        // One value the command cannot carry refuses the whole plan. The changes are cleared so
        // that none remains to be sent, while focusRow still leads to the box at fault.
        const WriteValueCheck check = checkWriteValue(c.newValue);
        if (check != WriteValueCheck::Ok) {
            plan.refusal = QCoreApplication::translate("ParamSetActions", "%1：%2。未发送任何内容。")
                               .arg(c.name, writeValueMessage(check));
            plan.focusRow = c.row;
            plan.changes.clear();
            return plan;
        }
    }
    for (const PageWritePlan::Change &c : std::as_const(plan.changes)) {
        // The value goes to every row of the address; each holds it to its own limits.
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].row.addr != c.addr)
                continue;
            const QString why = writeLimitFault(rows[i].limits, c.newValue);
            if (why.isEmpty())
                continue;
            plan.refused.append({describeRow(rows[i].row), c.newValue, why, i});
            // Only the first refused row takes the focus; later ones are just listed.
            if (plan.focusRow < 0)
                plan.focusRow = i;
        }
    }
    return plan;
}

QString registerConflict(const QList<RegisterRow> &rows)
{
    struct Given
    {
        quint16 value;
        const ParamSetRow *row;
    };
    // The row pointers lead into rows, so they hold for the whole call.
    QHash<quint32, Given> given; // by device << 16 | register
    for (const RegisterRow &r : rows) {
        const ModbusParamEncoding encoding = modbusParamRegisters(r.target, r.row.value, QLatin1Char('.'));
        // A value of two registers starting at 10 claims 10 and 11, and so meets another row that
        // starts at 11. An encoding without registers claims nothing.
        for (int k = 0; k < encoding.registers.size(); ++k) {
            const int reg = r.target.reg + k;
            // Device 2, register 10 gives 2 * 65536 + 10 = 131082. The mask keeps the register out
            // of the device's bits.
            const quint32 key = quint32(r.target.device) << 16 | quint32(reg & 0xFFFF);
            const auto seen = given.constFind(key);
            if (seen == given.constEnd()) {
                given.insert(key, {encoding.registers.at(k), &r.row});
            } else if (seen->value != encoding.registers.at(k)) {
                return QCoreApplication::translate("ParamSetActions",
                                                   "%1 与 %2 给设备 %3 的寄存器 %4 两个不同的值（%5 与 %6）")
                    .arg(describeRow(*seen->row), describeRow(r.row))
                    .arg(r.target.device)
                    .arg(reg)
                    .arg(seen->value)
                    .arg(encoding.registers.at(k));
            }
        }
    }
    return QString();
}

QString skippedText(const QStringList &skipped)
{
    return QCoreApplication::translate("ParamSetActions", "只读，不写入（%n 行）：", nullptr, int(skipped.size()))
           + skipped.join(QCoreApplication::translate("ParamSetActions", "、"));
}

QString jobSummary(bool writes, bool cancelled, const QVector<QStringList> &taskRows,
                   const QVector<ParamResult> &results)
{
    int good = 0, done = 0, total = 0;
    QStringList failures;
    for (const QStringList &rows : taskRows)
        total += int(rows.size());
    for (const ParamResult &r : results) {
        // value() returns an empty list for an index outside taskRows, so such a result counts no
        // rows.
        const QStringList rows = taskRows.value(r.index);
        done += int(rows.size());
        // Every outcome but these two counts as good; done counts good and failed rows alike.
        if (r.outcome != ParamOutcome::NoAnswer && r.outcome != ParamOutcome::Mismatch) {
            good += int(rows.size());
            continue;
        }
        for (const QString &name : rows)
            failures << QCoreApplication::translate("ParamSetActions", "%1：%2").arg(name, outcomeText(r.outcome));
    }
    QString text;
    // With tasks of two rows and one row, cancelling after the first result reads 2 / 3.
    if (cancelled)
        text = QCoreApplication::translate("ParamSetActions", "已取消：完成 %1 / %2 行。").arg(done).arg(total)
               + QLatin1Char('\n');
    text += writes ? QCoreApplication::translate("ParamSetActions", "%n 行已写入", nullptr, good)
                   : QCoreApplication::translate("ParamSetActions", "%n 行已读取", nullptr, good);
    if (failures.isEmpty())
        text += QCoreApplication::translate("ParamSetActions", "。");
    else
        text += QCoreApplication::translate("ParamSetActions", "，%1 行失败：\n").arg(failures.size())
                + failures.join(QLatin1Char('\n'));
    return text;
}

/*
 * Checks parameter jobs by keeping, for each parameter, the list of values the device may hold,
 * and comparing each value a job reports with that list. The constructor fills the lists,
 * jobStarted and newLife widen them, and jobFinished narrows each one heard from to a single
 * value. A job has to run as jobStarted, then rowFinished for its results, then jobFinished;
 * checkSaved reads what that job heard, so it belongs before the next jobStarted. Chunks feed a
 * second list of values carried by "$" lines, which rowFinished consults only when the first list
 * does not match.
 */
#include "ParamSetWatch.h"

#include "ModbusParam.h"
#include "ParamCommands.h"
#include "ParamLimits.h"
#include "ParamRegisters.h"
#include "ParamResponder.h"
#include "ValueFormat.h"

#include <cmath>

namespace {

// Only the given decimal point is turned into a dot, so with a comma both "1,5" and "1.5" reach
// the parser as "1.5".
std::optional<double> number(const QString &text, QChar decimalPoint)
{
    QString plain = text.trimmed();
    plain.replace(decimalPoint, QLatin1Char('.'));
    return parseDecimalNumber(plain);
}

// Twelve significant digits drop the binary remainder of a step: 0.1 + 0.2 is typed as 0.3.
QString numberText(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

ParamSetWatch::ParamSetWatch(const DeviceConfig &config, const PageRows &rows, QChar decimalPoint)
    : m_decimalPoint(decimalPoint)
{
    const ParamRegisters registers(config);
    for (int r : rows.rowsOf(RowKind::Param)) {
        const PageRow &row = rows.at(r);
        const Key key = keyOf(row);
        // This comes before the duplicate test, so a page whose parameters were all met on earlier
        // pages still gets its device.
        if (row.modbusDevice)
            m_deviceOfPage.insert(row.pageCaption, *row.modbusDevice);
        if (m_held.contains(key))
            continue;
        QString initial;
        if (!row.modbusDevice) {
            initial = QString::fromLatin1(ParamResponder::initialValue(row.addr));
        } else if (const auto shown = registers.shown(*row.modbusDevice, row.addr)) {
            // Seventeen significant digits carry a double through text and back without loss.
            initial = QString::number(*shown, 'g', 17);
        }
        m_held.insert(key, {{initial}, initial});
    }
}

ParamSetWatch::Key ParamSetWatch::keyOf(const PageRow &row)
{
    return {row.modbusDevice ? int(*row.modbusDevice) : -1, row.addr};
}

// With values "5" and initial "0", an idle watch is left with "0" alone, while one with a job
// running accepts both "5" and "0".
void ParamSetWatch::newLife()
{
    for (Held &held : m_held) {
        // A reply of the ended life may still be on its way to a running job.
        if (m_jobRunning)
            held.values.append(held.initial);
        else
            held.values = {held.initial};
    }
    if (m_jobRunning)
        m_lifeChanged = true;
}

void ParamSetWatch::chunkReceived(const QByteArray &chunk)
{
    // Lines may run across chunks, and a job, which drops what came before its row, may see any
    // tail of a line: each "$" of it may start the reply the job reads.
    m_pending += chunk;
    qsizetype from = 0;
    for (qsizetype end = m_pending.indexOf("\r\n"); end >= 0; from = end + 2, end = m_pending.indexOf("\r\n", from)) {
        const QString text = chunkReplyText(m_pending.mid(from, end + 2 - from));
        // For "$1$5=7" both "$1$5=7" and "$5=7" are tried, as a job may begin reading at either
        // "$".
        for (qsizetype dollar = text.indexOf(QLatin1Char('$')); dollar >= 0;
             dollar = text.indexOf(QLatin1Char('$'), dollar + 1)) {
            if (isGarbledReply(text.mid(dollar)))
                continue;
            const ParamReply reply = paramReplyOfLine(text.mid(dollar));
            if (reply.address && m_held.contains({-1, *reply.address}))
                m_carried[*reply.address].insert(reply.value);
        }
    }
    // from is just past the last CR LF, or 0 when there was none, so an unfinished line, even one
    // cut between CR and LF, waits for the next chunk.
    m_pending.remove(0, from);
    if (m_pending.size() > kMaxPending)
        m_pending.remove(0, m_pending.size() - kMaxPending);
}

// Values to be written are added up front, because a write may land before its result is reported.
// They join the old ones instead of replacing them: a parameter at "5" with a write of "7" may
// then read back as either.
void ParamSetWatch::jobStarted(const QVector<ParamTask> &tasks)
{
    m_tasks = tasks;
    m_heard.clear();
    m_lifeChanged = false;
    m_jobRunning = true;
    for (const ParamTask &task : tasks) {
        if (task.kind == ParamTask::Read)
            continue;
        const Key key{task.modbus ? int(task.modbus->device) : -1, task.addr};
        if (m_held.contains(key))
            m_held[key].values.append(task.value);
    }
}

// Results are tied to their task by index, so the list must be the one given to jobStarted. A row
// without an answer or a value proves nothing and is not counted as checked.
QString ParamSetWatch::rowFinished(const ParamResult &result)
{
    if (result.index < 0 || result.index >= m_tasks.size())
        return QStringLiteral("a result for task %1 of a job of %2").arg(result.index).arg(m_tasks.size());
    const ParamTask &task = m_tasks[result.index];
    const Key key{task.modbus ? int(task.modbus->device) : -1, task.addr};
    if (result.addr != task.addr)
        return QStringLiteral("%1: the result names address %2").arg(describe(key)).arg(result.addr);
    if (result.outcome == ParamOutcome::NoAnswer || result.value.isEmpty())
        return QString();
    ++m_checked;
    // value() gives an empty entry for an unknown key, where operator[] would add one to m_held.
    const Held held = m_held.value(key);
    for (const QString &expected : held.values)
        if (matches(key, result.value, expected)) {
            // What the device sent is kept, not the expected text it matched; a later result for
            // the same key replaces it.
            m_heard.insert(key, result.value);
            return QString();
        }
    if (key.first < 0 && m_carried.value(key.second).contains(result.value)) {
        ++m_strayTaken;
        m_heard.insert(key, result.value);
        return QString();
    }
    return QStringLiteral("%1: the job reported \"%2\", the device held %3")
        .arg(describe(key), result.value, held.values.join(QStringLiteral(" or ")));
}

// Parameters the job did not hear from keep all their candidates, so a write that got no answer
// stays open as "5" or "7". m_heard is left filled for checkSaved.
void ParamSetWatch::jobFinished()
{
    // Across a new life a reply may be the ended one's: what the device holds stays open until a
    // job runs within one life.
    if (!m_lifeChanged)
        for (auto it = m_heard.cbegin(); it != m_heard.cend(); ++it)
            m_held[it.key()].values = {it.value()};
    m_jobRunning = false;
    m_tasks.clear();
}

QString ParamSetWatch::checkSaved(const QList<ParamSetRow> &rows) const
{
    for (const ParamSetRow &row : rows) {
        // Only pages with a MODBUS device are in the map, so any other page falls back to -1, the
        // "$" parameters.
        const Key key{m_deviceOfPage.value(row.page, -1), row.addr};
        const auto heard = m_heard.constFind(key);
        if (heard != m_heard.cend() && !matches(key, row.value, *heard))
            return QStringLiteral("%1: the saved set holds \"%2\", the device sent \"%3\"")
                .arg(describe(key), row.value, *heard);
    }
    return QString();
}

std::optional<QString> ParamSetWatch::nextValue(const PageRow &row, const QString &current) const
{
    if (row.readOnly)
        return std::nullopt;
    if (!row.options.isEmpty()) {
        // The last option wraps round to the first: of three, index 2 gives (2 + 1) % 3 = 0.
        const int at = optionIndex(row, current);
        return row.options.at((at + 1) % int(row.options.size())).value;
    }
    // A box the noise's stray "$" lines filled with letters starts from what the device holds.
    auto now = number(current, m_decimalPoint);
    if (!now)
        now = number(m_held.value(keyOf(row)).values.value(0), m_decimalPoint);
    if (!now)
        return std::nullopt;
    const auto target = modbusParamTarget(row);
    if (row.modbusDevice && !target)
        return std::nullopt;
    // One step is one raw count of the register, so a scaling of 0.1 moves 20 to 20.1. The sign is
    // dropped to keep the upward try first.
    const double step = target ? std::fabs(target->scaling.m) : 1.0;
    // The second candidate serves a value at its upper limit: at 100 with a step of 1, 101 is
    // refused and 99 is taken.
    for (const double candidate : {*now + step, *now - step}) {
        const QString text = numberText(candidate);
        if (!writeLimitFault(row, candidate).isEmpty())
            continue;
        if (target && !modbusParamRegisters(*target, text, m_decimalPoint).ok())
            continue;
        // A "$" parameter gets whole numbers only, so a current 2.5, stepping to 3.5 or 1.5,
        // yields no value.
        if (!target && std::floor(candidate) != candidate)
            continue;
        return text;
    }
    return std::nullopt;
}

// "$" values must be equal as text. Register values may differ by a millionth of the expected
// number, but by no less than 0.000001: 2000 allows 0.002 and 0.5 allows 0.000001. Text that is no
// number on either side never matches here.
bool ParamSetWatch::matches(const Key &key, const QString &value, const QString &expected) const
{
    if (key.first < 0)
        return value == expected;
    // A register row's text is its scaled number, shown as the value labels show numbers.
    const auto got = number(value, m_decimalPoint);
    const auto want = number(expected, m_decimalPoint);
    return got && want && std::fabs(*got - *want) <= 1e-6 * qMax(1.0, std::fabs(*want));
}

QString ParamSetWatch::describe(const Key &key) const
{
    return key.first < 0 ? QStringLiteral("$%1").arg(key.second)
                         : QStringLiteral("device %1 register %2").arg(key.first).arg(key.second);
}

#include "ParamsRun.h"

#include "ConfigReader.h"
#include "Csv.h"
#include "ParamCommands.h"
#include "ParamJobRunner.h"
#include "PageRows.h"
#include "ParamLimits.h"
#include "ParamSetFile.h"
#include "ParamSetPlan.h"
#include "SerialComm.h"
#include "SerialLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QLoggingCategory>
#include <QSerialPort>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

void err(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
}

// The one line an exit status 2 comes with.
int fail(const QString &message)
{
    err(QStringLiteral("serialdesk-params: ") + message + QLatin1Char('\n'));
    return 2;
}

class Session
{
    Q_DECLARE_TR_FUNCTIONS(ParamsTool)

public:
    explicit Session(const ParamsOptions &o) : m_o(o), m_progress(isatty(STDERR_FILENO) == 1) {}

    int run();

private:
    bool openPort(QString *error);
    // Runs the tasks to the end; false when the port failed on the way (message on stderr).
    // results holds the rows finished either way.
    // names: "温度上限 (20)" for each task, for the log and messages.
    bool runTasks(const QVector<ParamTask> &tasks, const QStringList &names, QVector<ParamResult> *results);
    // "a (1), b (2)": the tasks without a result, or (needValue) without a value read.
    static QString rowsLeft(const QStringList &names, const QVector<ParamResult> &results, bool needValue);
    // The task for a row: $GETP/$SETP, or function 3 and the row's write function on a MODBUS page.
    ParamTask taskFor(const PageRow &row, ParamTask::Kind kind, const QString &value) const;
    QString keyOf(const QString &page, qint32 addr) const { return paramSetRowKey(page, addr, m_modbusPages); }
    int read();
    int writeOrDiff(const ParamSetFile &file);
    // Whether the parameter a file row names is read-only (any of its rows).
    bool isReadOnly(const ParamSetRow &row) const;
    // "page/caption (addr)：why" for each row of the file a write would take outside its limits.
    QStringList limitFaults(const ParamSetFile &file) const;
    void verbose(const QString &line) const
    {
        if (m_o.verbose)
            err(line + QLatin1Char('\n'));
    }

    const ParamsOptions &m_o;
    const bool m_progress;
    QString m_appName;
    QList<PageRow> m_rows; // the parameter rows asked for, as the window lists them
    QHash<QString, int> m_rowOfKey; // into m_rows: the first row of each parameter
    QSet<QString> m_modbusPages;    // their rows are registers, one parameter only on their page
    QVector<ParamTask> m_fileTasks; // write, diff: one per file row, in file order
    QSerialPort m_port;
};

ParamTask Session::taskFor(const PageRow &row, ParamTask::Kind kind, const QString &value) const
{
    ParamTask task(row.addr, kind, value);
    task.modbus = modbusParamTarget(row);
    return task;
}

int Session::run()
{
    const ConfigReadResult config = readConfigFile(m_o.configPath);
    if (config.fault) {
        QString place = m_o.configPath;
        if (config.fault->line > 0)
            place += QStringLiteral(":%1:%2").arg(config.fault->line).arg(config.fault->column);
        return fail(place + QStringLiteral(": ") + config.fault->message);
    }
    m_appName = config.config.appName.value_or(QString());
    const PageRows rows(config.config);
    for (const RowPage &page : rows.pages(RowKind::Param)) {
        if (!page.rows.isEmpty() && rows.at(page.rows.first()).modbusDevice)
            m_modbusPages.insert(page.caption);
    }
    bool pageFound = m_o.page.isEmpty();
    for (const RowPage &page : rows.pages(RowKind::Param)) {
        if (!m_o.page.isEmpty() && page.caption != m_o.page)
            continue;
        pageFound = true;
        for (int i : page.rows) {
            const PageRow &row = rows.at(i);
            m_rows.append(row);
        }
    }
    // The first row of each parameter names it.
    for (int k = int(m_rows.size()) - 1; k >= 0; --k)
        m_rowOfKey.insert(keyOf(m_rows.at(k).pageCaption, m_rows.at(k).addr), k);
    if (!pageFound)
        return fail(tr("配置中没有参数页“%1”").arg(m_o.page));

    ParamSetFile file;
    if (m_o.command != ParamsOptions::Read) {
        auto parsed = readParamSetFile(m_o.file, m_modbusPages);
        if (const auto *error = std::get_if<QString>(&parsed))
            return fail(m_o.file + QStringLiteral(": ") + *error);
        file = std::get<ParamSetFile>(std::move(parsed));
        for (const ParamSetRow &row : std::as_const(file.rows)) {
            const auto found = m_rowOfKey.constFind(keyOf(row.page, row.addr));
            if (found == m_rowOfKey.constEnd())
                return fail(m_o.file + QStringLiteral(": ")
                            + tr("%1：配置中没有这个地址").arg(describeRow(row)));
            m_fileTasks.append(taskFor(m_rows.at(*found), ParamTask::Read, row.value));
            if (m_o.command != ParamsOptions::Write)
                continue;
            if (const auto &target = m_fileTasks.last().modbus) {
                const ModbusParamEncoding encoding = modbusParamRegisters(*target, row.value, QLatin1Char('.'));
                if (!encoding.ok())
                    return fail(m_o.file + QStringLiteral(": ") + tr("%1：%2").arg(describeRow(row), encoding.refusal));
            } else if (const WriteValueCheck check = checkWriteValue(row.value); check != WriteValueCheck::Ok) {
                return fail(m_o.file + QStringLiteral(": ")
                            + tr("%1：%2").arg(describeRow(row), writeValueMessage(check)));
            }
        }
    }

    if (m_o.command == ParamsOptions::Write) {
        // Pages that share registers: one value of the set would undo another's.
        QList<RegisterRow> registerRows;
        for (int k = 0; k < file.rows.size(); ++k) {
            if (const auto &target = m_fileTasks.at(k).modbus)
                registerRows.append({file.rows.at(k), *target});
        }
        const QString shared = registerConflict(registerRows);
        if (!shared.isEmpty())
            return fail(m_o.file + QStringLiteral(": ") + shared + tr("。未发送任何内容"));
        const QStringList faults = limitFaults(file);
        if (!faults.isEmpty())
            return fail(m_o.file + QStringLiteral(": ") + faults.join(tr("；")) + tr("。未发送任何内容"));
    }

    QString error;
    if (!openPort(&error))
        return fail(tr("无法打开端口 %1：%2").arg(m_o.port, error));
    return m_o.command == ParamsOptions::Read ? read() : writeOrDiff(file);
}

bool Session::isReadOnly(const ParamSetRow &row) const
{
    const QString key = keyOf(row.page, row.addr);
    return std::any_of(m_rows.cbegin(), m_rows.cend(),
                       [&](const PageRow &r) { return r.readOnly && keyOf(r.pageCaption, r.addr) == key; });
}

QStringList Session::limitFaults(const ParamSetFile &file) const
{
    QStringList faults;
    for (const ParamSetRow &row : file.rows) {
        if (isReadOnly(row))
            continue;
        // Every row of the parameter takes the value: the device holds one.
        const QString key = keyOf(row.page, row.addr);
        for (const PageRow &r : m_rows) {
            const QString why = keyOf(r.pageCaption, r.addr) == key ? writeLimitFault(r, row.value) : QString();
            if (!why.isEmpty()) {
                faults << tr("%1：%2").arg(describeRow(row), why);
                break;
            }
        }
    }
    return faults;
}

bool Session::openPort(QString *error)
{
    return openSerialLine(m_port, SerialComm::resolvePortName(m_o.port), m_o.baud, error);
}

bool Session::runTasks(const QVector<ParamTask> &tasks, const QStringList &names, QVector<ParamResult> *results)
{
    ParamExchange::Timing timing;
    timing.timeoutMs = m_o.timeoutMs;
    timing.retries = m_o.retries;
    ParamJobRunner job(tasks, timing, [this](const QByteArray &bytes) { m_port.write(bytes); });
    QEventLoop loop;
    QString portError;
    QObject::connect(&m_port, &QSerialPort::readyRead, &job, [&] { job.feed(m_port.readAll()); });
    QObject::connect(&m_port, &QSerialPort::errorOccurred, &loop, [&](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError)
            return;
        portError = m_port.errorString();
        loop.quit();
    });
    QObject::connect(&job, &ParamJobRunner::rowFinished, &job, [&](const ParamResult &r) {
        verbose(QStringLiteral("%1: %2 %3").arg(names.value(r.index), outcomeText(r.outcome), r.value));
        // A device's exception or a refused value is told whatever the verbosity.
        if (!r.error.isEmpty())
            err(QStringLiteral("%1: %2\n").arg(names.value(r.index), r.error));
    });
    QObject::connect(&job, &ParamJobRunner::progress, &job, [&](int done, int total) {
        if (m_progress)
            err(QStringLiteral("\r%1/%2").arg(done).arg(total));
    });
    QObject::connect(&job, &ParamJobRunner::finished, &loop, &QEventLoop::quit);
    job.start();
    if (job.isRunning())
        loop.exec();
    if (m_progress && !tasks.isEmpty())
        err(QStringLiteral("\n"));
    *results = job.results();
    if (!portError.isEmpty()) {
        fail(tr("端口 %1 出错：%2").arg(m_o.port, portError));
        return false;
    }
    return true;
}

QString Session::rowsLeft(const QStringList &names, const QVector<ParamResult> &results, bool needValue)
{
    QStringList left;
    for (int k = 0; k < names.size(); ++k) {
        const bool done = std::any_of(results.cbegin(), results.cend(), [&](const ParamResult &r) {
            return r.index == k && (!needValue || r.outcome == ParamOutcome::Read);
        });
        if (!done)
            left << names.at(k);
    }
    return left.join(QStringLiteral(", "));
}

int Session::read()
{
    // One task per parameter: rows sharing one are read once.
    QVector<ParamTask> tasks;
    QStringList names;
    QHash<QString, int> taskOfKey;
    for (const PageRow &row : std::as_const(m_rows)) {
        const QString key = keyOf(row.pageCaption, row.addr);
        if (taskOfKey.contains(key))
            continue;
        taskOfKey.insert(key, int(tasks.size()));
        tasks.append(taskFor(row, ParamTask::Read, QString()));
        names << QStringLiteral("%1 (%2)").arg(row.caption).arg(row.addr);
    }
    const QDateTime time = QDateTime::currentDateTime();
    QVector<ParamResult> results;
    // A port lost on the way still leaves the rows read before it to keep.
    const bool portKept = runTasks(tasks, names, &results);
    QHash<int, QString> values; // by task
    bool allRead = true;
    for (const ParamResult &r : std::as_const(results)) {
        if (r.outcome == ParamOutcome::Read)
            values.insert(r.index, r.value);
        else
            allRead = false;
    }
    // A row without an answer is left out: the file holds only what the device said.
    QList<ParamSetRow> rows;
    for (const PageRow &row : std::as_const(m_rows)) {
        const int task = taskOfKey.value(keyOf(row.pageCaption, row.addr));
        if (values.contains(task))
            rows.append({row.pageCaption, row.caption, row.addr, values.value(task), 0});
    }
    const QByteArray data = writeParamSet({m_appName, m_o.port, time}, rows);
    if (m_o.file.isEmpty()) {
        std::fwrite(data.constData(), 1, size_t(data.size()), stdout); // checked at the end
    } else if (!portKept && rows.isEmpty()) {
        // Nothing read: an earlier set in that file stays.
    } else {
        QString error;
        if (!saveParamSet(m_o.file, data, &error))
            return fail(tr("无法写入 %1：%2").arg(m_o.file, error));
    }
    if (!portKept) {
        fail(tr("未读取的参数：%1").arg(rowsLeft(names, results, true)));
        return 2;
    }
    return allRead ? 0 : 1;
}

int Session::writeOrDiff(const ParamSetFile &file)
{
    const bool writing = m_o.command == ParamsOptions::Write && !m_o.dryRun;
    QVector<ParamTask> tasks;
    QStringList names;
    QVector<int> rowOfTask; // into file.rows
    for (int k = 0; k < file.rows.size(); ++k) {
        const ParamSetRow &row = file.rows.at(k);
        // A read-only parameter is never written: a set read from the device holds it as well.
        if (m_o.command == ParamsOptions::Write && isReadOnly(row)) {
            out(csv::row({row.caption, QString::number(row.addr), tr("只读，已跳过"), row.value}) + '\n');
            continue;
        }
        ParamTask task = m_fileTasks.at(k);
        task.kind = writing ? ParamTask::Verify : ParamTask::Read;
        tasks.append(task);
        names << QStringLiteral("%1 (%2)").arg(row.caption).arg(row.addr);
        rowOfTask.append(k);
    }
    QVector<ParamResult> results;
    const bool portKept = runTasks(tasks, names, &results); // what was done before a loss is still told
    bool clean = true;
    for (const ParamResult &r : std::as_const(results)) {
        const ParamSetRow &row = file.rows.at(rowOfTask.at(r.index));
        const bool answered = r.outcome != ParamOutcome::NoAnswer;
        const QString device = answered ? r.value : outcomeText(r.outcome);
        if (writing) {
            if (r.outcome != ParamOutcome::Unchanged)
                out(csv::row({row.caption, QString::number(row.addr), outcomeText(r.outcome), device}) + '\n');
            if (r.outcome != ParamOutcome::Written && r.outcome != ParamOutcome::Unchanged)
                clean = false;
        } else if (!answered || !deviceHolds(tasks.at(r.index), r.value, r.registers)) {
            out(csv::row({row.caption, QString::number(row.addr), device, row.value}) + '\n');
            // A dry run fails only on rows it could not read; a diff on every difference.
            if (m_o.command == ParamsOptions::Diff || !answered)
                clean = false;
        }
    }
    if (!portKept) {
        if (results.size() < tasks.size())
            fail(tr("未完成的参数：%1").arg(rowsLeft(names, results, false)));
        return 2;
    }
    return clean ? 0 : 1;
}

} // namespace

int runParams(const ParamsOptions &options)
{
    if (options.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("serialdesk.command=true"));
    Session session(options);
    const int status = session.run();
    // A set or a report that did not get out (a full disk, a closed pipe) is no success.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail(QCoreApplication::translate("ParamsTool", "无法写入标准输出：%1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
    return status;
}

#include "ParamsRun.h"

#include "ConfigReader.h"
#include "Csv.h"
#include "ParamCommands.h"
#include "ParamJobRunner.h"
#include "PageRows.h"
#include "ParamLimits.h"
#include "ParamSetFile.h"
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
    bool runTasks(const QVector<ParamTask> &tasks, QVector<ParamResult> *results);
    // "a (1), b (2)": the tasks without a result, or (needValue) without a value read.
    QString rowsLeft(const QVector<ParamTask> &tasks, const QVector<ParamResult> &results, bool needValue) const;
    int read();
    int writeOrDiff(const ParamSetFile &file);
    bool isReadOnly(qint32 addr) const;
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
    QHash<qint32, QString> m_captionOf; // first caption of each address
    QSerialPort m_port;
};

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
    bool pageFound = m_o.page.isEmpty();
    for (const RowPage &page : rows.pages(RowKind::Param)) {
        if (!m_o.page.isEmpty() && page.caption != m_o.page)
            continue;
        pageFound = true;
        for (int i : page.rows) {
            const PageRow &row = rows.at(i);
            m_rows.append(row);
            if (!m_captionOf.contains(row.addr))
                m_captionOf.insert(row.addr, row.caption);
        }
    }
    if (!pageFound)
        return fail(tr("配置中没有参数页“%1”").arg(m_o.page));

    ParamSetFile file;
    if (m_o.command != ParamsOptions::Read) {
        auto parsed = readParamSetFile(m_o.file);
        if (const auto *error = std::get_if<QString>(&parsed))
            return fail(m_o.file + QStringLiteral(": ") + *error);
        file = std::get<ParamSetFile>(std::move(parsed));
        for (const ParamSetRow &row : std::as_const(file.rows)) {
            if (!m_captionOf.contains(row.addr))
                return fail(m_o.file + QStringLiteral(": ")
                            + tr("%1：配置中没有这个地址").arg(describeRow(row)));
            if (m_o.command == ParamsOptions::Write) {
                const WriteValueCheck check = checkWriteValue(row.value);
                if (check != WriteValueCheck::Ok)
                    return fail(m_o.file + QStringLiteral(": ")
                                + tr("%1：%2").arg(describeRow(row), writeValueMessage(check)));
            }
        }
    }

    if (m_o.command == ParamsOptions::Write) {
        const QStringList faults = limitFaults(file);
        if (!faults.isEmpty())
            return fail(m_o.file + QStringLiteral(": ") + faults.join(tr("；")) + tr("。未发送任何内容"));
    }

    QString error;
    if (!openPort(&error))
        return fail(tr("无法打开端口 %1：%2").arg(m_o.port, error));
    return m_o.command == ParamsOptions::Read ? read() : writeOrDiff(file);
}

bool Session::isReadOnly(qint32 addr) const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const PageRow &r) { return r.addr == addr && r.readOnly; });
}

QStringList Session::limitFaults(const ParamSetFile &file) const
{
    QStringList faults;
    for (const ParamSetRow &row : file.rows) {
        if (isReadOnly(row.addr))
            continue;
        // Every row of the address takes the value: the device holds one parameter.
        for (const PageRow &r : m_rows) {
            const QString why = r.addr == row.addr ? writeLimitFault(r, row.value) : QString();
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

bool Session::runTasks(const QVector<ParamTask> &tasks, QVector<ParamResult> *results)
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
        verbose(QStringLiteral("%1 (%2): %3 %4").arg(m_captionOf.value(r.addr)).arg(r.addr)
                    .arg(outcomeText(r.outcome), r.value));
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

QString Session::rowsLeft(const QVector<ParamTask> &tasks, const QVector<ParamResult> &results, bool needValue) const
{
    QStringList names;
    for (const ParamTask &task : tasks) {
        const bool done = std::any_of(results.cbegin(), results.cend(), [&](const ParamResult &r) {
            return r.addr == task.addr && (!needValue || r.outcome == ParamOutcome::Read);
        });
        if (!done)
            names << QStringLiteral("%1 (%2)").arg(m_captionOf.value(task.addr)).arg(task.addr);
    }
    return names.join(QStringLiteral(", "));
}

int Session::read()
{
    QVector<ParamTask> tasks;
    for (const PageRow &row : std::as_const(m_rows)) {
        if (std::none_of(tasks.cbegin(), tasks.cend(), [&](const ParamTask &t) { return t.addr == row.addr; }))
            tasks.append({row.addr, ParamTask::Read, QString()});
    }
    const QDateTime time = QDateTime::currentDateTime();
    QVector<ParamResult> results;
    // A port lost on the way still leaves the rows read before it to keep.
    const bool portKept = runTasks(tasks, &results);
    QHash<qint32, QString> values;
    bool allRead = true;
    for (const ParamResult &r : std::as_const(results)) {
        if (r.outcome == ParamOutcome::Read)
            values.insert(r.addr, r.value);
        else
            allRead = false;
    }
    // A row without an answer is left out: the file holds only what the device said.
    QList<ParamSetRow> rows;
    for (const PageRow &row : std::as_const(m_rows)) {
        if (values.contains(row.addr))
            rows.append({row.pageCaption, row.caption, row.addr, values.value(row.addr), 0});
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
        fail(tr("未读取的参数：%1").arg(rowsLeft(tasks, results, true)));
        return 2;
    }
    return allRead ? 0 : 1;
}

int Session::writeOrDiff(const ParamSetFile &file)
{
    const bool writing = m_o.command == ParamsOptions::Write && !m_o.dryRun;
    QVector<ParamTask> tasks;
    QVector<int> rowOfTask; // into file.rows
    for (int i = 0; i < file.rows.size(); ++i) {
        const ParamSetRow &row = file.rows.at(i);
        // A read-only parameter is never written: a set read from the device holds it as well.
        if (m_o.command == ParamsOptions::Write && isReadOnly(row.addr)) {
            out(csv::row({row.caption, QString::number(row.addr), tr("只读，已跳过"), row.value}) + '\n');
            continue;
        }
        tasks.append({row.addr, writing ? ParamTask::Verify : ParamTask::Read, row.value});
        rowOfTask.append(i);
    }
    QVector<ParamResult> results;
    const bool portKept = runTasks(tasks, &results); // what was done before a loss is still told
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
        } else if (!answered || r.value != row.value) {
            out(csv::row({row.caption, QString::number(row.addr), device, row.value}) + '\n');
            // A dry run fails only on rows it could not read; a diff on every difference.
            if (m_o.command == ParamsOptions::Diff || !answered)
                clean = false;
        }
    }
    if (!portKept) {
        if (results.size() < tasks.size())
            fail(tr("未完成的参数：%1").arg(rowsLeft(tasks, results, false)));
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

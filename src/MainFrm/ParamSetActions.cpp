/*
 * Reads, writes, saves and loads whole sets of parameter rows from a context menu on the page tabs
 * and pages. A read or a confirmed write becomes a list of tasks for one ParamJobRunner; received
 * bytes reach it through takeChunk, finished tasks come back to onRowFinished, and onJobFinished
 * sums up. m_taskRows runs parallel to the tasks and holds indexes into m_rows, so it must be
 * filled before runJob and stay untouched until the job ends. lastRead holds a row's last known
 * device value, from which a page write is planned; loading a file changes boxes and marks but not
 * lastRead.
 */
#include "ParamSetActions.h"

#include "Dialogs.h"
#include "FlowTabWidget.h"
#include "ParamBox.h"
#include "ParamCommands.h"
#include "ParamJobRunner.h"
#include "ParamLimits.h"
#include "ParamSetFile.h"
#include "ParamSetPlan.h"
#include "SerialComm.h"
#include "SerialWorker.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Backgrounds for a row's box: a failed read or write, and a value loaded from a file but not yet
// written.
const QColor kFailedColour(255, 205, 205);
const QColor kLoadedColour(255, 242, 170);
ParamExchange::Timing jobTiming()
{
    // A reply reaches the job only when its chunk ends, a quiet period after its last byte: a
    // device that answers a write at once must still be heard before the read-back goes out.
    ParamExchange::Timing timing;
    timing.writeSettleMs += SerialWorker::kQuietMs;
    // A reply held back past the timeout (a noisy line, a busy device) is asked for once more,
    // as serialdesk-params --retries 1 does.
    timing.retries = 1;
    return timing;
}

// Rows that were asked more than once before they had their value, or gave up.
int rowsAskedAgain(const QVector<QList<int>> &taskRows, const QVector<ParamResult> &results)
{
    int rows = 0;
    // r.index is the task's place in the job. A task shown in two rows and asked twice adds 2,
    // since rows are counted, not tasks.
    for (const ParamResult &r : results)
        if (r.attempts > 1)
            rows += int(taskRows.value(r.index).size());
    return rows;
}

} // namespace

// The pages and the row widgets in the context must be built already: collectRows connects to the
// boxes, and the loop below to the tabs and pages.
ParamSetActions::ParamSetActions(const Context &context, QObject *parent)
    : QObject(parent), m_context(context)
{
    collectRows();
    for (int i = 0; i < m_context.pages->count(); ++i) {
        auto *scroll = qobject_cast<QScrollArea *>(m_context.pages->page(i));
        QList<QWidget *> targets = {m_context.pages->tabButton(i)};
        // The scroll area itself takes what its viewport is sent: the blank below the rows.
        if (scroll)
            targets << scroll << scroll->widget();
        for (QWidget *target : targets) {
            if (!target)
                continue;
            target->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(target, &QWidget::customContextMenuRequested, this,
                    [this, i, target](const QPoint &pos) { showMenu(i, target->mapToGlobal(pos)); });
        }
    }
}

ParamSetActions::~ParamSetActions() = default;

void ParamSetActions::collectRows()
{
    const QVector<int> paramRows = m_context.rows.rowsOf(RowKind::Param);
    for (int r : paramRows)
        if (m_context.rows.at(r).modbusDevice)
            m_modbusPages.insert(m_context.rows.at(r).pageCaption);
    // A second pass, since keyOf needs the complete m_modbusPages: a row handled before its page
    // was entered there could get the wrong key.
    for (int r : paramRows) {
        const int k = int(m_rows.size());
        ParamBox *box = m_context.widgets.value(r).box;
        m_rows.append({r, box, std::nullopt, Mark::None});
        // Several rows can show one parameter; this list is how a result or a loaded value reaches
        // all of them.
        m_rowsOfParam[keyOf(m_rows.last())].append(k);
        connect(box, &ParamBox::valueChanged, this, [this, k](bool byUser) {
            // A reply put there by the row's own 读取 is a good read too; typing is not.
            if (m_settingText || byUser)
                return;
            m_rows[k].lastRead = m_rows[k].box->value();
            mark(k, Mark::None);
        });
    }
}

ParamSetActions::ParamKey ParamSetActions::keyOf(const Row &row) const
{
    return paramSetRowKey(data(row).pageCaption, data(row).addr, m_modbusPages);
}

void ParamSetActions::showMenu(int page, const QPoint &globalPos)
{
    auto *menu = new QMenu(m_context.window);
    menu->setObjectName(QStringLiteral("paramSetMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool idle = !isBusy();
    menu->addAction(tr("读取本页全部"), this, [this, page] { readPages(page); })->setEnabled(idle);
    menu->addAction(tr("读取全部页"), this, [this] { readPages(-1); })->setEnabled(idle);
    menu->addAction(tr("写入本页全部…"), this, [this, page] { writePage(page); })->setEnabled(idle);
    menu->addSeparator();
    // Saving sends nothing to the device and changes no box, so it stays enabled during a job.
    menu->addAction(tr("保存参数…"), this, &ParamSetActions::saveSet);
    menu->addAction(tr("载入参数…"), this, &ParamSetActions::loadSet)->setEnabled(idle);
    menu->popup(globalPos);
}

QList<int> ParamSetActions::rowsOf(qint32 addr, int page) const
{
    QList<int> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        if (data(m_rows[i]).addr == addr && (page < 0 || data(m_rows[i]).page == page))
            rows.append(i);
    return rows;
}

ParamSetRow ParamSetActions::fileRow(const Row &row) const
{
    return {data(row).pageCaption, data(row).caption, data(row).addr, row.box->value(), 0};
}

QString ParamSetActions::rowName(const Row &row) const
{
    return describeRow(fileRow(row));
}

void ParamSetActions::message(const QString &text)
{
    Dialogs::showMessage(m_context.window, text);
}

// Tells the user when the port is closed, so callers test isBusy() first and then this: during a
// job they return silently.
bool ParamSetActions::portReady()
{
    if (m_context.comm->isOpen())
        return true;
    message(tr("端口未连接：请先连接端口。"));
    return false;
}

void ParamSetActions::readPages(int page)
{
    if (isBusy() || !portReady())
        return;
    QVector<ParamTask> tasks;
    m_taskRows.clear();
    QList<ParamKey> keys;
    // Builds keys, tasks and m_taskRows in step, one entry per parameter. If rows 3 and 7 share a
    // key, row 3 makes the task and row 7 joins its list, giving {3, 7} and a single task.
    for (int k = 0; k < m_rows.size(); ++k) {
        if (page >= 0 && data(m_rows[k]).page != page)
            continue;
        const ParamKey key = keyOf(m_rows[k]);
        const qsizetype task = keys.indexOf(key);
        if (task >= 0) {
            m_taskRows[task].append(k);
            continue;
        }
        keys.append(key);
        tasks.append({data(m_rows[k]).addr, ParamTask::Read, QString(), modbusParamTarget(data(m_rows[k]))});
        m_taskRows.append(QList<int>{k});
    }
    // The time at which this read starts, which saveTo passes on with a saved set.
    m_readTime = QDateTime::currentDateTime();
    runJob(tasks, false);
}

void ParamSetActions::writePage(int page)
{
    if (isBusy() || !portReady())
        return;
    QList<PageWriteRow> pageRows;
    QList<int> rowOf; // pageRows -> m_rows
    for (int k = 0; k < m_rows.size(); ++k) {
        if (data(m_rows[k]).page != page)
            continue;
        pageRows.append({fileRow(m_rows[k]), m_rows[k].lastRead, data(m_rows[k])});
        rowOf.append(k);
    }
    const PageWritePlan plan = planPageWrite(pageRows);
    if (!plan.refusal.isEmpty()) {
        message(plan.refusal);
        // focusRow counts within pageRows. If the page's rows are m_rows 4 to 6, focusRow 1 means
        // m_rows 5.
        if (plan.focusRow >= 0)
            m_rows[rowOf[plan.focusRow]].box->widget()->setFocus();
        return;
    }
    // Refused values do not end the method: the preview still opens to list them, with its write
    // button disabled.
    if (!plan.refused.isEmpty())
        m_rows[rowOf[plan.focusRow]].box->widget()->setFocus();
    const QList<PageWritePlan::Change> &changes = plan.changes;

    auto *dialog = new QDialog(m_context.window);
    dialog->setObjectName(QStringLiteral("paramSetPreview"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("写入本页全部"));
    auto *layout = new QVBoxLayout(dialog);
    const bool refused = !plan.refused.isEmpty();
    auto *intro = new QLabel(refused ? tr("%n 个参数的新值超出允许的值，本页全部不写入；请改正后再写入：", nullptr,
                                          int(plan.refused.size()))
                                     : tr("将写入以下 %n 个参数，写入后逐个读回核对：", nullptr, int(changes.size())),
                             dialog);
    intro->setObjectName(QStringLiteral("paramSetPreviewIntro"));
    layout->addWidget(intro);
    // Refused rows first: they are what the user must see.
    const int rowCount = int(plan.refused.size() + changes.size());
    auto *table = new QTableWidget(rowCount, refused ? 4 : 3, dialog);
    QStringList headers = {tr("参数"), tr("原值（上次读取）"), tr("新值")};
    if (refused)
        headers << tr("不能写入的原因");
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int i = 0; i < plan.refused.size(); ++i) {
        const PageWritePlan::Refused &r = plan.refused[i];
        const QString oldValue = m_rows[rowOf[r.row]].lastRead.value_or(tr("（未读取）"));
        const QStringList cells = {r.name, oldValue, r.value, r.why};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setForeground(ParamBox::kOutsideLimitsColour);
            table->setItem(i, c, item);
        }
    }
    for (int i = 0; i < changes.size(); ++i) {
        // Changes follow the refused rows: with 2 refused, the first change goes to table row 2.
        const int at = int(plan.refused.size()) + i;
        table->setItem(at, 0, new QTableWidgetItem(changes[i].name));
        table->setItem(at, 1, new QTableWidgetItem(changes[i].oldValue));
        table->setItem(at, 2, new QTableWidgetItem(changes[i].newValue));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(table);
    if (!plan.skipped.isEmpty()) {
        auto *skipped = new QLabel(skippedText(plan.skipped), dialog);
        skipped->setObjectName(QStringLiteral("paramSetPreviewSkipped"));
        skipped->setWordWrap(true);
        layout->addWidget(skipped);
    }
    auto *buttons = new QDialogButtonBox(dialog);
    // Nothing of the set goes while one row is refused: half a set can leave a device unusable.
    buttons->addButton(tr("写入"), QDialogButtonBox::AcceptRole)->setEnabled(!refused);
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QVector<ParamTask> tasks;
    QVector<QList<int>> taskRows;
    for (const PageWritePlan::Change &c : changes) {
        const QList<int> rows = rowsOf(c.addr, page);
        // A page is all "$" rows or all of one device: its rows of an address are one parameter.
        tasks.append({c.addr, ParamTask::Write, c.newValue,
                      rows.isEmpty() ? std::nullopt : modbusParamTarget(data(m_rows[rows.first()]))});
        taskRows.append(rows);
    }
    // open() does not block, so this runs after writePage has returned and holds copies of the
    // lists. m_taskRows is replaced only on acceptance, so a cancelled preview leaves it alone.
    connect(dialog, &QDialog::accepted, this, [this, tasks, taskRows, refused] {
        // The port can close while the preview is open, so the conditions are tested again.
        if (refused || isBusy() || !portReady())
            return;
        m_taskRows = taskRows;
        runJob(tasks, true);
    });
    dialog->resize(520, 320);
    dialog->open();
}

void ParamSetActions::runJob(const QVector<ParamTask> &tasks, bool writes)
{
    // progressText and onRowFinished read these two, so they are set before the dialog and the job
    // exist.
    m_jobWrites = writes;
    m_tasksDone = 0;
    m_job = new ParamJobRunner(tasks, jobTiming(), m_context.line, this);
    m_progress = new QProgressDialog(progressText(0, int(tasks.size())), tr("取消"), 0,
                                     int(tasks.size()), m_context.window);
    m_progress->setObjectName(QStringLiteral("paramSetProgress"));
    m_progress->setWindowModality(Qt::WindowModal);
    // By default the dialog resets and hides itself when the value reaches the maximum; it has to
    // last until onJobFinished removes it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setValue(0);
    connect(m_progress, &QProgressDialog::canceled, m_job, [this] {
        m_job->cancel();
        if (m_progress)
            m_progress->setLabelText(tr("正在取消…"));
    });
    connect(m_job, &ParamJobRunner::rowFinished, this, &ParamSetActions::onRowFinished);
    connect(m_job, &ParamJobRunner::progress, this, [this](int done, int total) {
        if (!m_progress)
            return;
        m_progress->setValue(done);
        // Progress reports after a cancel must not overwrite the cancelling text.
        if (!m_job->isCancelled())
            m_progress->setLabelText(progressText(done, total));
    });
    // Queued, so the runner is back out of its own signal before onJobFinished schedules its
    // deletion and shows the summary.
    connect(m_job, &ParamJobRunner::finished, this, &ParamSetActions::onJobFinished, Qt::QueuedConnection);
    m_progress->show();
    m_job->start();
}

QString ParamSetActions::progressText(int done, int total) const
{
    return (m_jobWrites ? tr("正在写入参数… %1/%2") : tr("正在读取参数… %1/%2")).arg(done).arg(total);
}

void ParamSetActions::onRowFinished(const ParamResult &r)
{
    // By task, not by address: "$" address 1 and register 1 of a device are two parameters.
    const int task = m_tasksDone++;
    // The count serves as the task's index, which requires the runner to report each task once and
    // in the order given.
    const QList<int> taskRows = m_taskRows.value(task);
    // A page job's list holds the rows of that page. Going through the key widens it to all rows
    // of the parameter, so reading one page also updates the same parameter shown on another.
    const QList<int> rows = taskRows.isEmpty() ? QList<int>() : m_rowsOfParam.value(keyOf(m_rows[taskRows.first()]));
    const QString error = r.error.isEmpty() ? QString() : QLatin1Char('\n') + r.error;
    switch (r.outcome) {
    case ParamOutcome::Read:
    case ParamOutcome::Written:
    case ParamOutcome::Unchanged:
        setBoxes(rows, r.value);
        for (int k : rows) {
            m_rows[k].lastRead = r.value;
            mark(k, Mark::None);
        }
        break;
    case ParamOutcome::Mismatch:
        // The box keeps the value that was to be written, while lastRead takes what the device
        // really holds, so the next page write is planned from that.
        for (int k : rows) {
            m_rows[k].lastRead = r.value;
            mark(k, Mark::Failed, tr("写入失败：回读不符，设备中的值为“%1”").arg(r.value));
        }
        break;
    case ParamOutcome::NoAnswer:
        for (int k : rows)
            mark(k, Mark::Failed, (m_jobWrites ? tr("写入失败：无应答") : tr("读取失败：无应答")) + error);
        break;
    }
}

void ParamSetActions::onJobFinished()
{
    // Once m_job is null, takeChunk hands chunks back to its caller. The results are still needed,
    // so the runner is kept in the local pointer until deleteLater.
    ParamJobRunner *job = m_job;
    m_job = nullptr;
    if (m_progress)
        m_progress->deleteLater();
    QVector<QStringList> taskRows;
    for (const QList<int> &rows : std::as_const(m_taskRows)) {
        taskRows.append(QStringList());
        for (int k : rows)
            taskRows.last() << rowName(m_rows[k]);
    }
    QString text = jobSummary(m_jobWrites, job->isCancelled(), taskRows, job->results());
    if (const int again = rowsAskedAgain(m_taskRows, job->results()); again > 0)
        text += QLatin1Char('\n') + tr("其中 %n 行第一次没有得到可用的应答，又问了一次。", nullptr, again);
    job->deleteLater();
    message(text);
}

void ParamSetActions::setBoxes(const QList<int> &rows, const QString &text)
{
    // Holds off the valueChanged handler in collectRows. Without it a value loaded from a file
    // would be recorded as lastRead and its mark cleared at once.
    m_settingText = true;
    for (int k : rows)
        m_rows[k].box->setValue(text);
    m_settingText = false;
}

void ParamSetActions::mark(int k, Mark mark, const QString &why)
{
    Row &row = m_rows[k];
    if (row.mark == Mark::None && mark == Mark::None)
        return;
    row.mark = mark;
    if (mark == Mark::None)
        row.box->setJobMark(QColor());
    else
        row.box->setJobMark(mark == Mark::Failed ? kFailedColour : kLoadedColour, why);
}

QList<ParamSetRow> ParamSetActions::filledRows() const
{
    QList<ParamSetRow> rows;
    for (const Row &row : m_rows)
        if (!row.box->value().isEmpty())
            rows.append(fileRow(row));
    return rows;
}

bool ParamSetActions::refuseConflictingSave(const QList<ParamSetRow> &rows)
{
    // Load and write would refuse such a file. "$" rows share their address across pages; a
    // MODBUS page's rows are a parameter only with rows of their own page.
    QHash<QString, QList<ParamSetRow>> groups;
    // With MODBUS pages A and B the keys are #A and #B, and rows of other pages share the empty
    // key. The # keeps a MODBUS page without a caption out of that shared group.
    for (const ParamSetRow &row : rows)
        groups[m_modbusPages.contains(row.page) ? QLatin1Char('#') + row.page : QString()].append(row);
    QString conflict;
    // Stops at the first conflict found. QHash has no fixed order, so with several conflicts any
    // one of them may be named.
    for (auto it = groups.cbegin(); it != groups.cend() && conflict.isEmpty(); ++it)
        conflict = valueConflict(it.value());
    if (conflict.isEmpty())
        return false;
    message(tr("未保存：%1。").arg(conflict));
    return true;
}

void ParamSetActions::saveSet()
{
    // Tested before asking for a name, and again in saveTo: the file dialog does not block, so
    // boxes can change while it is open.
    if (refuseConflictingSave(filledRows()))
        return;
    Dialogs::askSaveFile(m_context.window, tr("保存参数"), QStringLiteral("params-%1.csv"), tr("参数文件 (*.csv)"),
                         [this](const QString &path) { saveTo(path); });
}

void ParamSetActions::loadSet()
{
    Dialogs::askOpenFile(m_context.window, tr("载入参数"), tr("参数文件 (*.csv);;所有文件 (*)"),
                         [this](const QString &path) { loadFrom(path); });
}

void ParamSetActions::saveTo(const QString &path)
{
    const QList<ParamSetRow> rows = filledRows();
    if (refuseConflictingSave(rows))
        return;
    // Until a page read has been started, m_readTime is invalid and the time of saving is used.
    const ParamSetInfo info{m_context.appName, m_context.port ? m_context.port() : QString(),
                            m_readTime.isValid() ? m_readTime : QDateTime::currentDateTime()};
    QString error;
    if (!saveParamSet(path, writeParamSet(info, rows), &error))
        message(tr("无法保存 %1：%2").arg(path, error));
    else
        message(tr("已保存 %n 行到 %1。", nullptr, int(rows.size())).arg(path));
}

void ParamSetActions::loadFrom(const QString &path)
{
    // Checked here too because a job may have started while the file dialog was open.
    if (isBusy())
        return;
    // The whole file is parsed before any box is touched, so an error leaves the boxes as they
    // were.
    auto parsed = readParamSetFile(path, m_modbusPages);
    if (const auto *error = std::get_if<QString>(&parsed)) {
        message(tr("无法载入 %1：\n%2\n没有改动任何参数。").arg(path, *error));
        return;
    }
    const ParamSetFile file = std::get<ParamSetFile>(std::move(parsed));
    ParamSetMatch match;
    int differing = 0;
    for (const ParamSetRow &row : file.rows) {
        const QList<int> rows = m_rowsOfParam.value(paramSetRowKey(row.page, row.addr, m_modbusPages));
        if (rows.isEmpty()) {
            match.skipped.append(row);
            continue;
        }
        match.matched.append(row);
        bool differs = false;
        for (int k : rows) {
            const QString text = m_rows[k].box->value();
            if (text == row.value)
                continue;
            differs = true;
            // Marked before setBoxes runs below, while the box still holds the old text for the
            // tooltip.
            mark(k, Mark::Loaded, tr("载入的值，尚未写入；原值为“%1”").arg(text));
        }
        if (differs) {
            // Counts parameters, not boxes: one shown in two boxes that both differ adds 1.
            ++differing;
            setBoxes(rows, row.value);
        }
    }
    QString text = tr("已载入 %n 个参数，其中 %1 个与原值不同（已标黄），尚未写入设备。", nullptr,
                          int(match.matched.size()))
                           .arg(differing);
    if (!match.skipped.isEmpty()) {
        QStringList names;
        for (const ParamSetRow &row : match.skipped)
            names << describeRow(row);
        text += QLatin1Char('\n') + tr("文件中 %n 行的地址不在本配置中，已跳过：\n", nullptr, int(match.skipped.size()))
                + names.join(QLatin1Char('\n'));
    }
    message(text);
}

// Takes the outcome of a single row's own exchange; an empty failure means it succeeded. row is an
// index into the context's rows, not into m_rows. lastRead is set here as well as in the
// valueChanged handler, because an edit box given the text it already shows emits no change.
void ParamSetActions::rowExchanged(int row, const QString &failure)
{
    for (int k = 0; k < m_rows.size(); ++k) {
        if (m_rows[k].row != row)
            continue;
        if (failure.isEmpty()) {
            m_rows[k].lastRead = m_rows[k].box->value();
            mark(k, Mark::None);
        } else {
            mark(k, Mark::Failed, failure);
        }
    }
}

bool ParamSetActions::takeChunk(const QByteArray &chunk)
{
    // False leaves the chunk to the caller; while a job exists, the chunk goes to the job and true
    // reports it as taken.
    if (!m_job)
        return false;
    m_job->feed(chunk);
    return true;
}

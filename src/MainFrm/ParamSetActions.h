#pragma once

#include "PageRows.h"
#include "ParamExchange.h"
#include "ParamJobRunner.h"
#include "ParamSetFile.h"
#include "RowWidgets.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class FlowTabWidget;
class ParamBox;
class QPoint;
class QProgressDialog;
class QWidget;
class SerialComm;

// Whole parameter sets in the window: the context menu of each 动态指令 page and its tab reads
// and writes all rows, saves them to a file and loads one. Jobs run on the event loop beside
// everything else; TForm_Main hands every received chunk to takeChunk().
class ParamSetActions : public QObject
{
    Q_OBJECT
public:
    struct Context
    {
        QWidget *window = nullptr;
        FlowTabWidget *pages = nullptr; // the 动态指令 pages, already built
        PageRows rows;
        QVector<RowWidgets> widgets;    // parallel to rows
        SerialComm *comm = nullptr;
        QString appName;
        std::function<QString()> port; // the port as opened, for the file's header
        JobLine line;                  // the window's line queue: jobs take turns with polls and commands
    };

    ParamSetActions(const Context &context, QObject *parent = nullptr);
    ~ParamSetActions() override;

    // While a job runs it takes every chunk, and the window's own "$" reply parse must stay out:
    // the job's replies belong to its rows. True when the chunk was taken.
    bool takeChunk(const QByteArray &chunk);
    bool isBusy() const { return m_job != nullptr; }
    // A row's own 读取 or 修改 ended (row: into the context's rows): marked as a failed set job
    // marks it, with failure in the tooltip, or with an empty failure unmarked as read.
    void rowExchanged(int row, const QString &failure);

private:
    enum class Mark { None, Failed, Loaded };
    // A parameter row and what the sets did to its box.
    struct Row
    {
        int row = 0; // into the context's rows
        ParamBox *box = nullptr;
        std::optional<QString> lastRead; // as read or written last; none before
        Mark mark = Mark::None;
    };

    // One parameter of the device, as a set file names it (paramSetRowKey): "$" rows of one
    // address hold one value wherever they stand; a MODBUS row is its page's register, since
    // another page may read the same register as another type.
    using ParamKey = QString;

    void collectRows();
    const PageRow &data(const Row &row) const { return m_context.rows.at(row.row); }
    ParamKey keyOf(const Row &row) const;
    void showMenu(int page, const QPoint &globalPos);
    QList<int> rowsOf(qint32 addr, int page) const; // into m_rows; page -1: all pages
    ParamSetRow fileRow(const Row &row) const;
    QString rowName(const Row &row) const;
    QList<ParamSetRow> filledRows() const; // what a save writes
    bool refuseConflictingSave(const QList<ParamSetRow> &rows);

    void readPages(int page);
    void writePage(int page);
    void saveSet();
    void loadSet();
    void saveTo(const QString &path);
    void loadFrom(const QString &path);

    bool portReady();
    void runJob(const QVector<ParamTask> &tasks, bool writes);
    QString progressText(int done, int total) const;
    void onRowFinished(const ParamResult &result);
    void onJobFinished();

    void setBoxes(const QList<int> &rows, const QString &text); // rows: into m_rows
    void mark(int row, Mark mark, const QString &why = QString()); // row: into m_rows
    void message(const QString &text);

    Context m_context;
    QList<Row> m_rows;
    QSet<QString> m_modbusPages; // captions: their rows are told apart by page too
    QHash<ParamKey, QList<int>> m_rowsOfParam; // every row of a parameter across pages, into m_rows
    ParamJobRunner *m_job = nullptr;
    QVector<QList<int>> m_taskRows; // per task: the rows it stands for, into m_rows
    int m_tasksDone = 0; // results come in task order
    bool m_jobWrites = false;
    QPointer<QProgressDialog> m_progress;
    bool m_settingText = false; // the box changes are ours, not a reply the window put there
    QDateTime m_readTime;
};

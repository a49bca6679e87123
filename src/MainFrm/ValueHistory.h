#pragma once

#include "Modbus.h"
#include "PageRows.h"
#include "RowWidgets.h"
#include "TrendStore.h"
#include "ValueFormat.h"
#include "ValueRecorder.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <optional>

class FlowTabWidget;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class TrendWindow;

// What the auto-read values did over time: kept from the moment 自动读取 is checked, shown in a
// trend window per page, and recorded to CSV on request. The window tells it about every poll
// sent and every answer taken; everything else it wires up itself on the auto-read pages
// (context menu, double-click on a value) and on the group's caption (the recording mark).
class ValueHistory : public QObject
{
    Q_OBJECT
public:
    ValueHistory(QWidget *window, QCheckBox *autoRead, QGroupBox *group, FlowTabWidget *pages);
    ~ValueHistory() override;

    // After the page builder made the rows and their widgets (parallel to rows).
    void setRows(const PageRows &rows, const QVector<RowWidgets> &widgets);

    // A poll of page was answered: one scaled value per row of the page, none where a row shows none.
    void pollAnswered(int page, const QVector<std::optional<double>> &values);
    // A poll of page got no usable answer: a gap on its values.
    void pollMissed(int page);

    const TrendStore &store() const { return m_store; }
    // Opens the page's trend window, or raises it when open.
    TrendWindow *openTrend(int page);
    TrendWindow *trendWindow(int page) const;

    // The auto-read context menu of a page, as the user gets it; the caller owns it.
    QMenu *createMenu(int page, QWidget *parent);
    // Asks for a file, then records into it.
    void chooseRecordingFile();
    // False (with a message) when the file cannot be written.
    bool startRecording(const QString &path);
    void stopRecording();
    bool isRecording() const { return m_recorder.isRecording(); }
    QLabel *recordingMark() const { return m_mark; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void autoReadToggled(bool on);
    void placeMark();
    QStringList columns() const;

    QWidget *m_window;
    QGroupBox *m_group;
    FlowTabWidget *m_pages;
    QLabel *m_mark = nullptr;
    PageRows m_rows;
    QVector<int> m_values;       // the value rows, into m_rows; a value's index is its place here
    QVector<int> m_firstOfPage;  // page -> index of its first value
    QHash<QObject *, int> m_valueLabels;  // value label -> page
    TrendStore m_store;
    ValueRecorder m_recorder;
    QHash<int, QPointer<TrendWindow>> m_windows;
};

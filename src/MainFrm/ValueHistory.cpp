/*
 * Turns poll results into timed samples in one store, which the trend windows read directly, and
 * passes them on to a CSV recorder while one is running. setRows has to come first: it numbers the
 * value rows page after page, and the store, the trend lines and the CSV columns use that number.
 * After that, pollAnswered and pollMissed add samples and gaps, then tell the trend windows.
 * Menus, double-clicks and the auto-read check box come in through signals and an event filter.
 */
#include "ValueHistory.h"

#include "FlowTabWidget.h"
#include "Dialogs.h"
#include "TrendWindow.h"

#include <QCheckBox>
#include <cmath>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolButton>

ValueHistory::ValueHistory(QWidget *window, QCheckBox *autoRead, QGroupBox *group, FlowTabWidget *pages)
    : QObject(window)
    , m_window(window)
    , m_group(group)
    , m_pages(pages)
{
    connect(autoRead, &QCheckBox::toggled, this, &ValueHistory::autoReadToggled);
    // Trend windows are windows of their own: they go when the main window closes.
    window->installEventFilter(this);

    // A child of the group, so the position placeMark computes in the group's coordinates can be
    // used as it is.
    m_mark = new QLabel(tr("● 记录中"), group);
    m_mark->setObjectName(QStringLiteral("lbl_Recording"));
    QPalette palette = m_mark->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_mark->setPalette(palette);
    m_mark->hide();
}

ValueHistory::~ValueHistory() = default;

void ValueHistory::setRows(const PageRows &rows, const QVector<RowWidgets> &widgets)
{
    m_rows = rows;
    m_values = rows.rowsOf(RowKind::Value);
    // A running sum over the pages: with 3, 2 and 4 value rows the pages start at 0, 3 and 5. This
    // needs m_values to list the rows in the same page order.
    m_firstOfPage.clear();
    const QVector<RowPage> &pages = rows.pages(RowKind::Value);
    int first = 0;
    for (int p = 0; p < pages.size(); ++p) {
        m_firstOfPage.append(first);
        first += int(pages[p].rows.size());
        for (int r : pages[p].rows) {
            if (QLabel *label = widgets.value(r).value) {
                // The filter brings the label's double-clicks to eventFilter, which looks up the
                // page by the label's address.
                label->installEventFilter(this);
                m_valueLabels.insert(label, p);
            }
        }
        // The page's tab and its blank area alike, as on the parameter pages. The scroll area
        // itself takes what its viewport is sent.
        QList<QWidget *> targets = {m_pages->tabButton(p)};
        if (auto *scroll = qobject_cast<QScrollArea *>(m_pages->page(p)))
            targets << scroll << scroll->widget();
        // The scroll area may hold no widget and a tab button may be null; such entries are
        // skipped.
        for (QWidget *w : std::as_const(targets)) {
            if (!w)
                continue;
            w->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(w, &QWidget::customContextMenuRequested, this, [this, p, w](const QPoint &pos) {
                QMenu *menu = createMenu(p, m_window);
                // popup returns at once and nothing keeps the pointer, so the menu has to delete
                // itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(w->mapToGlobal(pos));
            });
        }
    }
    // The store keeps each value as the register word it came from: it needs the row's decoding
    // and the scaling its label shows by.
    m_store = TrendStore(int(m_values.size()));
    // i is the value's number in the store, not its row: m_values leads from one to the other.
    // 16-bit and 32-bit integers share a kind and differ only in sign.
    for (int i = 0; i < m_values.size(); ++i) {
        const PageRow &row = rows.at(m_values[i]);
        TrendStore::Decoding decoding;
        switch (row.dataType) {
        case ModbusDataType::Int16:
        case ModbusDataType::Int32:
            decoding.kind = TrendStore::WordKind::Signed;
            break;
        case ModbusDataType::UInt16:
        case ModbusDataType::UInt32:
            decoding.kind = TrendStore::WordKind::Unsigned;
            break;
        case ModbusDataType::Float32:
            decoding.kind = TrendStore::WordKind::Float;
            break;
        }
        decoding.scaling = row.scaling.value_or(Scaling());
        m_store.setDecoding(i, decoding);
    }
}

// All gaps of one missed poll carry the same time. The walk starts at the page's first value and
// ends at the first value of another page, so a page's values must lie next to each other; for a
// page without values it ends at once.
void ValueHistory::pollMissed(int page)
{
    if (page < 0 || page >= m_firstOfPage.size())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = m_firstOfPage[page]; i < m_values.size() && m_rows.at(m_values[i]).page == page; ++i)
        m_store.addGap(i, now);
    for (const auto &w : std::as_const(m_windows))
        if (w)
            w->dataChanged();
}

void ValueHistory::pollAnswered(int page, const QVector<std::optional<double>> &values)
{
    if (page < 0 || page >= m_firstOfPage.size())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 ms = now.toMSecsSinceEpoch();
    // One cell for each value of all pages, to match the CSV columns. The cells of pages this poll
    // did not cover stay empty.
    QVector<std::optional<double>> cells(m_values.size());
    for (int row = 0; row < values.size(); ++row) {
        // Row 1 of a page that starts at 3 is value 4. The page is checked as well, so an answer
        // with too many values cannot spill over: with starts 0 and 3, a fourth value for page 0
        // would land on value 3, which belongs to page 1, and is dropped.
        const int index = m_firstOfPage[page] + row;
        if (index >= m_values.size() || m_rows.at(m_values[index]).page != page || !values[row])
            continue;
        // A NaN the device sent is kept and recorded as such (the trend marks it); an empty cell
        // means the poll did not carry the value.
        cells[index] = values[row];
        m_store.add(index, ms, *values[row]);
    }
    if (m_recorder.isRecording() && !m_recorder.record(now, cells)) {
        // The reason is fetched before the recorder is stopped, so the message does not depend on
        // what stopping does to it. Recording is off before the message shows, so later answers no
        // longer write to the failed file.
        const QString why = m_recorder.error();
        stopRecording();
        Dialogs::showMessage(m_window, tr("记录已停止。\n%1").arg(why));
    }
    for (const auto &w : std::as_const(m_windows))
        if (w)
            w->dataChanged();
}

// Values without samples, and those whose newest entry is already a gap, get none, so a missed
// poll followed by unchecking leaves one gap and not two.
void ValueHistory::autoReadToggled(bool on)
{
    if (on)
        return;
    // Nothing is polled until it is checked again: no line may bridge that time.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < m_values.size(); ++i)
        if (const auto last = m_store.newest(i); last && !last->isGap())
            m_store.addGap(i, now);
}

TrendWindow *ValueHistory::openTrend(int page)
{
    if (page < 0 || page >= m_firstOfPage.size())
        return nullptr;
    // The QPointer turns null when its window is destroyed; a new window then takes over the
    // entry. One that still exists is shown again as it was.
    TrendWindow *window = m_windows.value(page);
    if (!window) {
        QVector<TrendWindow::Line> lines;
        for (int i = 0; i < m_values.size(); ++i) {
            const PageRow &row = m_rows.at(m_values[i]);
            if (row.page == page)
                lines.append({i, row.caption, row.unit});
        }
        // The window keeps a reference to m_store, not a copy. That is why dataChanged carries no
        // samples, and why the store must outlive the window's use of it.
        window = new TrendWindow(m_store, m_rows.pages(RowKind::Value).at(page).caption, lines, m_window);
        window->setObjectName(QStringLiteral("TrendWindow%1").arg(page));
        m_windows.insert(page, window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

TrendWindow *ValueHistory::trendWindow(int page) const
{
    return m_windows.value(page);
}

// Whether the menu offers to start or to stop is settled while it is built, so each request needs
// a fresh menu.
QMenu *ValueHistory::createMenu(int page, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("autoReadMenu"));
    menu->addAction(tr("趋势图"), this, [this, page] { openTrend(page); });
    menu->addSeparator();
    if (isRecording())
        menu->addAction(tr("停止记录"), this, &ValueHistory::stopRecording);
    else
        menu->addAction(tr("开始记录…"), this, &ValueHistory::chooseRecordingFile);
    return menu;
}

void ValueHistory::chooseRecordingFile()
{
    Dialogs::askSaveFile(m_window, tr("记录数值到文件"), QStringLiteral("values-%1.csv"),
                                  tr("CSV 文件 (*.csv)"), [this](const QString &path) { startRecording(path); });
}

// In the order of m_values, so that column i belongs to cell i of what pollAnswered records.
QStringList ValueHistory::columns() const
{
    QStringList names;
    for (int r : m_values)
        names << ValueRecorder::columnName(m_rows.at(r).caption, m_rows.at(r).unit);
    return names;
}

bool ValueHistory::startRecording(const QString &path)
{
    if (!m_recorder.start(path, columns())) {
        Dialogs::showMessage(m_window, tr("无法开始记录。\n%1").arg(m_recorder.error()));
        return false;
    }
    // Placed anew at each start, since the caption's rectangle depends on the current title, font
    // and style.
    placeMark();
    m_mark->show();
    m_mark->raise();
    return true;
}

void ValueHistory::stopRecording()
{
    m_recorder.stop();
    m_mark->hide();
}

void ValueHistory::placeMark()
{
    // Right after the group's caption, in its font: the caption itself stays as it is.
    QStyleOptionGroupBox option;
    option.initFrom(m_group);
    option.text = m_group->title();
    option.textAlignment = m_group->alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    const QRect caption = m_group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, m_group);
    m_mark->setFont(m_group->font());
    // The font goes first, as adjustSize measures the text with it, and the move below needs the
    // resulting height.
    m_mark->adjustSize();
    // Six pixels to the right of the caption and centred on its height: a caption 16 high at top 0
    // puts a mark 12 high at 2.
    m_mark->move(caption.right() + 6, caption.top() + (caption.height() - m_mark->height()) / 2);
}

// A double-click on a value is used up here; the main window's close event goes on to the window.
bool ValueHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        for (const auto &w : std::as_const(m_windows))
            if (w)
                w->close();
    } else if (event->type() == QEvent::MouseButtonDblClick && m_valueLabels.contains(watched)) {
        openTrend(m_valueLabels.value(watched));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

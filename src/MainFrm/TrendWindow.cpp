/*
 * Draws stored values as lines over a time axis and shows the values near the mouse as text.
 * m_view holds the time range, the paused state and which lines are visible; mouse, buttons and
 * legend change it through TrendWindow's methods, which then call scheduleRefresh. A zero-length
 * timer merges such requests into one refresh, which asks m_view for a frame and copies its traces
 * into chart series. TrendChartView turns mouse events into times for its callbacks. Axis numbers
 * from viewLines index both the frame's axes and m_axes, so their order must agree.
 */
#include "TrendWindow.h"

#include "DateTimeText.h"
#include "TrendStore.h"
#include "ValueFormat.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <cmath>
#include <functional>

// The chart area: the wheel zooms the time axis, a drag pans it, the mouse position feeds the
// readout. The chart's own rubber band and scrolling stay off: they would move the value axes too.
class TrendChartView : public QChartView
{
public:
    std::function<void(double factor, qint64 anchorMs)> onZoom;
    std::function<void(qint64 deltaMs)> onPan;
    std::function<void(qint64 timeMs)> onHover;  // -1 when the mouse left the plot

    explicit TrendChartView(QChart *chart, QWidget *parent)
        : QChartView(chart, parent)
    {
        // Without tracking, move events would come only while a button is held, and the readout
        // would not follow a free mouse.
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing, false);
    }

    // Goes from view to scene to chart coordinates and then to axis values. mapToValue uses the
    // first series when none is named, which serves here because the series share one time axis.
    qint64 timeAt(const QPointF &viewPos) const
    {
        const QPointF scenePos = mapToScene(viewPos.toPoint());
        return qint64(chart()->mapToValue(chart()->mapFromScene(scenePos)).x());
    }
    bool inPlot(const QPointF &viewPos) const
    {
        return chart()->plotArea().contains(chart()->mapFromScene(mapToScene(viewPos.toPoint())));
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (!onZoom || event->angleDelta().y() == 0)
            return;
        // One wheel notch is 120 units: a notch forward gives 0.8, one back 1.25, two forward
        // 0.64. Finer wheels give fractions of a step.
        const double steps = event->angleDelta().y() / 120.0;
        onZoom(std::pow(0.8, steps), timeAt(event->position()));
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && inPlot(event->position())) {
            m_dragFrom = timeAt(event->position());
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging && onPan) {
            // Keep the time grabbed under the mouse.
            const qint64 now = timeAt(event->position());
            // Grabbed at 10000 and now over 12000, the mouse yields a pan of -2000 ms.
            onPan(m_dragFrom - now);
        }
        if (onHover)
            onHover(inPlot(event->position()) ? timeAt(event->position()) : -1);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_dragging = false;
        unsetCursor();
        event->accept();
    }
    void leaveEvent(QEvent *event) override
    {
        if (onHover)
            onHover(-1);
        QChartView::leaveEvent(event);
    }

private:
    qint64 m_dragFrom = 0;
    bool m_dragging = false;
};

namespace {

QString lineName(const TrendWindow::Line &line)
{
    return line.unit.isEmpty() ? line.caption : line.caption + QStringLiteral(" [") + line.unit + QLatin1Char(']');
}

// One value axis per unit, numbered as the units first come: a voltage of 0.01 beside a counter
// of 2000 stays readable.
QVector<TrendView::Line> viewLines(const QVector<TrendWindow::Line> &lines)
{
    QVector<TrendView::Line> out;
    QHash<QString, int> axes;
    for (const TrendWindow::Line &line : lines) {
        // Units V, A, V give axes 0, 1, 0. size() is read before the insertion, so the first unit
        // gets 0 and each new one the next number, which the constructor's loop relies on.
        auto axis = axes.constFind(line.unit);
        if (axis == axes.constEnd())
            axis = axes.insert(line.unit, int(axes.size()));
        out.append({line.value, *axis});
    }
    return out;
}

} // namespace

TrendWindow::TrendWindow(const TrendStore &store, const QString &pageCaption, const QVector<Line> &lines,
                         QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_decimalPoint(systemSeparators().decimal)
    , m_view(store, viewLines(lines))
{
    setObjectName(QStringLiteral("TrendWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("趋势图 - %1").arg(pageCaption));
    resize(900, 520);

    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTickCount(7);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);

    const QList<QColor> palette = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                   QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                   QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
                                   QColor(0x17, 0xbe, 0xcf)};
    for (const Line &line : lines) {
        Plot plot;
        plot.line = line;
        plot.color = palette[m_plots.size() % palette.size()];
        const int axisIndex = m_view.lines()[m_plots.size()].axis;
        // Equal only when this unit comes for the first time, since new axes are numbered in
        // sequence. The axis takes its colour from that first line; the first axis goes left, the
        // second right, the third left.
        if (axisIndex == m_axes.size()) {
            auto *axis = new QValueAxis;
            axis->setTitleText(line.unit);
            axis->setLabelsColor(plot.color);
            axis->setTitleBrush(plot.color);
            axis->setLabelFormat(QStringLiteral("%.4g"));
            m_axes.append(axis);
            m_chart->addAxis(axis, m_axes.size() % 2 ? Qt::AlignLeft : Qt::AlignRight);
        }
        plot.axis = m_axes[axisIndex];
        plot.dots = new QScatterSeries;
        plot.dots->setMarkerSize(5);
        plot.dots->setColor(plot.color);
        plot.dots->setBorderColor(plot.color);
        m_chart->addSeries(plot.dots);
        plot.dots->attachAxis(m_timeAxis);
        plot.dots->attachAxis(plot.axis);
        m_chart->legend()->markers(plot.dots).value(0)->setVisible(false);
        // Appended before segment is called, because segment looks the line up in m_plots. That
        // first segment is made at once, even without data, to carry the line's legend entry. plot
        // has been copied by then, so marks is stored through last().
        m_plots.append(plot);
        segment(int(m_plots.size()) - 1, 0)->setName(lineName(line));
        QScatterSeries *marks = new QScatterSeries;
        marks->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        marks->setMarkerSize(9);
        marks->setColor(plot.color);
        marks->setBorderColor(plot.color);
        m_chart->addSeries(marks);
        marks->attachAxis(m_timeAxis);
        marks->attachAxis(plot.axis);
        m_chart->legend()->markers(marks).value(0)->setVisible(false);
        m_plots.last().marks = marks;
    }
    // The legend's own marker of each line toggles it, for values too different to share a scale.
    for (int i = 0; i < m_plots.size(); ++i) {
        QLegendMarker *marker = m_chart->legend()->markers(m_plots[i].segments.first()).value(0);
        connect(marker, &QLegendMarker::clicked, this, [this, i] { setLineVisible(i, !m_view.isLineVisible(i)); });
    }

    m_chartView = new TrendChartView(m_chart, this);
    m_chartView->onZoom = [this](double factor, qint64 anchor) { zoom(factor, anchor); };
    m_chartView->onPan = [this](qint64 delta) { pan(delta); };
    m_chartView->onHover = [this](qint64 t) { showReadout(t); };

    auto *bar = new QHBoxLayout;
    m_spanButtons = new QButtonGroup(this);
    const QString spanNames[] = {tr("1 分钟"), tr("10 分钟"), tr("1 小时"), tr("全部")};
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(this);
        button->setText(spanNames[i]);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("span%1").arg(i));
        m_spanButtons->addButton(button, i);
        bar->addWidget(button);
    }
    m_spanButtons->button(1)->setChecked(true);
    connect(m_spanButtons, &QButtonGroup::idClicked, this, [this](int id) { setSpan(kSpans[id]); });
    m_pauseButton = new QPushButton(this);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    connect(m_pauseButton, &QPushButton::clicked, this, [this] { setPaused(!m_view.isPaused()); });
    bar->addWidget(m_pauseButton);
    bar->addStretch();
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("readout"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *hint = new QLabel(tr("滚轮缩放时间轴，拖动平移，点击图例显示或隐藏曲线"), this);
    hint->setEnabled(false);
    bar->addWidget(hint);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_chartView, 1);
    layout->addWidget(m_readout);
    updatePauseButton();

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this, &TrendWindow::refresh);
    // Live, the time axis moves on with the clock even while no answer comes.
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(1000);
    // 900 rather than 1000 ms allows for a tick that comes a little early after a clock-driven
    // redraw.
    connect(m_clockTimer, &QTimer::timeout, this, [this] {
        // Answers redraw the view anyway: a second redraw within the same second shows nothing new.
        if (!m_view.isPaused() && m_lastRefresh.elapsed() >= 900)
            scheduleRefresh();
    });
    m_clockTimer->start();
    // Called directly, because scheduleRefresh ignores requests while the window is not visible
    // yet.
    refresh();
}

// Makes up for the requests that scheduleRefresh dropped while the window was hidden.
void TrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleRefresh();
}

void TrendWindow::dataChanged()
{
    if (!m_view.isPaused())
        scheduleRefresh();
}

void TrendWindow::scheduleRefresh()
{
    if (!isVisible() || isMinimized())
        return;
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void TrendWindow::setPaused(bool paused)
{
    m_view.setPaused(paused);
    updatePauseButton();
    scheduleRefresh();
}

void TrendWindow::updatePauseButton()
{
    m_pauseButton->setText(m_view.isPaused() ? tr("继续") : tr("暂停"));
}

void TrendWindow::setSpan(qint64 spanMs)
{
    m_view.setSpan(spanMs);
    for (int i = 0; i < 4; ++i)
        if (kSpans[i] == spanMs)
            m_spanButtons->button(i)->setChecked(true);
    scheduleRefresh();
}

void TrendWindow::zoom(double factor, qint64 anchorMs)
{
    m_view.zoom(factor, anchorMs);
    // A zoomed span is none of the buttons'.
    m_spanButtons->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for this step and then restored.
    if (QAbstractButton *checked = m_spanButtons->checkedButton())
        checked->setChecked(false);
    m_spanButtons->setExclusive(true);
    scheduleRefresh();
}

void TrendWindow::pan(qint64 deltaMs)
{
    m_view.pan(deltaMs);
    updatePauseButton();
    scheduleRefresh();
}

void TrendWindow::setLineVisible(int line, bool visible)
{
    if (line < 0 || line >= m_plots.size())
        return;
    Plot &plot = m_plots[line];
    m_view.setLineVisible(line, visible);
    for (QLineSeries *s : std::as_const(plot.segments))
        s->setVisible(visible);
    plot.dots->setVisible(visible);
    plot.marks->setVisible(visible);
    // Hiding a series hides its marker too; the first one's stays to bring the line back.
    QLegendMarker *marker = m_chart->legend()->markers(plot.segments.first()).value(0);
    marker->setVisible(true);
    QFont font = marker->font();
    font.setStrikeOut(!visible);
    marker->setFont(font);
    // Making segments visible brings their markers back, so those after the first are hidden
    // again, or one line would fill several legend entries.
    for (int i = 1; i < plot.segments.size(); ++i)
        m_chart->legend()->markers(plot.segments[i]).value(0)->setVisible(false);
    scheduleRefresh();
}

// Returns the segment with this index, first creating it and those before it if needed. Segments
// are kept for reuse, so the list only grows.
QLineSeries *TrendWindow::segment(int line, int index)
{
    Plot &plot = m_plots[line];
    while (plot.segments.size() <= index) {
        auto *series = new QLineSeries;
        QPen pen(plot.color);
        pen.setWidthF(1.5);
        series->setPen(pen);
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(plot.axis);
        // A segment added to a hidden line must start hidden. This comes before the marker is
        // hidden, since a visibility change also affects the marker.
        series->setVisible(m_view.isLineVisible(line));
        if (!plot.segments.isEmpty())
            m_chart->legend()->markers(series).value(0)->setVisible(false);
        plot.segments.append(series);
    }
    return plot.segments[index];
}

QVector<QVector<QPointF>> TrendWindow::drawnSegments(int line) const
{
    QVector<QVector<QPointF>> out;
    if (line < 0 || line >= m_plots.size())
        return out;
    const Plot &plot = m_plots[line];
    // Only the first used segments hold current points. Each single dot is then added as a segment
    // of one point, so two lines and one dot give three entries.
    for (int i = 0; i < plot.used; ++i)
        out.append(plot.segments[i]->points());
    for (const QPointF &p : plot.dots->points())
        out.append({p});
    return out;
}

QVector<QPointF> TrendWindow::drawnMarks(int line) const
{
    if (line < 0 || line >= m_plots.size())
        return {};
    return m_plots[line].marks->points();
}

// follow runs before from and to are read, so that the axis shows the range as it stands after
// that step. The frame gets one bucket per two pixels, 400 for a plot 800 px wide, and at least 50
// when the plot is narrow or not laid out yet.
void TrendWindow::refresh()
{
    m_lastRefresh.start();
    m_view.follow();
    const qint64 from = m_view.from();
    const qint64 to = m_view.to();
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    // A span above two hours, 7200000 ms, shows dates; exactly two hours still shows seconds.
    m_timeAxis->setFormat(to - from > 2 * 3600 * 1000 ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm:ss"));
    // Two pixels a bucket: its lowest and highest still show, and a long span draws no more
    // points than a short one.
    const TrendView::Frame frame = m_view.frame(std::max(50, int(m_chart->plotArea().width() / 2)));
    for (int i = 0; i < m_axes.size(); ++i)
        m_axes[i]->setRange(frame.axes[i].low, frame.axes[i].high);
    for (int index = 0; index < m_plots.size(); ++index) {
        Plot &plot = m_plots[index];
        const TrendView::Trace &trace = frame.traces[index];
        const int used = int(trace.lines.size());
        for (int i = 0; i < used; ++i)
            segment(index, i)->replace(trace.lines[i]);
        // Segments left over from the last refresh are emptied: going from 3 to 1 clears 1 and 2.
        // This needs the old plot.used, so it is updated afterwards.
        for (int i = used; i < plot.used; ++i)
            plot.segments[i]->clear();
        plot.used = used;
        // Replacing a series redraws it even when nothing changed.
        if (trace.dots != plot.dots->points())
            plot.dots->replace(trace.dots);
        if (trace.marks != plot.marks->points())
            plot.marks->replace(trace.marks);
    }
    // The axis may have moved under a resting mouse; the readout keeps its time and picks up newer
    // values.
    if (m_hoverMs >= 0)
        m_readout->setText(readoutAt(m_hoverMs));
}

// Searches each line for the sample nearest to the time. The tolerance is the time four pixels
// cover, but at least 2000 ms: ten minutes over 800 px give 750 * 4 = 3000, one minute gives 300
// and so 2000. The lower bound of 1.0 avoids a division by zero while the plot has no width.
QString TrendWindow::readoutAt(qint64 timeMs) const
{
    // Close enough: what one pixel column of the plot covers, and at least two polls.
    const qint64 tolerance = std::max<qint64>(
        2000, qint64(double(m_view.to() - m_view.from()) / std::max(1.0, m_chart->plotArea().width()) * 4));
    QStringList parts;
    std::optional<qint64> shownTime;
    for (const Plot &plot : m_plots) {
        const auto s = m_store.nearest(plot.line.value, timeMs, tolerance);
        // The main window's own text for the value, digit for digit.
        QString value = s && !s->isGap() ? formatGeneral(s->value, m_decimalPoint) : QStringLiteral("—");
        if (s && !s->isGap() && !plot.line.unit.isEmpty())
            value += QLatin1Char(' ') + plot.line.unit;
        // The first line with a sample in reach sets the time shown for all, even when that sample
        // is a gap; with none, the asked time is shown.
        if (s && !shownTime)
            shownTime = s->timeMs;
        parts << plot.line.caption + QLatin1Char(' ') + value;
    }
    const QString time = QDateTime::fromMSecsSinceEpoch(shownTime.value_or(timeMs)).toString(QStringLiteral("HH:mm:ss.zzz"));
    return time + QStringLiteral("   ") + parts.join(QStringLiteral("   "));
}

void TrendWindow::showReadout(qint64 timeMs)
{
    // Kept so that refresh can renew the text; a negative time clears it and stops that.
    m_hoverMs = timeMs;
    m_readout->setText(timeMs < 0 ? QString() : readoutAt(timeMs));
}

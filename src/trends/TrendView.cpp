#include "TrendView.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The lowest and highest finite value seen; empty (low > high) before the first.
struct Extent
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void take(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

TrendView::Axis axisOver(const Extent &e)
{
    TrendView::Axis axis;
    if (e.low > e.high)
        return axis;
    // A flat line sits mid-axis instead of on its edge.
    const double pad = e.high > e.low ? (e.high - e.low) * 0.08 : std::max(std::abs(e.high) * 0.05, 0.5);
    axis.low = e.low - pad;
    axis.high = e.high + pad;
    if (!std::isfinite(axis.low) || !std::isfinite(axis.high)) {  // near the double's own limits
        axis.low = e.low;
        axis.high = e.high;
    }
    return axis;
}

} // namespace

TrendView::TrendView(const TrendStore &store, const QVector<Line> &lines, Clock clock)
    : m_store(store)
    , m_lines(lines)
    , m_visible(lines.size(), true)
    , m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentMSecsSinceEpoch))
{
    followLive();
}

void TrendView::setPaused(bool paused)
{
    m_paused = paused;
    follow();
}

void TrendView::setSpan(qint64 spanMs)
{
    m_span = spanMs;
    if (m_paused && spanMs > 0)
        m_from = m_to - spanMs;
    else
        followLive();
}

void TrendView::zoom(double factor, qint64 anchorMs)
{
    const qint64 width = m_to - m_from;
    const qint64 newWidth = std::clamp<qint64>(qint64(double(width) * factor), kMinWidthMs, TrendStore::kDefaultKeepMs);
    m_span = newWidth;
    if (!m_paused) {
        followLive();
        return;
    }
    // The time under the mouse stays where it is on the axis.
    anchorMs = std::clamp(anchorMs, m_from, m_to);
    const double share = width > 0 ? double(anchorMs - m_from) / double(width) : 1.0;
    m_from = anchorMs - qint64(share * double(newWidth));
    m_to = m_from + newWidth;
}

void TrendView::pan(qint64 deltaMs)
{
    m_paused = true;
    m_from += deltaMs;
    m_to += deltaMs;
}

void TrendView::follow()
{
    if (!m_paused)
        followLive();
}

void TrendView::followLive()
{
    const qint64 now = m_clock();
    m_to = std::max(now, m_store.lastTime().value_or(now));
    if (m_span > 0) {
        m_from = m_to - m_span;
        return;
    }
    std::optional<qint64> first;
    for (const Line &line : std::as_const(m_lines)) {
        if (const auto s = m_store.oldest(line.value))
            first = first ? std::min(*first, s->timeMs) : s->timeMs;
    }
    // At least a second wide, a minute while nothing is kept.
    m_from = std::min(first.value_or(m_to - kMinute), m_to - 1000);
}

void TrendView::setLineVisible(int line, bool visible)
{
    if (line >= 0 && line < m_visible.size())
        m_visible[line] = visible;
}

TrendView::Frame TrendView::frame(int buckets) const
{
    int axisCount = 0;
    for (const Line &line : std::as_const(m_lines))
        axisCount = std::max(axisCount, line.axis + 1);
    QVector<Extent> extents(axisCount);
    // Per line, the times of values that are no finite number and whether their mark goes on top.
    QVector<QVector<QPair<qint64, bool>>> odd(m_lines.size());
    Frame out;
    out.traces.resize(m_lines.size());
    for (int index = 0; index < m_lines.size(); ++index) {
        const Line &line = m_lines[index];
        QVector<QVector<QPointF>> runs(1);
        for (const TrendStore::Sample &s : m_store.thinned(line.value, m_from, m_to, buckets)) {
            // No line runs to a value that has no place on the axis; it gets a mark at the edge.
            if (s.isGap() || !std::isfinite(s.value)) {
                if (!runs.last().isEmpty())
                    runs.append(QVector<QPointF>());
                if (!s.isGap())
                    odd[index].append({s.timeMs, s.value > 0});
                continue;
            }
            runs.last().append(QPointF(double(s.timeMs), s.value));
            // The samples just outside the view carry its lines to the edges, not its scale.
            if (m_visible[index] && s.timeMs >= m_from && s.timeMs <= m_to)
                extents[line.axis].take(s.value);
        }
        // A lone sample between breaks has no line to show it: it is a dot.
        Trace &trace = out.traces[index];
        for (const QVector<QPointF> &run : std::as_const(runs)) {
            if (run.size() == 1 || (run.size() > 1 && trace.lines.size() >= kMaxSegments))
                trace.dots.append(run);
            else if (run.size() > 1)
                trace.lines.append(run);
        }
    }
    out.axes.reserve(axisCount);
    for (const Extent &e : std::as_const(extents))
        out.axes.append(axisOver(e));
    for (int index = 0; index < m_lines.size(); ++index) {
        const Axis &axis = out.axes[m_lines[index].axis];
        // Just inside the edge, so the whole mark shows.
        const double inset = (axis.high - axis.low) * 0.03;
        for (const auto &[t, top] : std::as_const(odd[index]))
            out.traces[index].marks.append(QPointF(double(t), top ? axis.high - inset : axis.low + inset));
    }
    return out;
}

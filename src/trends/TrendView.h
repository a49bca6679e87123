#pragma once

#include "TrendStore.h"

#include <QList>
#include <QPointF>
#include <QVector>

#include <functional>

// What a trend window shows, without the window: the stretch of time in view, how the span
// buttons, pause, the wheel and dragging move it, and what each line becomes over it. Live, the
// view ends now (or at the newest sample while the clock is behind it); paused, it stays put while
// data keep coming in.
class TrendView
{
public:
    static constexpr qint64 kMinute = 60 * 1000;
    // The spans of the range buttons; 0 is everything kept.
    static constexpr qint64 kSpans[] = {kMinute, 10 * kMinute, 60 * kMinute, 0};
    // Zooming in stops at this width; zooming out at what the store keeps.
    static constexpr qint64 kMinWidthMs = 2000;
    // Runs of a line in view beyond this many are drawn as dots: a series per run costs.
    static constexpr int kMaxSegments = 64;

    struct Line
    {
        int value = 0;  // index in the store
        int axis = 0;   // lines of one axis share its range
    };
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // Without a clock, the system's.
    TrendView(const TrendStore &store, const QVector<Line> &lines, Clock clock = {});

    const QVector<Line> &lines() const { return m_lines; }
    qint64 from() const { return m_from; }
    qint64 to() const { return m_to; }
    // The width the view keeps while live; 0: everything kept.
    qint64 span() const { return m_span; }
    bool isPaused() const { return m_paused; }

    void setPaused(bool paused);
    // One of kSpans: that much, ending now when live, ending where it is when paused; everything
    // kept is shown as it is now either way.
    void setSpan(qint64 spanMs);
    // Zooms about a time (factor < 1 zooms in); a live view keeps ending now.
    void zoom(double factor, qint64 anchorMs);
    // Moves the view back (negative) or on in time; this pauses it.
    void pan(qint64 deltaMs);
    // Live, moves the view on to now; paused, nothing.
    void follow();

    bool isLineVisible(int line) const { return m_visible.value(line, false); }
    // A hidden line is still traced but leaves its axis's range to the others.
    void setLineVisible(int line, bool visible);

    // One line over the view.
    struct Trace
    {
        // Runs of two or more finite samples between gaps and values that are no finite number.
        QVector<QVector<QPointF>> lines;
        // Lone samples between such breaks, and the samples of the runs past kMaxSegments.
        QList<QPointF> dots;
        // The values that are no finite number, just inside the axis's top (+Inf) or bottom
        // (-Inf, NaN) edge.
        QList<QPointF> marks;
    };
    struct Axis
    {
        double low = 0;
        double high = 1;
    };
    struct Frame
    {
        QVector<Trace> traces;  // per line
        QVector<Axis> axes;     // per axis index
    };
    // Each line thinned to that many buckets (see TrendStore::thinned), and each axis padded
    // around the finite samples of its visible lines that lie in view, 0..1 when there are none.
    Frame frame(int buckets) const;

private:
    void followLive();

    const TrendStore &m_store;
    QVector<Line> m_lines;
    QVector<bool> m_visible;
    Clock m_clock;
    qint64 m_span = 10 * kMinute;
    qint64 m_from = 0;
    qint64 m_to = 0;
    bool m_paused = false;
};

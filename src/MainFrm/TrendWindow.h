#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QButtonGroup;
class QChart;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QTimer;
class QValueAxis;
class TrendChartView;
class TrendStore;

// The values of one auto-read page over time, drawn from the store the window keeps while
// auto-read runs. Live, it shows the last span up to now; paused, dragged or zoomed it stays put
// while data keep coming in.
class TrendWindow : public QWidget
{
    Q_OBJECT
public:
    struct Line
    {
        int value = 0;  // index in the store
        QString caption;
        QString unit;
    };

    static constexpr qint64 kMinute = 60 * 1000;
    // The spans of the range buttons; 0 is everything kept.
    static constexpr qint64 kSpans[] = {kMinute, 10 * kMinute, 60 * kMinute, 0};

    TrendWindow(const TrendStore &store, const QString &pageCaption, const QVector<Line> &lines,
                QWidget *parent = nullptr);

    // New samples are in the store.
    void dataChanged();

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);
    // One of kSpans: the view shows that much, ending now when live.
    void setSpan(qint64 spanMs);
    qint64 visibleFrom() const { return m_from; }
    qint64 visibleTo() const { return m_to; }
    // Zooms the time axis about a time (factor < 1 zooms in); live views keep their end.
    void zoom(double factor, qint64 anchorMs);
    // Moves the view back (negative) or on in time; stops following the live end.
    void pan(qint64 deltaMs);
    void setLineVisible(int line, bool visible);

    // What the readout says for the mouse at that time: the nearest samples and their time.
    QString readoutAt(qint64 timeMs) const;

    QChart *chart() const { return m_chart; }
    // The drawn pieces of a line: runs of samples between gaps, as (time, value) points.
    QVector<QVector<QPointF>> drawnSegments(int line) const;
    // The marks of samples that are no finite number, at the top (+Inf) or bottom edge.
    QVector<QPointF> drawnMarks(int line) const;

    // Lines per value beyond this many runs in view are drawn as dots.
    static constexpr int kMaxSegments = 64;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Plot
    {
        Line line;
        QVector<QLineSeries *> segments;
        QScatterSeries *dots = nullptr;
        QScatterSeries *marks = nullptr;
        QValueAxis *axis = nullptr;
        QColor color;
        bool visible = true;
        int used = 0;  // segments holding points
    };

    void scheduleRefresh();
    void refresh();
    void updateRange();
    void followLive();
    QLineSeries *segment(Plot &plot, int index);
    void showReadout(qint64 timeMs);
    void updatePauseButton();

    const TrendStore &m_store;
    QChar m_decimalPoint;
    QVector<Plot> m_plots;
    QChart *m_chart = nullptr;
    TrendChartView *m_view = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QButtonGroup *m_spanButtons = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QLabel *m_readout = nullptr;
    QTimer *m_clockTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    qint64 m_span = 10 * kMinute;  // 0: everything
    qint64 m_from = 0;
    qint64 m_to = 0;
    bool m_paused = false;
    qint64 m_hoverMs = -1;
    QElapsedTimer m_lastRefresh;
};

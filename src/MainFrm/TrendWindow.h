#pragma once

#include "TrendView.h"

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

// The values of one auto-read page over time, drawn from the store the window keeps while
// auto-read runs. Which stretch of time shows and what is drawn over it are the TrendView's; the
// window draws that and turns its buttons, the wheel and drags into the view's steps.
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

    static constexpr qint64 kMinute = TrendView::kMinute;
    static constexpr auto &kSpans = TrendView::kSpans;

    TrendWindow(const TrendStore &store, const QString &pageCaption, const QVector<Line> &lines,
                QWidget *parent = nullptr);

    // New samples are in the store.
    void dataChanged();

    // What these do to the view: see TrendView.
    bool isPaused() const { return m_view.isPaused(); }
    void setPaused(bool paused);
    void setSpan(qint64 spanMs);
    qint64 visibleFrom() const { return m_view.from(); }
    qint64 visibleTo() const { return m_view.to(); }
    void zoom(double factor, qint64 anchorMs);
    void pan(qint64 deltaMs);
    void setLineVisible(int line, bool visible);

    // What the readout says for the mouse at that time: the nearest samples and their time.
    QString readoutAt(qint64 timeMs) const;

    QChart *chart() const { return m_chart; }
    // The drawn pieces of a line: runs of samples between gaps, as (time, value) points.
    QVector<QVector<QPointF>> drawnSegments(int line) const;
    // The marks of samples that are no finite number, at the top (+Inf) or bottom edge.
    QVector<QPointF> drawnMarks(int line) const;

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
        int used = 0;  // segments holding points
    };

    void scheduleRefresh();
    void refresh();
    QLineSeries *segment(int line, int index);
    void showReadout(qint64 timeMs);
    void updatePauseButton();

    const TrendStore &m_store;
    QChar m_decimalPoint;
    QVector<Plot> m_plots;
    QVector<QValueAxis *> m_axes;  // by the view's axis index
    QChart *m_chart = nullptr;
    TrendView m_view;
    TrendChartView *m_chartView = nullptr;
    QDateTimeAxis *m_timeAxis = nullptr;
    QButtonGroup *m_spanButtons = nullptr;
    QPushButton *m_pauseButton = nullptr;
    QLabel *m_readout = nullptr;
    QTimer *m_clockTimer = nullptr;
    QTimer *m_refreshTimer = nullptr;
    qint64 m_hoverMs = -1;
    QElapsedTimer m_lastRefresh;
};

// What a trend window shows, without a window: how the view moves with the span buttons, pause,
// the wheel, dragging and the clock, how a line breaks into runs, dots and marks, and which
// samples set the value axes.
#include "TrendStore.h"
#include "TrendView.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Milliseconds of this size lie far below 2^53, so a time survives the trip through a double, as
// in QPointF's x, without losing a millisecond.
constexpr qint64 kNow = 1'700'000'000'000;  // the test's clock starts here

// Rounds instead of truncating, since a decimal such as 0.2 has no exact double and its product
// could land just under the whole millisecond. Empty text converts to 0, so a reading without "@"
// falls on kNow itself.
qint64 ms(const QString &seconds)
{
    return qint64(std::llround(seconds.toDouble() * 1000));
}

// The subtraction is done in integers, before the double. QString::number keeps six significant
// digits, enough for the widest view here, -86400.
QString seconds(qint64 t)
{
    return QString::number(double(t - kNow) / 1000);
}

// "12.5", "inf", "-inf", "nan"; nullopt for "gap".
std::optional<double> reading(const QString &text)
{
    // A gap has to stay apart from "nan": feed() turns nullopt into addGap(), while NaN goes to
    // add() as a reading, which the view marks.
    if (text == QLatin1String("gap"))
        return std::nullopt;
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double v = text.toDouble(&ok);
    // A typo in a table row aborts the run; otherwise it would quietly be fed as 0.
    if (!ok)
        qFatal("bad reading %s", qPrintable(text));
    return v;
}

// Readings given as "value@seconds" relative to kNow, blank separated, in time order.
void feed(TrendStore &store, int value, const QString &readings)
{
    // Skipping empty parts lets a row pass "" for a value that has no samples at all.
    for (const QString &item : readings.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList fields = item.split(QLatin1Char('@'));
        const std::optional<double> v = reading(fields.value(0));
        const qint64 t = kNow + ms(fields.value(1));
        if (v)
            store.add(value, t, *v);
        else
            store.addGap(value, t);
    }
}

// Six digits hide the rounding of the padded axis bounds, so 1 - 0.08 * 5 reads as 0.6.
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// "1 2 | 4 5" for runs of values.
QString runsText(const QVector<QVector<QPointF>> &runs)
{
    // Only the y values are printed; where runs begin and end shows in the separators. No runs at
    // all gives an empty string.
    QStringList out;
    for (const auto &run : runs) {
        QStringList values;
        for (const QPointF &p : run)
            values << number(p.y());
        out << values.join(QLatin1Char(' '));
    }
    return out.join(QStringLiteral(" | "));
}

// "top@-140 bottom@-120": where each mark sits against its axis, and when.
QString marksText(const QList<QPointF> &marks, const TrendView::Axis &axis)
{
    // Marks are expected 3 % of the axis height inside its edge. On 0.6..6.4 that is 0.174, so
    // "top" means y = 6.226 and "bottom" y = 0.774.
    const double inset = (axis.high - axis.low) * 0.03;
    QStringList out;
    for (const QPointF &p : marks) {
        // The comparison is relative because the inset is computed in floating point. A mark
        // anywhere else prints its y, so the failure message shows where it landed.
        const QString edge = qFuzzyCompare(p.y(), axis.high - inset) ? QStringLiteral("top")
                             : qFuzzyCompare(p.y(), axis.low + inset) ? QStringLiteral("bottom")
                                                                     : QStringLiteral("y=") + number(p.y());
        out << edge + QLatin1Char('@') + seconds(qint64(p.x()));
    }
    return out.join(QLatin1Char(' '));
}

QString axisText(const TrendView::Axis &axis)
{
    return number(axis.low) + QStringLiteral("..") + number(axis.high);
}

} // namespace

// Each _data function fills the table for the test of the same name, which runs once per row with
// a store and view of its own. Times in the tables are seconds relative to kNow, so negative ones
// are in the past.
class TestTrendView : public QObject
{
    Q_OBJECT
private slots:
    void viewMoves_data();
    void viewMoves();
    void lineBreaksIntoRuns_data();
    void lineBreaksIntoRuns();
    void manyRunsBecomeDots();
    void axesOverWhatIsInView_data();
    void axesOverWhatIsInView();
};

void TestTrendView::viewMoves_data()
{
    // The page's values are 0 and 1 of the store; 2 is another page's.
    QTest::addColumn<QString>("value0");
    QTest::addColumn<QString>("value1");
    QTest::addColumn<QString>("value2");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expected");  // seconds from the clock's start

    // A sample an hour back and one a second back: "everything" then starts at -3600, and no
    // sample lies ahead of the clock.
    const QString hour = QStringLiteral("1@-3600 1@-1");
    QTest::newRow("opens live on ten minutes") << hour << "" << "" << "" << "-600..0 live";
    QTest::newRow("span button, live") << hour << "" << "" << "span 60" << "-60..0 live";
    // Value 1 sets the start at -7200. Value 2 has an older sample at -9000, which must not count
    // because the view is not given that value.
    QTest::newRow("everything: from the page's oldest sample")
        << "1@-3600 1@-1" << "1@-7200" << "1@-9000" << "span 0" << "-7200..0 live";
    QTest::newRow("everything, nothing kept: the last minute") << "" << "" << "" << "span 0" << "-60..0 live";
    // The oldest sample is 0.2 s old, so the view is widened to one second rather than being 0.2 s
    // wide.
    QTest::newRow("everything, kept just now: a second") << "1@-0.2" << "" << "" << "span 0" << "-1..0 live";
    // The newest sample lies 5 s ahead of the clock, so the ten minutes run from 5 - 600 = -595 to
    // 5.
    QTest::newRow("the clock behind the newest sample: the view ends there")
        << "1@-10" << "" << "1@5" << "" << "-595..5 live";
    QTest::newRow("live, the view moves on with the clock") << hour << "" << "" << "tick 30" << "-570..30 live";
    QTest::newRow("paused, it stays") << hour << "" << "" << "pause tick 30" << "-600..0 paused";
    QTest::newRow("resumed, it catches up") << hour << "" << "" << "pause tick 30 resume" << "-570..30 live";
    QTest::newRow("paused, a span button keeps the end") << hour << "" << "" << "pause tick 30 span 60"
                                                         << "-60..0 paused";
    // Unlike a fixed span, which keeps the paused end at 0, span 0 takes the clock's present 30 as
    // its end, and the view still stays paused.
    QTest::newRow("paused, everything is shown as it is now") << hour << "" << "" << "pause tick 30 span 0"
                                                              << "-3600..30 paused";
    // While live the anchor at -100 has no effect: 3600 s halves to 1800 s and the end remains at
    // the clock.
    QTest::newRow("live zoom keeps ending now") << hour << "" << "" << "span 3600 zoom 0.5@-100" << "-1800..0 live";
    // 60 * 0.001 would be 0.06 s, which the lower limit raises to 2 s. The next row meets the
    // upper limit the same way: 3600 * 100 is cut to 86400 s.
    QTest::newRow("zoomed in to two seconds at most") << hour << "" << "" << "span 60 zoom 0.001@0" << "-2..0 live";
    QTest::newRow("zoomed out to a day at most") << hour << "" << "" << "span 3600 zoom 100@0" << "-86400..0 live";
    // -450 is a quarter into -600..0, and stays a quarter into the half as wide view.
    QTest::newRow("paused zoom keeps the time under the mouse") << hour << "" << "" << "pause zoom 0.5@-450"
                                                                << "-525..-225 paused";
    // The anchor 100 is past the end at 0 and is taken as 0, so the end stays put while the width
    // halves to 300 s.
    QTest::newRow("an anchor past the view counts as its edge") << hour << "" << "" << "pause zoom 0.5@100"
                                                                << "-300..0 paused";
    // Zooming about the middle of -600..0 gives -450..-150. On resuming, that width of 300 s is
    // kept and moved to end at 60, hence -240..60.
    QTest::newRow("resumed after a zoom, the zoomed width follows")
        << hour << "" << "" << "pause zoom 0.5@-300 tick 60 resume" << "-240..60 live";
    // The pan takes -600..0 to -720..-120, and the later tick leaves it there because the drag has
    // paused the view.
    QTest::newRow("a drag pauses and moves the view") << hour << "" << "" << "pan -120 tick 30" << "-720..-120 paused";
    QTest::newRow("after a drag a span button keeps the end") << hour << "" << "" << "pan -120 span 60"
                                                              << "-180..-120 paused";
}

void TestTrendView::viewMoves()
{
    QFETCH(QString, value0);
    QFETCH(QString, value1);
    QFETCH(QString, value2);
    QFETCH(QString, steps);
    QFETCH(QString, expected);

    TrendStore store(3);
    feed(store, 0, value0);
    feed(store, 1, value1);
    feed(store, 2, value2);
    qint64 now = kNow;
    // The clock is captured by reference, so a "tick" that changes now is seen by the view at
    // once. Each pair names a value of the store and the axis its line is drawn on; value 2 is
    // left out on purpose.
    TrendView view(store, {{0, 0}, {1, 0}}, [&now] { return now; });
    const QStringList words = steps.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        const QString &step = words[i];
        if (step == QLatin1String("pause")) {
            view.setPaused(true);
        } else if (step == QLatin1String("resume")) {
            // No follow() comes after this step, so setPaused(false) itself has to bring the view
            // up to the clock.
            view.setPaused(false);
        } else if (step == QLatin1String("span")) {
            // Steps with an argument consume the next word through ++i, so the loop doesn't take
            // it for a step. A missing word would read as 0.
            view.setSpan(ms(words.value(++i)));
        } else if (step == QLatin1String("pan")) {
            view.pan(ms(words.value(++i)));
        } else if (step == QLatin1String("tick")) {  // the clock goes on and the window redraws
            // The clock has to move before follow(), which reads it: a live view then ends at the
            // new time, a paused one stays.
            now += ms(words.value(++i));
            view.follow();
        } else if (step == QLatin1String("zoom")) {
            const QStringList zoom = words.value(++i).split(QLatin1Char('@'));
            // The factor is a plain number, below 1 to zoom in; the anchor is an absolute time, so
            // kNow is added.
            view.zoom(zoom.value(0).toDouble(), kNow + ms(zoom.value(1)));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    const QString got = seconds(view.from()) + QStringLiteral("..") + seconds(view.to()) +
                        (view.isPaused() ? QStringLiteral(" paused") : QStringLiteral(" live"));
    QCOMPARE(got, expected);
}

void TestTrendView::lineBreaksIntoRuns_data()
{
    QTest::addColumn<QString>("readings");  // one a second, the last a second ago
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("dots");
    QTest::addColumn<QString>("marks");  // with the reading's index
    QTest::newRow("no break") << "1 2 3" << "1 2 3" << "" << "";
    QTest::newRow("one missed poll splits the line") << "1 2 gap 4 5" << "1 2 | 4 5" << "" << "";
    QTest::newRow("a stale stretch") << "1 2 gap gap gap 6 7" << "1 2 | 6 7" << "" << "";
    QTest::newRow("a lone reading between gaps is a dot") << "1 2 gap 4 gap 6 7" << "1 2 | 6 7" << "4" << "";
    QTest::newRow("gaps first and last") << "gap 2 3 gap" << "2 3" << "" << "";
    QTest::newRow("a lone reading") << "5" << "" << "5" << "";
    QTest::newRow("+Inf breaks the line, marked on top") << "10 11 inf 12 13" << "10 11 | 12 13" << "" << "top@2";
    QTest::newRow("-Inf and NaN are marked at the bottom")
        << "10 11 -inf 12 13 nan 14 15" << "10 11 | 12 13 | 14 15" << "" << "bottom@2 bottom@5";
    // The Inf and the gap next to it must not leave an empty run between them; only the Inf gets a
    // mark.
    QTest::newRow("a non-finite value beside a gap: one break") << "1 2 inf gap 3 4" << "1 2 | 3 4" << ""
                                                                << "top@2";
    // The 3 at index 3 has a non-finite neighbour on either side, so no line can reach it and it
    // becomes a dot, with marks at 2 and 4.
    QTest::newRow("a non-finite value alone between them: a dot") << "1 2 nan 3 inf 4 5" << "1 2 | 4 5" << "3"
                                                                  << "bottom@2 top@4";
    QTest::newRow("nothing but Inf: only the mark") << "inf" << "" << "" << "top@0";
}

void TestTrendView::lineBreaksIntoRuns()
{
    QFETCH(QString, readings);
    QFETCH(QString, lines);
    QFETCH(QString, dots);
    QFETCH(QString, marks);
    const QStringList items = readings.split(QLatin1Char(' '));
    TrendStore store(1);
    // With three readings t0 is 3 s before the clock and the last reading 1 s before it, so none
    // lies in the future.
    const qint64 t0 = kNow - qint64(items.size()) * 1000;
    for (int i = 0; i < items.size(); ++i) {
        const std::optional<double> v = reading(items[i]);
        if (v)
            store.add(0, t0 + i * 1000, *v);
        else
            store.addGap(0, t0 + i * 1000);
    }
    TrendView view(store, {{0, 0}}, [] { return kNow; });
    // Span 0 stretches the view back to the first reading, so each row is in view whatever its
    // length.
    view.setSpan(0);
    const TrendView::Frame frame = view.frame(100);
    const TrendView::Trace &trace = frame.traces.value(0);
    QCOMPARE(runsText(trace.lines), lines);
    // The dots are wrapped as a single run, which prints them separated by blanks and without "|".
    QCOMPARE(runsText({trace.dots}), dots);
    QStringList markAt;
    // Only the half of the axis a mark lies in is checked here; axesOverWhatIsInView() checks its
    // exact place.
    const double mid = (frame.axes.value(0).low + frame.axes.value(0).high) / 2;
    for (const QPointF &p : trace.marks)
        markAt << (p.y() > mid ? QStringLiteral("top@") : QStringLiteral("bottom@")) +
                      QString::number((qint64(p.x()) - t0) / 1000);
    QCOMPARE(markAt.join(QLatin1Char(' ')), marks);
}

void TestTrendView::manyRunsBecomeDots()
{
    // Seventy two-sample runs: the first kMaxSegments are lines, the later ones dots.
    TrendStore store(1);
    // Six runs beyond the limit. Run i holds the values 2i and 2i + 1 a second apart, then a gap,
    // and so takes 3 s.
    const int runs = TrendView::kMaxSegments + 6;
    qint64 t = kNow - qint64(runs) * 3000;
    for (int i = 0; i < runs; ++i) {
        store.add(0, t, 2 * i);
        store.add(0, t + 1000, 2 * i + 1);
        store.addGap(0, t + 2000);
        t += 3000;
    }
    TrendView view(store, {{0, 0}}, [] { return kNow; });
    view.setSpan(0);
    const TrendView::Trace trace = view.frame(1000).traces.value(0);
    QCOMPARE(trace.lines.size(), TrendView::kMaxSegments);
    // The last line is run 63 of 0..69, which starts seven periods of 3 s before the clock and
    // holds 126 and 127.
    QCOMPARE(trace.lines.last(), (QVector<QPointF>{{double(kNow - 7 * 3000), 2.0 * 63},
                                                   {double(kNow - 7 * 3000 + 1000), 2.0 * 63 + 1}}));
    // Runs 64 to 69 give both their samples as dots, twelve in all, from 128 to 139.
    QCOMPARE(trace.dots.size(), 2 * 6);
    QCOMPARE(trace.dots.first().y(), 2.0 * 64);
    QCOMPARE(trace.dots.last().y(), 2.0 * 69 + 1);
}

void TestTrendView::axesOverWhatIsInView_data()
{
    // The view is -160..-100 s. Line 1 shares line 0's axis or has its own; line 2 is on line 0's.
    QTest::addColumn<QString>("line0");
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("hide1");
    QTest::addColumn<QString>("axes");
    QTest::addColumn<QString>("drawn0");  // line 0's lines, then dots, and marks
    QTest::addColumn<QString>("marks1");

    // The values span 5, and 8 % of that is 0.4, hence the axis 0.6..6.4 in the rows using this.
    const QString inView = QStringLiteral("1@-150 6@-110");
    const QString other = QStringLiteral("100@-150 200@-110");
    QTest::newRow("8 % of the values' range either side")
        << inView << "" << "" << true << false << "0.6..6.4" << "1 6" << "";
    // The samples at -170 and -90 are the nearest ones outside the view. They are drawn so that
    // the line reaches both edges, yet the axis stays that of 1 and 6.
    QTest::newRow("spikes just outside the view: drawn to its edges, not scaled for")
        << "1000@-170 1@-150 6@-110 -1000@-90" << "" << "" << true << false << "0.6..6.4" << "1000 1 6 -1000" << "";
    QTest::newRow("non-finite values leave the scale, marked at its edges")
        << "1@-150 inf@-140 -inf@-130 nan@-120 6@-110" << "" << "" << true << false << "0.6..6.4"
        << "1 | 6; top@-140 bottom@-130 bottom@-120" << "";
    // A single value has no range to take 8 % of. For 3, 5 % would be just 0.15, so half a unit is
    // used; for -1000 in the next row 5 % is 50.
    QTest::newRow("one small value: half a unit either side")
        << "3@-150" << "" << "" << true << false << "2.5..3.5" << "3" << "";
    QTest::newRow("one large value: 5 % either side")
        << "-1000@-150" << "" << "" << true << false << "-1050..-950" << "-1000" << "";
    QTest::newRow("nothing finite in view: 0..1")
        << "inf@-150" << "" << "" << true << false << "0..1" << "; top@-150" << "";
    // The 5 lies before the view, so it is still drawn as the neighbour outside but gives the axis
    // no range.
    QTest::newRow("nothing in view: 0..1") << "5@-300" << "" << "" << true << false << "0..1" << "5" << "";
    // The difference of the two values, 3.4e308, is more than a double holds, so padding computed
    // from it would be infinite.
    QTest::newRow("at the double's limits: unpadded")
        << "-1.7e308@-150 1.7e308@-110" << "" << "" << true << false << "-1.7e+308..1.7e+308" << "-1.7e+308 1.7e+308"
        << "";
    // Together the lines span 1..11, and 8 % of 10 gives 0.8 either side.
    QTest::newRow("lines of one axis share its range")
        << "1@-150" << "11@-150" << "" << true << false << "0.2..11.8" << "1" << "";
    QTest::newRow("a hidden line leaves the shared range")
        << "1@-150" << "11@-150" << "" << true << true << "0.5..1.5" << "1" << "";
    QTest::newRow("a hidden line's marks sit on the shared axis")
        << "1@-150 2@-140" << "nan@-150" << "" << true << true << "0.92..2.08" << "1 2" << "bottom@-150";
    QTest::newRow("each axis its own range")
        << inView << other << "" << false << false << "0.6..6.4 92..208" << "1 6" << "";
    QTest::newRow("a unit's lines share its axis past another unit's")
        << "1@-150" << other << "11@-150" << false << false << "0.2..11.8 92..208" << "1" << "";
    QTest::newRow("a hidden line's own axis: 0..1")
        << inView << "100@-150 inf@-130 200@-110" << "" << false << true << "0.6..6.4 0..1" << "1 6" << "top@-130";
}

void TestTrendView::axesOverWhatIsInView()
{
    QFETCH(QString, line0);
    QFETCH(QString, line1);
    QFETCH(QString, line2);
    QFETCH(bool, shared);
    QFETCH(bool, hide1);
    QFETCH(QString, axes);
    QFETCH(QString, drawn0);
    QFETCH(QString, marks1);

    TrendStore store(3);
    feed(store, 0, line0);
    feed(store, 1, line1);
    feed(store, 2, line2);
    TrendView view(store, {{0, 0}, {1, shared ? 0 : 1}, {2, 0}}, [] { return kNow; });
    view.setSpan(TrendView::kMinute);
    // The span gives -60..0, and the pan moves it to -160..-100 and pauses it, leaving room for
    // samples on both sides of the view.
    view.pan(-100 * 1000);
    // The rows' times make sense only against this view, so a wrong start fails here, before the
    // axes are compared.
    QCOMPARE(seconds(view.from()), QStringLiteral("-160"));
    view.setLineVisible(1, !hide1);
    const TrendView::Frame frame = view.frame(100);
    QStringList axisTexts;
    for (const TrendView::Axis &axis : frame.axes)
        axisTexts << axisText(axis);
    QCOMPARE(axisTexts.join(QLatin1Char(' ')), axes);
    const TrendView::Trace &trace = frame.traces[0];
    const QString marks = marksText(trace.marks, frame.axes[0]);
    QVector<QVector<QPointF>> pieces = trace.lines;
    // Each dot becomes a piece of its own after the lines, so two lone readings print as "1 | 6"
    // and not as one run.
    for (const QPointF &dot : trace.dots)
        pieces.append({dot});
    QCOMPARE(runsText(pieces) + (marks.isEmpty() ? QString() : QStringLiteral("; ") + marks), drawn0);
    // Marks are measured against the axis their own line uses; with a shared axis that is axis 0,
    // as the frame then has no second one.
    QCOMPARE(marksText(frame.traces[1].marks, frame.axes[shared ? 0 : 1]), marks1);
}

// No application object or event loop is needed: the clock is passed in and each step calls the
// view directly.
QTEST_APPLESS_MAIN(TestTrendView)
#include "test_trend_view.moc"

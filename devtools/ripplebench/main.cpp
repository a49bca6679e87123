// Shows the banner in a window as the program does and reports what it costs while the window
// sits idle: CPU % of one core with the window shown (the banner rippling), then hidden, then
// minimized, for each of a few runs, and the median of the runs. Each run also measures the floor:
// a widget of the banner's size that repaints one pixel at the banner's frame rate and computes
// nothing, which is what the toolkit and the display cost for the frames alone.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Headless.h"
#include "ProcessStats.h"
#include "Stats.h"
#include "WaterImage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QSize kBannerSize(1320, 95);

// Paint events of the banner: one per frame shown, plus any the window itself asks for.
class PaintCounter : public QObject
{
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++frames;
        return QObject::eventFilter(watched, event);
    }
};

// A sky-and-sea banner with some texture, so refraction has something to bend.
QImage bannerPicture(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(20, 60, 140));
    sky.setColorAt(0.5, QColor(90, 160, 220));
    sky.setColorAt(1, QColor(10, 40, 90));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(QColor(255, 255, 255, 90));
    for (int x = 0; x < size.width(); x += 12)
        painter.drawLine(x, 0, x + size.height(), size.height());
    QFont font = painter.font();
    font.setPixelSize(size.height() / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("serialdesk"));
    return picture;
}

// Repaints one pixel every frame, the way the banner repaints what its water moved.
class PixelTicker : public QWidget
{
public:
    explicit PixelTicker(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_dark = !m_dark;
            repaint(0, 0, 1, 1);
        });
        m_timer.start(20);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), m_dark ? Qt::black : Qt::white);
    }

private:
    QTimer m_timer;
    bool m_dark = false;
};

struct Phase
{
    double cpuPercent = 0;
    int frames = 0;
    double seconds = 0;
};

// Lets the event loop run for ms and measures what the process spent meanwhile.
Phase idleFor(int ms, PaintCounter &counter)
{
    counter.frames = 0;
    const double cpuBefore = ProcessStats::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    Phase phase;
    phase.seconds = double(wall.elapsed()) / 1000.0;
    phase.cpuPercent = 100.0 * (ProcessStats::processCpuSeconds() - cpuBefore) / phase.seconds;
    phase.frames = counter.frames;
    return phase;
}

struct Run
{
    Phase shown;
    Phase hidden;
    Phase minimized;
    Phase floor;
};

// A window the size of the banner's panel, with the measured widget where the banner sits in it.
struct BenchWindow
{
    QWidget window;
    PaintCounter counter;

    explicit BenchWindow(const QString &title)
    {
        window.setWindowTitle(title);
        window.resize(kBannerSize.width() + 2, kBannerSize.height() + 2);
    }
    void place(QWidget *widget)
    {
        widget->setGeometry(QRect(QPoint(1, 1), kBannerSize));
        widget->installEventFilter(&counter);
    }
    void show()
    {
        window.show();
        // The first paint of the window is start-up, not idle.
        idleFor(500, counter);
    }
};

// One window, built fresh, through the three states. The banner sits in its frame panel as in the
// main window, so hiding and minimizing reach it through its top-level window.
Run measureOnce(int shownMs, int pausedMs, const QString &savePath)
{
    BenchWindow bench(QStringLiteral("ripplebench"));
    auto *banner = new WaterImage(&bench.window);
    bench.place(banner);
    banner->setPicture(bannerPicture(kBannerSize));
    banner->setDamping(5);
    banner->setRippleRadius(3);
    banner->setInterval(20);
    banner->setRandomDropDelay(100);
    banner->setActive(true);
    bench.show();

    Run run;
    run.shown = idleFor(shownMs, bench.counter);
    if (!savePath.isEmpty())
        banner->grab().save(savePath);
    bench.window.hide();
    run.hidden = idleFor(pausedMs, bench.counter);
    bench.window.showMinimized();
    run.minimized = idleFor(pausedMs, bench.counter);
    return run;
}

// The same window with the one-pixel ticker where the banner was.
Phase measureFloor(int shownMs)
{
    BenchWindow bench(QStringLiteral("ripplebench floor"));
    bench.place(new PixelTicker(&bench.window));
    bench.show();
    return idleFor(shownMs, bench.counter);
}

QString describe(const Phase &phase)
{
    return QStringLiteral("%1 % (%2 paints, %3 per second)")
            .arg(phase.cpuPercent, 0, 'f', 2)
            .arg(phase.frames)
            .arg(phase.frames / phase.seconds, 0, 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CPU % of one core the idle banner costs: window shown, hidden, minimized; and beside "
                                                    "it the floor, one pixel repainted at the same frame rate."));
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Time with the window shown, per run."),
                                           QStringLiteral("seconds"), QStringLiteral("20"));
    const QCommandLineOption pausedOption(QStringLiteral("paused-seconds"),
                                          QStringLiteral("Time with the window hidden, and again minimized, per run."),
                                          QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs; the median is reported."),
                                        QStringLiteral("count"), QStringLiteral("3"));
    const QCommandLineOption saveOption(QStringLiteral("save"), QStringLiteral("Save the last frame shown to this file."),
                                        QStringLiteral("file"));
    parser.addOptions({secondsOption, pausedOption, runsOption, saveOption});
    parser.process(app);

    bool secondsOk = false;
    bool pausedOk = false;
    bool runsOk = false;
    const double seconds = parser.value(secondsOption).toDouble(&secondsOk);
    const double pausedSeconds = parser.value(pausedOption).toDouble(&pausedOk);
    const int runs = parser.value(runsOption).toInt(&runsOk);
    if (!secondsOk || seconds <= 0 || !pausedOk || pausedSeconds <= 0 || !runsOk || runs <= 0) {
        std::fprintf(stderr, "ripplebench: --seconds and --paused-seconds take a positive number, --runs a positive count\n");
        return 2;
    }

    std::printf("banner %dx%d in its window, damping 5, radius 3, frames every 20 ms, a drop every ~100 ms\n",
                kBannerSize.width(), kBannerSize.height());
    std::printf("CPU %% of one core; %.0f s shown, then %.0f s hidden and %.0f s minimized, per run\n", seconds,
                pausedSeconds, pausedSeconds);
    std::vector<double> shown;
    std::vector<double> hidden;
    std::vector<double> minimized;
    std::vector<double> floor;
    for (int run = 1; run <= runs; ++run) {
        const QString savePath = run == runs ? parser.value(saveOption) : QString();
        Run result = measureOnce(int(seconds * 1000), int(pausedSeconds * 1000), savePath);
        result.floor = measureFloor(int(seconds * 1000));
        std::printf("run %d: shown %s; hidden %s; minimized %s; floor, one pixel a frame %s\n", run,
                    qPrintable(describe(result.shown)), qPrintable(describe(result.hidden)),
                    qPrintable(describe(result.minimized)), qPrintable(describe(result.floor)));
        std::fflush(stdout);
        shown.push_back(result.shown.cpuPercent);
        hidden.push_back(result.hidden.cpuPercent);
        minimized.push_back(result.minimized.cpuPercent);
        floor.push_back(result.floor.cpuPercent);
    }
    std::printf("median of %d: shown %.2f %%, hidden %.2f %%, minimized %.2f %%, floor %.2f %% of one core\n", runs,
                median(shown), median(hidden), median(minimized), median(floor));
    return 0;
}

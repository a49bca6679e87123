// Shows the banner as the main window does and reports what it costs:
//   ripplebench [seconds] [--save frame.png]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "WaterImage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Counts the paint events of the object it is installed on. The base class's result is passed on,
// so the event still reaches the widget and gets painted.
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

// RUSAGE_SELF covers all threads of the process. Whole seconds and microseconds are summed apart:
// 1 s + 250000 us user and 0 s + 500000 us system give 1.75.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A sky-and-sea banner with some texture, so refraction has something to bend.
QImage bannerPicture(const QSize &size)
{
    // A new QImage holds undefined pixels; the gradient fill below covers them all.
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(20, 60, 140));
    sky.setColorAt(0.5, QColor(90, 160, 220));
    sky.setColorAt(1, QColor(10, 40, 90));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(QColor(255, 255, 255, 90));
    // Each line runs at 45 degrees, as it moves right by the same number of pixels as it goes
    // down.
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

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication is constructed, because the platform plugin is chosen there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int seconds = 20;
    QString savePath;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // A --save without a path falls through to the number branch, fails to convert and prints
        // the usage.
        if (args[i] == QLatin1String("--save") && i + 1 < args.size()) {
            savePath = args[++i];
        } else {
            bool ok = false;
            seconds = args[i].toInt(&ok);
            if (!ok || seconds <= 0) {
                std::fprintf(stderr, "usage: ripplebench [seconds] [--save frame.png]\n");
                return 2;
            }
        }
    }

    const QSize bannerSize(1320, 95);
    WaterImage water;
    water.setFixedSize(bannerSize);
    water.setPicture(bannerPicture(bannerSize));
    water.setDamping(5);
    water.setRippleRadius(3);
    water.setInterval(20);
    water.setRandomDropDelay(100);
    PaintCounter counter;
    // Installed before show(), so the first paint is counted too.
    water.installEventFilter(&counter);
    water.show();
    water.setActive(true);

    // The timer can only fire once exec() runs. A coarse timer may be off by 5 %, which is a whole
    // second in 20.
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    // Read after the setup, so drawing the picture and building the widget are not charged to the
    // animation.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    app.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;

    // The CPU and wall times are already taken, so grabbing and writing the image doesn't add to
    // them.
    if (!savePath.isEmpty())
        water.grab().save(savePath);

    std::printf("banner        %dx%d, damping %d, radius %d, interval %d ms, drops every ~%d ms\n", bannerSize.width(),
                bannerSize.height(), water.damping(), water.rippleRadius(), water.interval(), water.randomDropDelay());
    std::printf("wall seconds  %.2f\n", elapsed);
    std::printf("frames drawn  %d (%.1f per second)\n", counter.frames, counter.frames / elapsed);
    std::printf("CPU seconds   %.3f\n", cpu);
    // 0.5 CPU seconds in 20 s of wall time print as 2.50 %. Several busy threads could take this
    // above 100.
    std::printf("CPU of 1 core %.2f %%\n", 100.0 * cpu / elapsed);
    return 0;
}

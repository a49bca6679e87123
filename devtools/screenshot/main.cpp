// serialdesk-screenshot [--lang zh|en] [--dark] DIR PORT OUT.png [--trend SECONDS] [--record CSV] [--menus]
// Opens the window on DIR's config.xml, connects to PORT (a running serialdesk-device), reads the
// last parameter page, turns auto-read on, and saves the window as it looks a few seconds later, at the
// screen's pixel ratio (QT_SCALE_FACTOR=2 gives a picture twice the size). With --trend, auto-read
// runs that long and the picture shows the first page's trend window beside the main window;
// --record records the values to CSV meanwhile; --menus puts the context menus of the parameter
// pages, the auto-read pages and the receive area beside the picture.
#include "FlowTabWidget.h"
#include "TForm_Main.h"
#include "TrafficRecorder.h"
#include "TrendWindow.h"
#include "UiLanguage.h"
#include "ValueHistory.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QToolButton>
#include <QTimer>

#include <cstdio>

// The work runs from timers queued here and fired by the event loop at the end: parameter reads at
// 300 ms, auto-read at 800 ms, the picture at 4500 ms or later. The delays are fixed; no step
// checks that the one before it got its answers. Exit code 2 means bad arguments, 1 that recording
// could not start or the picture could not be saved, 0 that it was saved.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a picture of the window connected to a device."));
    parser.addHelpOption();
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("The window's language (default zh)."),
                                  QStringLiteral("zh|en"), QStringLiteral("zh"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Under a dark desktop palette."));
    parser.addOption(lang);
    parser.addOption(dark);
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The folder with config.xml and banner.jpg."));
    parser.addPositionalArgument(QStringLiteral("PORT"), QStringLiteral("The running device's port."));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("Where the picture goes."));
    const QCommandLineOption trendOption(QStringLiteral("trend"),
                                         QStringLiteral("Poll this long, then show the first trend window too."),
                                         QStringLiteral("SECONDS"));
    const QCommandLineOption recordOption(QStringLiteral("record"), QStringLiteral("Record the values to this CSV."),
                                          QStringLiteral("CSV"));
    parser.addOption(trendOption);
    parser.addOption(recordOption);
    const QCommandLineOption menusOption(QStringLiteral("menus"), QStringLiteral("Show the context menus beside."));
    parser.addOption(menusOption);
    // Handles --help and unknown options itself by ending the process, so only the positional
    // count and the option values are left to check.
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        std::fputs("usage: serialdesk-screenshot DIR PORT OUT.png\n", stderr);
        return 2;
    }
    const QString out = args.at(2);
    const auto language = parseUiLanguage(parser.value(lang));
    if (!language) {
        std::fputs("serialdesk-screenshot: --lang takes zh or en\n", stderr);
        return 2;
    }
    // Comes before the window is built, because a tr() call in a constructor uses the translators
    // installed at that moment.
    installUiTranslators(&app, *language);
    if (parser.isSet(dark)) {
        // Fusion draws from the application palette, whereas a native style may ignore parts of
        // it.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(desktopDarkPalette());
    }
    // form and driver live on main's stack, and the timer handlers hold references to them. That
    // holds up because main stays in exec() until the handlers have run.
    TForm_Main form(args.at(0));
    form.show();
    WindowDriver driver(&form);
    driver.connectTo(args.at(1));

    // Every row of the last parameter page read (the example's MODBUS registers), that page shown.
    const QVector<RowPage> &paramPages = form.rows().pages(RowKind::Param);
    if (!paramPages.isEmpty()) {
        driver.control<FlowTabWidget>("pg_DYNC")->setCurrentIndex(int(paramPages.size()) - 1);
        // Each read button is the context object of its own timer, so a button destroyed early
        // simply drops its click.
        for (int row : paramPages.last().rows)
            QTimer::singleShot(300, form.rowWidgets().at(row).read, &QPushButton::click);
    }
    const QString record = parser.value(recordOption);
    // Comes 500 ms after the read clicks. Auto-read and recording are switched on in the same
    // handler, so no event is processed between them.
    QTimer::singleShot(800, &form, [&driver, &form, record] {
        driver.control<QRadioButton>("rbtn_Hex")->setChecked(true);
        driver.control<QCheckBox>("chb_AutoRead")->setChecked(true);
        // An empty name means no recording was asked for. On failure exit() only asks the event
        // loop to stop: the rest of this handler still runs, but the picture timer no longer
        // fires.
        if (!record.isEmpty() && !form.valueHistory()->startRecording(record))
            QApplication::exit(1);
        // The last auto-read page: the example's typed values.
        auto *pages = driver.control<FlowTabWidget>("pg_AUTO");
        pages->setCurrentIndex(pages->count() - 1);
    });
    // toInt() gives 0 when the option is absent or not a number, and 0 means no trend window.
    const int trendSeconds = parser.value(trendOption).toInt();
    const bool menus = parser.isSet(menusOption);
    // With --trend 10 this fires at 14500 ms, 13.7 s after auto-read was switched on.
    QTimer::singleShot(4500 + trendSeconds * 1000, &form, [&form, &driver, out, trendSeconds, menus] {
        QImage picture = form.grab().toImage();
        if (trendSeconds > 0) {
            TrendWindow *trend = form.valueHistory()->openTrend(0);
            trend->setSpan(TrendWindow::kMinute);
            trend->resize(760, form.height());
            // Lets the new size take effect before dataChanged(); the second call below handles
            // what that queued, so the grab shows the finished window.
            QApplication::processEvents();
            trend->dataChanged();
            QApplication::processEvents();
            const QImage right = trend->grab().toImage();
            // Leaves an 8 pixel gap in the fill colour: images of 1000 x 700 and 760 x 700 give
            // one of 1768 x 700. The taller of the two sets the height.
            QImage both(picture.width() + right.width() + 8, std::max(picture.height(), right.height()),
                        QImage::Format_RGB32);
            both.fill(Qt::darkGray);
            QPainter painter(&both);
            painter.drawImage(0, 0, picture);
            painter.drawImage(picture.width() + 8, 0, right);
            // Ended before the assignment, so that the image is no longer being painted on when
            // picture takes it over.
            painter.end();
            picture = both;
        }
        if (menus) {
            QList<QImage> shots;
            // adjustSize() gives the menu the size its entries need, as it may not have been laid
            // out on screen before the grab.
            const auto shoot = [&shots](QMenu *menu) {
                menu->adjustSize();
                shots << menu->grab().toImage();
                menu->close();
            };
            QWidget *tab = driver.control<FlowTabWidget>("pg_DYNC")->tabButton(0);
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), tab->mapToGlobal(QPoint(4, 4)));
            // sendEvent() returns only after the tab has handled the event, so a menu opened by
            // the handler can be looked up on the next line. If none is found, the picture just
            // lacks it.
            QApplication::sendEvent(tab, &event);
            if (auto *menu = form.findChild<QMenu *>(QStringLiteral("paramSetMenu")))
                shoot(menu);
            shoot(form.valueHistory()->createMenu(0, &form));
            shoot(form.trafficRecorder()->createMenu(&form));
            // Menus are stacked in one column, each followed by 8 pixels: heights 100, 60 and 80
            // add up to 264 and are drawn at y 0, 108 and 176.
            int height = 0;
            int width = 0;
            for (const QImage &shot : std::as_const(shots)) {
                height += shot.height() + 8;
                width = std::max(width, shot.width());
            }
            // picture may already contain the trend window, in which case the menus go to the
            // right of both. The image grows taller if the column needs it.
            QImage both(picture.width() + width + 8, std::max(picture.height(), height), QImage::Format_RGB32);
            both.fill(Qt::darkGray);
            QPainter painter(&both);
            painter.drawImage(0, 0, picture);
            int y = 0;
            for (const QImage &shot : std::as_const(shots)) {
                painter.drawImage(picture.width() + 8, y, shot);
                y += shot.height() + 8;
            }
            painter.end();
            picture = both;
        }
        // No format is passed, so Qt picks it from the file name's suffix; an unknown suffix makes
        // save() return false.
        const bool saved = picture.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        // Ends the exec() below, which returns this code from main.
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

// serialdesk-screenshot DIR PORT OUT.png [--trend SECONDS] [--record CSV]
// Opens the window on DIR's config.xml, connects to PORT (a running serialdesk-device), reads a
// parameter, turns auto-read on, and saves the window as it looks a few seconds later. With
// --trend, auto-read runs that long and the picture shows the first page's trend window beside
// the main window; --record records the values to CSV meanwhile.
#include "FlowTabWidget.h"
#include "TForm_Main.h"
#include "TrendWindow.h"
#include "ValueHistory.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a picture of the window connected to a device."));
    parser.addHelpOption();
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
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 3) {
        std::fputs("usage: serialdesk-screenshot DIR PORT OUT.png\n", stderr);
        return 2;
    }
    const QString out = args.at(2);
    TForm_Main form(args.at(0));
    form.show();
    WindowDriver driver(&form);
    driver.connectTo(args.at(1));

    QTimer::singleShot(300, driver.rowButton(WindowCaptions::kRead, 1), &QPushButton::click);
    const QString record = parser.value(recordOption);
    QTimer::singleShot(800, &form, [&driver, &form, record] {
        driver.control<QRadioButton>("rbtn_Hex")->setChecked(true);
        driver.control<QCheckBox>("chb_AutoRead")->setChecked(true);
        if (!record.isEmpty() && !form.valueHistory()->startRecording(record))
            QApplication::exit(1);
        // The last auto-read page: the example's typed values.
        auto *pages = driver.control<FlowTabWidget>("pg_AUTO");
        pages->setCurrentIndex(pages->count() - 1);
    });
    const int trendSeconds = parser.value(trendOption).toInt();
    QTimer::singleShot(4500 + trendSeconds * 1000, &form, [&form, out, trendSeconds] {
        QImage picture = form.grab().toImage();
        if (trendSeconds > 0) {
            TrendWindow *trend = form.valueHistory()->openTrend(0);
            trend->setSpan(TrendWindow::kMinute);
            trend->resize(760, form.height());
            QApplication::processEvents();
            trend->dataChanged();
            QApplication::processEvents();
            const QImage right = trend->grab().toImage();
            QImage both(picture.width() + right.width() + 8, std::max(picture.height(), right.height()),
                        QImage::Format_RGB32);
            both.fill(Qt::darkGray);
            QPainter painter(&both);
            painter.drawImage(0, 0, picture);
            painter.drawImage(picture.width() + 8, 0, right);
            painter.end();
            picture = both;
        }
        const bool saved = picture.save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

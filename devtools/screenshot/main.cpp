// serialdesk-screenshot DIR PORT OUT.png
// Opens the window on DIR's config.xml, connects to PORT (a running serialdesk-device), reads a
// parameter, turns auto-read on, and saves the window as it looks a few seconds later.
#include "FlowTabWidget.h"
#include "TForm_Main.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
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
    QTimer::singleShot(800, &form, [&driver] {
        driver.control<QRadioButton>("rbtn_Hex")->setChecked(true);
        driver.control<QCheckBox>("chb_AutoRead")->setChecked(true);
        // The last auto-read page: the example's typed values.
        auto *pages = driver.control<FlowTabWidget>("pg_AUTO");
        pages->setCurrentIndex(pages->count() - 1);
    });
    QTimer::singleShot(4500, &form, [&form, out] {
        const bool saved = form.grab().save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

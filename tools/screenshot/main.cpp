// serialdesk-screenshot DIR PORT OUT.png
// Opens the window on DIR's config.xml, connects to PORT (a running serialdesk-device), reads a
// parameter, turns auto-read on, and saves the window as it looks a few seconds later.
#include "TForm_Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: serialdesk-screenshot DIR PORT OUT.png\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[3]);
    TForm_Main form(QString::fromLocal8Bit(argv[1]));
    form.show();
    form.findChild<QComboBox *>(QStringLiteral("cbb_Port"))->setEditText(QString::fromLocal8Bit(argv[2]));
    form.findChild<QPushButton *>(QStringLiteral("btn_Connect"))->click();

    QPushButton *read = nullptr;
    for (QPushButton *b : form.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("读取") && b->property("tag").toInt() == 1)
            read = b;
    QTimer::singleShot(300, read, &QPushButton::click);
    QTimer::singleShot(800, &form, [&form] {
        form.findChild<QRadioButton *>(QStringLiteral("rbtn_Hex"))->setChecked(true);
        form.findChild<QCheckBox *>(QStringLiteral("chb_AutoRead"))->setChecked(true);
    });
    QTimer::singleShot(4500, &form, [&form, out] {
        const bool saved = form.grab().save(out);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

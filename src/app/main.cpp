#include "AppRoutines.h"
#include "TForm_Main.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    pinLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("serialdesk"));
    // The installed menu entry and icon; desktops match the window to them by these names.
    QApplication::setDesktopFileName(QStringLiteral("org.serialdesk.serialdesk"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("serialdesk")));
    TForm_Main Form_Main;
    Form_Main.show();
    return QApplication::exec();
}

#include "TForm_Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("serialdesk"));
    TForm_Main Form_Main;
    Form_Main.show();
    return QApplication::exec();
}

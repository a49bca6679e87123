#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The window's messages and file dialogs, one look for all of them. They open without a
// nested event loop: polls and received data go on being handled while they are shown.
namespace Dialogs {

// An information box over parent, found by tests through WindowDriver::messages().
QMessageBox *showMessage(QWidget *parent, const QString &text);

// Asks for a file to write, starting in the user's documents folder and proposing baseName
// with %1 replaced by the current date and time; its suffix is added when the user types none.
void askSaveFile(QWidget *parent, const QString &title, const QString &baseName, const QString &filter,
                 const std::function<void(const QString &)> &chosen);

// Asks for an existing file to read, starting in the user's documents folder.
void askOpenFile(QWidget *parent, const QString &title, const QString &filter,
                 const std::function<void(const QString &)> &chosen);

} // namespace Dialogs

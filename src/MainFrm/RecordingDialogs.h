#pragma once

#include <QString>

#include <functional>

class QWidget;

// The dialogs of the recording functions. Both open without a nested event loop: polls and
// received data go on being handled while they are shown.
namespace RecordingDialogs {

// A warning box over parent, found by tests like the window's own messages.
void showMessage(QWidget *parent, const QString &text);

// A save dialog in the user's documents folder proposing baseName with %1 replaced by the
// current date and time; then calls chosen with the path.
void askSaveFile(QWidget *parent, const QString &title, const QString &baseName, const QString &filter,
                 const std::function<void(const QString &)> &chosen);

} // namespace RecordingDialogs

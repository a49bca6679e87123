/*
 * Builds heap-allocated Qt dialogs that are still open when the call returns and delete themselves
 * on close, so a chosen path arrives later through a callback.
 */
#include "RecordingDialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace RecordingDialogs {

void showMessage(QWidget *parent, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void askSaveFile(QWidget *parent, const QString &title, const QString &baseName, const QString &filter,
                 const std::function<void(const QString &)> &chosen)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Digits and a hyphen only, so the stamp fits in a file name: at 14:07:09 it ends in 140709.
    const QString name = baseName.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    auto *dialog = new QFileDialog(parent, title, QDir(folder).filePath(name), filter);
    dialog->setObjectName(QStringLiteral("saveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Taken from the proposed name: "a.csv" gives "csv", added when the user types a name without
    // an extension.
    dialog->setDefaultSuffix(QFileInfo(name).suffix());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling emits no fileSelected, so chosen then never runs; parent as context drops the
    // connection when it is destroyed.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, chosen);
    dialog->open();
}

} // namespace RecordingDialogs

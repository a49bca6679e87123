/*
 * Shows message boxes and file choosers without blocking the caller: each is started with open(),
 * and a chosen path arrives later through the callback. Both choosers are built by one helper and
 * get their own mode before they open. Cancelling calls nothing back, and every dialog deletes
 * itself once closed.
 */
#include "Dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace Dialogs {

namespace {

QFileDialog *fileDialog(QWidget *parent, const QString &title, const QString &start, const QString &filter,
                        const std::function<void(const QString &)> &chosen)
{
    auto *dialog = new QFileDialog(parent, title, start, filter);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: the same on every desktop, and one tests can answer.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The connection keeps its own copy of the callback, and with parent as context it is dropped
    // when parent is destroyed. A null parent would leave the callback unconnected.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, chosen);
    return dialog;
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

// The returned pointer is good only until the box closes.
QMessageBox *showMessage(QWidget *parent, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(), text,
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

void askSaveFile(QWidget *parent, const QString &title, const QString &baseName, const QString &filter,
                 const std::function<void(const QString &)> &chosen)
{
    // baseName needs a "%1" for the time stamp: "set-%1.csv" becomes "set-yyyyMMdd-HHmmss.csv"
    // with the digits filled in. The stamp has no colons, which Windows forbids in file names.
    const QString name = baseName.arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QFileDialog *dialog = fileDialog(parent, title, QDir(documentsFolder()).filePath(name), filter, chosen);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an ending gets the proposed one, so "set" is returned as "set.csv".
    dialog->setDefaultSuffix(QFileInfo(name).suffix());
    dialog->open();
}

void askOpenFile(QWidget *parent, const QString &title, const QString &filter,
                 const std::function<void(const QString &)> &chosen)
{
    QFileDialog *dialog = fileDialog(parent, title, documentsFolder(), filter, chosen);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
}

} // namespace Dialogs

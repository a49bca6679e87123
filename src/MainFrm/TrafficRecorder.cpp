/*
 * Saves the received text to a file and logs serial traffic in both directions. Chunks signalled
 * by SerialComm go through record, which drops them unless startLog has succeeded. The context
 * menu of the view leads to the two file choosers, whose callbacks call saveShown or startLog with
 * the chosen path. Logging ends through stopLog or at the first failed write.
 */
#include "TrafficRecorder.h"

#include "LineFile.h"
#include "ReceiveArea.h"
#include "Dialogs.h"
#include "SerialComm.h"

#include <QDateTime>
#include <QMenu>
#include <QPlainTextEdit>

TrafficRecorder::TrafficRecorder(QWidget *window, QPlainTextEdit *view, ReceiveArea *area, SerialComm *comm)
    : QObject(window)
    , m_window(window)
    , m_view(view)
    , m_area(area)
{
    connect(comm, &SerialComm::receiveData, this,
            [this](const QByteArray &chunk) { record(TrafficLog::Direction::Rx, chunk); });
    connect(comm, &SerialComm::sent, this, [this](const QByteArray &bytes) { record(TrafficLog::Direction::Tx, bytes); });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = createMenu(m_view);
        // Nothing else keeps this popup, so it deletes itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_view->viewport()->mapToGlobal(pos));
    });
}

QMenu *TrafficRecorder::createMenu(QWidget *parent)
{
    QMenu *menu = m_view->createStandardContextMenu();
    // Passing the window flags keeps the menu a popup; setParent with the parent alone would turn
    // it into an embedded child.
    menu->setParent(parent, menu->windowFlags());
    menu->addSeparator();
    menu->addAction(tr("保存接收区…"), this, &TrafficRecorder::chooseSaveFile);
    if (isLogging())
        menu->addAction(tr("停止记录"), this, &TrafficRecorder::stopLog);
    else
        menu->addAction(tr("记录收发到文件…"), this, &TrafficRecorder::chooseLogFile);
    return menu;
}

void TrafficRecorder::chooseSaveFile()
{
    Dialogs::askSaveFile(m_window, tr("保存接收区"), QStringLiteral("received-%1.txt"),
                                  tr("文本文件 (*.txt)"), [this](const QString &path) { saveShown(path); });
}

void TrafficRecorder::chooseLogFile()
{
    Dialogs::askSaveFile(m_window, tr("记录收发到文件"), QStringLiteral("traffic-%1.txt"),
                                  tr("文本文件 (*.txt)"), [this](const QString &path) { startLog(path); });
}

bool TrafficRecorder::saveShown(const QString &path)
{
    // What waits for the next display batch is part of what the user sees.
    m_area->flush();
    LineFile file;
    if (!file.open(path) || !file.write(m_view->toPlainText().toUtf8())) {
        Dialogs::showMessage(m_window, tr("无法保存接收区。\n%1").arg(file.error()));
        return false;
    }
    file.close();
    return true;
}

bool TrafficRecorder::startLog(const QString &path)
{
    if (!m_log.start(path)) {
        Dialogs::showMessage(m_window, tr("无法开始记录收发。\n%1").arg(m_log.error()));
        return false;
    }
    return true;
}

void TrafficRecorder::stopLog()
{
    m_log.stop();
}

void TrafficRecorder::record(TrafficLog::Direction direction, const QByteArray &bytes)
{
    if (!m_log.isRecording() || m_log.record(QDateTime::currentDateTime(), direction, bytes))
        return;
    // The reason is read before stop, so it does not depend on what stop does to it. Stopping
    // before the message means bytes that arrive while it shows take the early return instead of
    // failing again.
    const QString why = m_log.error();
    m_log.stop();
    Dialogs::showMessage(m_window, tr("收发记录已停止。\n%1").arg(why));
}

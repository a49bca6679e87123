#pragma once

#include "TrafficLog.h"

#include <QObject>

class QMenu;
class QPlainTextEdit;
class ReceiveArea;
class SerialComm;

// The receive area's file functions: saving what it shows, and logging every byte both ways
// (polls included) while the user wants it. Adds its entries to the area's own context menu.
class TrafficRecorder : public QObject
{
    Q_OBJECT
public:
    TrafficRecorder(QWidget *window, QPlainTextEdit *view, ReceiveArea *area, SerialComm *comm);

    // The receive area's context menu with the file entries; the caller owns it.
    QMenu *createMenu(QWidget *parent);
    void chooseSaveFile();
    void chooseLogFile();
    // False (with a message) when the file cannot be written.
    bool saveShown(const QString &path);
    bool startLog(const QString &path);
    void stopLog();
    bool isLogging() const { return m_log.isRecording(); }

private:
    void record(TrafficLog::Direction direction, const QByteArray &bytes);

    QWidget *m_window;
    QPlainTextEdit *m_view;
    ReceiveArea *m_area;
    TrafficLog m_log;
};

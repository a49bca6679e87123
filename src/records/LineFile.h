#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file the user asked to record into, written one line at a time. Each line goes to the system
// as it comes (no buffer in this process), so a crash or an unplugged device loses nothing that
// was already written. A line the disk cannot take whole is taken out again: the file holds whole
// lines only. The first failure (disk full, file or folder removed, drive gone) closes the file;
// error() then gives the system's reason.
class LineFile
{
public:
    // Creates or empties the file. False with error() when it cannot.
    bool open(const QString &path);
    bool write(const QByteArray &line);
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    QString error() const { return m_error; }

private:
    void fail(const QString &why);

    QFile m_file;
    QString m_path;
    QString m_error;
};

#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs in a temporary folder), to see what a program does when
// the disk is full. Mounting needs the right to (root, as the CI runs); without it isValid() is
// false and errorString() says why, so a test can skip.
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isValid() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Takes every byte still free; files placed before keep theirs. False if it could not.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

#pragma once

#include <QString>
#include <QTemporaryDir>

// A disk of a few KiB for one test to fill up: a tmpfs mounted on a folder of its own, gone with
// the object. A write that overflows it is cut short and the next one fails with ENOSPC, as on a
// real full disk (unlike /dev/full, which takes nothing at all). Mounting needs root or
// CAP_SYS_ADMIN; without, isMounted() is false and error() says why, for the test to skip.
class SmallDisk
{
public:
    explicit SmallDisk(int kib = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Takes every byte still free into a file "filler"; files placed before keep theirs.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

/*
 * Mounts a 64 KiB tmpfs over a temporary folder and can use up its space. Call fill only when
 * isValid() is true: without the mount, the filler would go to the file system that holds the
 * folder.
 */
#include "FullDisk.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

FullDisk::FullDisk()
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    if (::mount("serialdesk-test", m_dir.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=64k,mode=0755")
        != 0) {
        m_error = QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    // Runs before m_dir is destroyed, so the folder is no longer a mount point when it is removed.
    if (m_mounted)
        ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
}

bool FullDisk::fill()
{
    const int fd = ::open(filePath(QStringLiteral("filler")).toLocal8Bit().constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Whole blocks, then single bytes: a tmpfs hands out pages, a disk blocks.
    const QByteArray block(4096, 'f');
    // Sizes halve from 4096 to 1; 0 ends the loop.
    for (qsizetype size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    }
    // Read before close, which may change errno.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

/*
 * Mounts a tmpfs of a fixed size over a private temporary folder, so that a test can run into a
 * full disk. The constructor either mounts it or leaves the reason in m_error, and m_mounted then
 * decides whether the destructor has a mount to detach. fill() uses up the free space through a
 * file on that mount.
 */
#include "SmallDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(int kib)
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    const QByteArray where = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + QByteArray::number(kib) + 'k';
    if (::mount("serialdesk-test", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.constData())
        != 0) {
        m_error = QStringLiteral("cannot mount a %1 KiB tmpfs (root or CAP_SYS_ADMIN needed): %2")
                      .arg(kib)
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // Lazily: a file the test left open must not keep the mount behind.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Whole blocks, then single bytes: a tmpfs hands out pages, a disk blocks.
    const QByteArray block(4096, 'f');
    // Halves from 4096 down to 1: each smaller size takes up what the larger left, and the failing
    // one-byte write sets the errno read below.
    for (qsizetype size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

#include "LineFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool LineFile::open(const QString &path)
{
    close();
    m_path = path;
    m_error.clear();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_error = QCoreApplication::translate("LineFile", "无法写入 %1：%2")
                      .arg(QDir::toNativeSeparators(path), m_file.errorString());
        return false;
    }
    return true;
}

bool LineFile::write(const QByteArray &line)
{
    if (!m_file.isOpen())
        return false;
    // Straight to the descriptor: QFile gives no reason for a short write ("Unknown error").
    const int fd = m_file.handle();
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is followed by one that fails and says why (ENOSPC, EFBIG, EIO...).
        const int reason = n < 0 ? errno : ENOSPC;
        // The part of the line that got in goes again: the file ends on a whole line.
        // Shrinking a file needs no room; should it fail all the same, the reason above stands.
        if (done > 0 && start >= 0) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, start);
        }
        fail(QString::fromLocal8Bit(std::strerror(reason)));
        return false;
    }
    // Writes into a file whose folder was removed succeed and vanish with it: say so instead.
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        fail(QCoreApplication::translate("LineFile", "文件或其所在的文件夹已被删除"));
        return false;
    }
    return true;
}

void LineFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

void LineFile::fail(const QString &why)
{
    m_error = QCoreApplication::translate("LineFile", "写入 %1 失败：%2").arg(QDir::toNativeSeparators(m_path), why);
    close();
}

#include "LineFile.h"

#include <QCoreApplication>
#include <QDir>

#include <sys/stat.h>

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
    if (m_file.write(line) != line.size()) {
        fail(m_file.errorString());
        return false;
    }
    // Writes into a file whose folder was removed succeed and vanish with it: say so instead.
    struct stat st{};
    if (::fstat(m_file.handle(), &st) == 0 && st.st_nlink == 0) {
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

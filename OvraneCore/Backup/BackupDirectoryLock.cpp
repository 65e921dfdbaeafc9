#include "Backup/BackupDirectoryLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

BackupDirectoryLock::BackupDirectoryLock(const QString& directory)
{
    const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + QLatin1String(fileName));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return;
    // Each lock opens its own description of the file, so threads of one process exclude
    // each other as processes do.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

BackupDirectoryLock::~BackupDirectoryLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

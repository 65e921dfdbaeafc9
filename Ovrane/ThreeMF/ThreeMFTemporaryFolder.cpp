/*
 * Creates, locks and deletes the private directory an extraction works in. The descriptor in
 * m_lock carries the flock for the object's life, and sweepLeftovers probes that same lock to tell
 * an abandoned directory from one in use. create() sweeps first, then makes the directory, locks
 * it and adds the package folder; remove() undoes this and also serves the destructor and move
 * assignment.
 */
#include "ThreeMF/ThreeMFTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void removeTree(const QString& path)
{
    std::error_code ignored;
    // remove_all never follows a symbolic link: it removes the link itself.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace

Result<ThreeMFTemporaryFolder, ThreeMFDecoderError> ThreeMFTemporaryFolder::create()
{
    // Concurrent first callers wait here until the sweep ends; later calls skip it.
    static std::once_flag swept;
    std::call_once(swept, [] { sweepLeftovers(); });

    const QString path = QDir::tempPath() + QLatin1Char('/') + QLatin1String(namePrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray encoded = QFile::encodeName(path);
    // A fresh name, created exclusively: an existing folder (or link) of that name is never reused.
    if (::mkdir(encoded.constData(), 0700) != 0)
        return fail(ThreeMFDecoderError::fileFailed(FileError{FileError::Kind::notWritable, path, errno}));
    const int lock = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before removeTree, whose system calls may overwrite it. No object owns the
    // directory yet, so it is deleted by hand.
    if (lock < 0) {
        const int code = errno;
        removeTree(path);
        return fail(ThreeMFDecoderError::fileFailed(FileError{FileError::Kind::notWritable, path, code}));
    }
    ::flock(lock, LOCK_EX);
    // From here the object owns path and descriptor, so an early return cleans up through its
    // destructor.
    ThreeMFTemporaryFolder folder(path, lock);
    if (::mkdirat(lock, packageFolderName, 0700) != 0)
        return fail(ThreeMFDecoderError::fileFailed(FileError{FileError::Kind::notWritable, folder.packagePath(), errno}));
    return folder;
}

// The source is left with an empty path and -1, for which remove() does nothing, so the directory
// keeps one owner.
ThreeMFTemporaryFolder::ThreeMFTemporaryFolder(ThreeMFTemporaryFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_lock(std::exchange(other.m_lock, -1))
{
}

ThreeMFTemporaryFolder& ThreeMFTemporaryFolder::operator=(ThreeMFTemporaryFolder&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, QString());
        m_lock = std::exchange(other.m_lock, -1);
    }
    return *this;
}

ThreeMFTemporaryFolder::~ThreeMFTemporaryFolder()
{
    remove();
}

QString ThreeMFTemporaryFolder::packagePath() const
{
    return m_path + QLatin1Char('/') + QLatin1String(packageFolderName);
}

void ThreeMFTemporaryFolder::remove()
{
    // Deleted while the lock is still held, so another process's sweep cannot claim the tree
    // halfway.
    if (!m_path.isEmpty())
        removeTree(m_path);
    if (m_lock >= 0)
        ::close(m_lock);
    m_path.clear();
    m_lock = -1;
}

int ThreeMFTemporaryFolder::sweepLeftovers(std::chrono::seconds minimumAge)
{
    const QDir temporary(QDir::tempPath());
    const QStringList names = temporary.entryList({QLatin1String(namePrefix) + QLatin1Char('*')},
                                                  QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    for (const QString& name : names) {
        const QString path = temporary.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat status {};
        // lstat looks at the entry itself, so a symbolic link fails the directory test.
        if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
            continue;
        const auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec));
        // The age limit covers the moment in create() between mkdir and flock, when a new
        // directory is still unlocked: with the default of 60 seconds, one modified 10 seconds ago
        // is skipped.
        if (now - modified < minimumAge)
            continue;
        const int lock = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue;
        // A live process holds the lock of the folder it works in.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            removeTree(path);
            ++removed;
        }
        ::close(lock);
    }
    return removed;
}

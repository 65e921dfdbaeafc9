/*
 * Judges a file by its size on disk, without opening it, and a model by a triangle count the
 * caller supplies.
 */
#include "Geometry/ModelLoadingLimits.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

Result<void, SceneLoadingError> ModelLoadingLimits::checkFileSize(const QString& path, std::int64_t maximumBytes,
                                                                  const QString& formatLabel)
{
    const QByteArray native = QFile::encodeName(path);
    // stat follows symbolic links, so the size is the target's; a dangling link gives ENOENT, like
    // a missing file.
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        if (std::int64_t(info.st_size) > maximumBytes)
            return fail(SceneLoadingError::tooLarge());
        return {};
    }
    // Nothing at the path: the reader reports the missing file. Something whose size cannot
    // be read: unreadable.
    const int error = errno;
    // ENOTDIR means a parent in the path is not a directory, so nothing can exist there either.
    if (error == ENOENT || error == ENOTDIR)
        return {};
    return fail(SceneLoadingError::unreadable(formatLabel));
}

Result<void, SceneLoadingError> ModelLoadingLimits::checkTriangleCount(std::int64_t count)
{
    if (count > maximumTriangleCount)
        return fail(SceneLoadingError::tooLarge());
    return {};
}

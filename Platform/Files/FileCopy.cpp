/*
 * Both public functions run the same copy() and differ only in the flag that reaches publish().
 * copy() opens the source, creates a temporary file, fills it through copyContents(), closes it,
 * then has publish() give it the final name. The two helpers return 0 or an errno, which copy()
 * turns into a FileError.
 */
#include "Files/FileCopy.h"

#include "Files/DescriptorIO.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileError errorAt(FileError::Kind kind, const QString& path, int systemError) { return FileError{kind, path, systemError}; }

// 0 when every byte of `in` went to `out`, else the errno of the failure.
int copyContents(int in, int out)
{
    bool kernelCopy = true;
    while (kernelCopy) {
        // Null offsets make the call use and advance the descriptors' own positions, so each pass,
        // and the buffered loop after a refusal, goes on where the last one stopped. One pass asks
        // for at most 1 << 30 bytes (1 GiB).
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0)
            return 0;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        kernelCopy = false; // the filesystems do not allow it: copy through a buffer
    }
    char buffer[128 * 1024];
    while (true) {
        const ssize_t read = ::read(in, buffer, sizeof buffer);
        if (read == 0)
            return 0;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (const int failed = DescriptorIO::writeAll(out, buffer, std::size_t(read)); failed != 0)
            return failed;
    }
}

// Moves the finished temporary file to its name; 0 or the errno of the failure.
int publish(const QByteArray& temporary, const QByteArray& destination, bool replacing)
{
    if (replacing)
        return ::rename(temporary.constData(), destination.constData()) == 0 ? 0 : errno;
    // A plain rename would replace an existing item; with RENAME_NOREPLACE the kernel checks and
    // renames in one step and gives EEXIST for a taken name.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A filesystem without the no-replace rename: a hard link fails just as surely on a taken name.
    if (::link(temporary.constData(), destination.constData()) != 0)
        return errno;
    ::unlink(temporary.constData());
    return 0;
}

Result<void, FileError> copy(const QString& source, const QString& destination, bool replacing)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errorAt(errno == ENOENT ? FileError::Kind::notFound : FileError::Kind::notReadable, source, errno));
    const QFileInfo target(destination);
    QString temporary;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        // Placed in the destination's own folder, since neither a rename nor a hard link can cross
        // filesystems. For "/a/b.stl" and the random number 42 the name is
        // "/a/.b.stl.0000002a.tmp".
        temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName()
            + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // O_EXCL refuses a name already taken; the loop then draws another number, while any other
        // error ends it.
        out = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        // Kept before close(), which may change errno.
        const int error = errno;
        ::close(in);
        return fail(errorAt(FileError::Kind::notWritable, destination, error));
    }
    int failed = copyContents(in, out);
    ::close(in);
    // close() can report a write error that comes late; it counts only when the copy had not
    // failed already, so the first cause is kept.
    if (::close(out) != 0 && failed == 0)
        failed = errno;
    if (failed == 0)
        failed = publish(QFile::encodeName(temporary), QFile::encodeName(destination), replacing);
    if (failed != 0) {
        ::unlink(QFile::encodeName(temporary).constData());
        return fail(errorAt(FileError::Kind::ioFailure, destination, failed));
    }
    return {};
}

} // namespace

Result<void, FileError> FileCopy::copyReplacing(const QString& source, const QString& destination)
{
    return copy(source, destination, true);
}

Result<void, FileError> FileCopy::copyNew(const QString& source, const QString& destination)
{
    return copy(source, destination, false);
}

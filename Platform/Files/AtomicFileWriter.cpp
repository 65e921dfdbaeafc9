/*
 * Gathers bytes in a buffer and writes them to a hidden temporary file, which commit syncs and
 * renames into place. The calls run open, then writes with syncs between them as wanted, then
 * commit; cancel may come at any point and also runs on destruction and before each open. A
 * failure in open, write or syncWritten is stored and returned by later calls until the next open
 * clears it. m_fd and m_temporaryPath record what is left to close and to unlink.
 */
#include "Files/AtomicFileWriter.h"

#include "Files/DescriptorIO.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::size_t bufferCapacity = 1 << 20;

mode_t currentUmask()
{
    // umask can only be read by setting it; done once, before any thread writes files.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}
} // namespace

AtomicFileWriter::~AtomicFileWriter() { cancel(); }

Result<void, FileError> AtomicFileWriter::failWith(FileError::Kind kind, int systemError)
{
    m_failed = true;
    m_error = FileError{kind, m_destination, systemError};
    return fail(m_error);
}

Result<void, FileError> AtomicFileWriter::open(const QString& destination)
{
    cancel();
    m_destination = destination;
    m_failed = false;
    const QFileInfo info(destination);
    // The same folder keeps both names on one filesystem, which rename needs to replace the
    // destination in one step. For /tmp/a.txt the pattern is /tmp/.a.txt.XXXXXX.
    const QString pattern = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX");
    // mkostemp overwrites the X's in this array, so the real path is decoded from it below.
    QByteArray name = QFile::encodeName(pattern);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return failWith(errno == ENOENT ? FileError::Kind::notFound : FileError::Kind::notWritable, errno);
    // mkostemp creates 0600; a finished file gets the permissions a plain creation would give,
    // or those of the file it replaces.
    struct stat existing {};
    // A destination of 0600 stays 0600; a new file under umask 022 gets 0666 & ~022 = 0644.
    const mode_t mode = ::stat(QFile::encodeName(destination).constData(), &existing) == 0
        ? (existing.st_mode & 07777)
        : (0666 & ~currentUmask());
    ::fchmod(fd, mode);
    m_fd = fd;
    m_temporaryPath = QFile::decodeName(name);
    m_buffer.clear();
    m_buffer.reserve(bufferCapacity);
    return {};
}

Result<void, FileError> AtomicFileWriter::flushBuffer()
{
    if (const int error = DescriptorIO::writeAll(m_fd, m_buffer.data(), m_buffer.size()); error != 0)
        return failWith(FileError::Kind::ioFailure, error);
    m_buffer.clear();
    return {};
}

Result<void, FileError> AtomicFileWriter::write(const void* data, std::size_t size)
{
    if (m_failed)
        return fail(m_error);
    if (m_fd < 0)
        return failWith(FileError::Kind::notWritable, EBADF);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Never zero: a full buffer is flushed at once, and a failed flush blocks later writes.
        // With 1,000,000 bytes held, a write of 100,000 copies 48,576, flushes, then buffers the
        // other 51,424.
        const std::size_t room = bufferCapacity - m_buffer.size();
        const std::size_t chunk = size < room ? size : room;
        m_buffer.insert(m_buffer.end(), bytes, bytes + chunk);
        bytes += chunk;
        size -= chunk;
        if (m_buffer.size() == bufferCapacity) {
            if (auto flushed = flushBuffer(); !flushed)
                return flushed;
        }
    }
    return {};
}

Result<void, FileError> AtomicFileWriter::syncWritten()
{
    if (m_failed)
        return fail(m_error);
    if (m_fd < 0)
        return failWith(FileError::Kind::notWritable, EBADF);
    if (auto flushed = flushBuffer(); !flushed)
        return flushed;
    // fdatasync may leave out metadata that reading the data back does not need; commit does the
    // full fsync.
    if (::fdatasync(m_fd) != 0)
        return failWith(FileError::Kind::ioFailure, errno);
    return {};
}

Result<void, FileError> AtomicFileWriter::commit()
{
    if (m_failed) {
        const FileError error = m_error;
        cancel();
        return fail(error);
    }
    if (m_fd < 0)
        return fail(FileError{FileError::Kind::notWritable, m_destination, EBADF});
    if (auto flushed = flushBuffer(); !flushed) {
        cancel();
        return flushed;
    }
    // The contents must reach the disk before the rename, or a crash could leave the destination's
    // name on an incomplete file.
    if (::fsync(m_fd) != 0) {
        // Saved first, because the close and unlink in cancel() can change errno.
        const int error = errno;
        cancel();
        return fail(FileError{FileError::Kind::ioFailure, m_destination, error});
    }
    ::close(m_fd);
    // Cleared so that a later cancel() cannot close a descriptor number the system has since given
    // to another file.
    m_fd = -1;
    if (::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_destination).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
        m_temporaryPath.clear();
        return fail(FileError{FileError::Kind::notWritable, m_destination, error});
    }
    // The temporary name no longer exists after the rename, so there is nothing for cancel() to
    // unlink.
    m_temporaryPath.clear();
    // The rename itself is made durable by syncing the folder that holds the entry.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_destination).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// Repeating it does nothing more, as descriptor and path are reset. m_failed stays, so a failed
// writer still refuses writes.
void AtomicFileWriter::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporaryPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
        m_temporaryPath.clear();
    }
    m_buffer.clear();
}

Result<void, FileError> AtomicFileWriter::writeFile(const QString& destination, const QByteArray& contents)
{
    AtomicFileWriter writer;
    // On an early return the writer's destructor removes the temporary file.
    if (auto opened = writer.open(destination); !opened)
        return opened;
    if (auto written = writer.write(contents.constData(), static_cast<std::size_t>(contents.size())); !written)
        return written;
    return writer.commit();
}

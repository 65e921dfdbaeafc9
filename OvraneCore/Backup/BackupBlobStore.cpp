/*
 * Stores thumbnails as files named by their content: put() writes a blob unless its digest is
 * already there, and get() hashes what it reads to verify it. The folder holds the truth, so
 * lookups, totals and pruning go to the disk each time. An instance remembers only whether it has
 * unflushed writes and which blobs were written since beginCopy(). A copy therefore runs from
 * beginCopy() through its put() calls to syncToDisk(), and ends with endCopy() or discardCopy().
 */
#include "Backup/BackupBlobStore.h"

#include "Backup/BackupFaultPoints.h"
#include "Files/DescriptorIO.h"
#include "Logging/Log.h"
#include "Resources/CoreResources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileError fileError(const QString& path, int error) { return FileError::writeFailure(path, error); }

// Writes a new file beside its destination and renames it into place.
Result<void, FileError> writeBlob(const QString& destination, QByteArrayView bytes)
{
    // The temporary file shares the folder of its destination because rename() is atomic only
    // within one filesystem. Its name must keep matching the pattern in removeLeftovers().
    const QFileInfo info(destination);
    QByteArray name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkostemp() replaces the six X in place, so `name` holds the real path from here on.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(fileError(destination, errno));
    // Holds the first failure; later steps run only while it is zero, but the descriptor is closed
    // in any case. mkostemp() creates the file with mode 0600, hence the change to 0644.
    int error = 0;
    if (BackupFaultPoints::hit("blobWrite") == BackupFaultPoints::Action::fail)
        error = ENOSPC;
    if (!error)
        error = DescriptorIO::writeAll(fd, bytes.data(), size_t(bytes.size()));
    ::fchmod(fd, 0644);
    // Closing can report a write error that was delayed until then, so it is checked before the
    // rename makes the blob visible.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(name.constData(), QFile::encodeName(destination).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(name.constData());
        return fail(fileError(destination, error));
    }
    return {};
}

} // namespace

QString BackupBlobStore::StoreError::description() const
{
    return kind == Kind::missing ? CoreResources::text("Une vignette de la sauvegarde est introuvable.")
                                 : CoreResources::text("Une vignette de la sauvegarde est abîmée.");
}

Result<BackupBlobStore, FileError> BackupBlobStore::open(const QString& directory)
{
    if (!QDir().mkpath(directory))
        return fail(FileError{FileError::Kind::notWritable, directory, errno});
    return BackupBlobStore(directory);
}

QString BackupBlobStore::path(const BlobDigest& digest) const
{
    // A digest that starts with "ab12" gives the path ab/ab12… under the folder.
    return m_directory + QLatin1Char('/') + digest.value.left(2) + QLatin1Char('/') + digest.value;
}

Result<BlobDigest, FileError> BackupBlobStore::put(QByteArrayView bytes)
{
    return put(BlobDigest::of(bytes), bytes);
}

Result<BlobDigest, FileError> BackupBlobStore::put(const BlobDigest& digest, QByteArrayView bytes)
{
    const QString target = path(digest);
    struct stat info {};
    // A blob that was already there is not added to m_written, so discardCopy() cannot remove one
    // that an earlier copy relies on.
    if (::lstat(QFile::encodeName(target).constData(), &info) == 0)
        return digest;
    const QString folder = m_directory + QLatin1Char('/') + digest.value.left(2);
    // EEXIST is expected: digests with the same first two characters share the folder.
    if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0 && errno != EEXIST)
        return fail(fileError(folder, errno));
    if (auto written = writeBlob(target, bytes); !written)
        return fail(written.error());
    // Noted only after the rename succeeded; a failed write leaves nothing to flush or discard.
    m_unsynced = true;
    m_written.append(digest);
    BackupFaultPoints::hit("afterBlob");
    return digest;
}

void BackupBlobStore::discardCopy()
{
    for (const BlobDigest& digest : std::as_const(m_written)) {
        const QString blob = path(digest);
        ::unlink(QFile::encodeName(blob).constData());
        ::rmdir(QFile::encodeName(QFileInfo(blob).absolutePath()).constData()); // only when left empty
    }
    m_written.clear();
}

Result<QByteArray, BackupBlobStore::StoreError> BackupBlobStore::get(const BlobDigest& digest) const
{
    QFile file(path(digest));
    if (!file.open(QIODevice::ReadOnly))
        return fail(StoreError{StoreError::Kind::missing, digest});
    QByteArray bytes = file.readAll();
    // A read error counts as missing; corrupted is kept for bytes that were read in full but do
    // not match their digest.
    if (file.error() != QFileDevice::NoError)
        return fail(StoreError{StoreError::Kind::missing, digest});
    if (BlobDigest::of(bytes) != digest) {
        OVRANE_LOG_ERROR("backup") << "Vignette abîmée :" << digest.value;
        return fail(StoreError{StoreError::Kind::corrupted, digest});
    }
    return bytes;
}

bool BackupBlobStore::contains(const BlobDigest& digest) const
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path(digest)).constData(), &info) == 0;
}

QSet<BlobDigest> BackupBlobStore::storedDigests() const
{
    QSet<BlobDigest> digests;
    // Hidden entries are not listed, which leaves out the temporary files of writeBlob(). The
    // two-character folders are listed but fail the digest test.
    QDirIterator it(m_directory, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (BlobDigest::isValid(name))
            digests.insert(BlobDigest{name});
    }
    return digests;
}

// `keeping` must hold the digests of every copy that stays: a blob left out is deleted, even if a
// manifest still names it.
int BackupBlobStore::prune(const QSet<BlobDigest>& keeping) const
{
    int count = 0;
    for (const BlobDigest& digest : storedDigests()) {
        if (keeping.contains(digest))
            continue;
        ::unlink(QFile::encodeName(path(digest)).constData());
        ++count;
    }
    if (count > 0)
        OVRANE_LOG_INFO("backup") << "Vignettes effacées :" << count;
    // Empty two-character folders go; anything holding a file (even a hidden one) stays.
    const QDir root(m_directory);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = root.filePath(name);
        if (QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            ::rmdir(QFile::encodeName(folder).constData());
    }
    return count;
}

qint64 BackupBlobStore::totalBytes() const
{
    qint64 total = 0;
    for (const BlobDigest& digest : storedDigests()) {
        struct stat info {};
        // Adds up file lengths, not the disk blocks used; a blob that vanished since the listing
        // counts for nothing.
        if (::stat(QFile::encodeName(path(digest)).constData(), &info) == 0 && S_ISREG(info.st_mode))
            total += info.st_size;
    }
    return total;
}

bool BackupBlobStore::syncToDisk()
{
    if (!m_unsynced)
        return true;
    const int fd = ::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    // After a failure the flag stays set, so the next call tries again.
    m_unsynced = !synced;
    return synced;
}

void BackupBlobStore::removeLeftovers() const
{
    // Matches a dot, 64 lowercase hexadecimal digits, a dot and six letters or digits. A finished
    // blob has no leading dot and is left alone.
    static const QRegularExpression leftover(QStringLiteral("^\\.[0-9a-f]{64}\\.[A-Za-z0-9]{6}$"));
    QDirIterator it(m_directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (leftover.match(it.fileName()).hasMatch())
            ::unlink(QFile::encodeName(it.filePath()).constData());
    }
}

/*
 * Reads, lists, writes and removes files below one subfolder of the cloud folder, addressed by
 * relative paths with slashes. Such a path is cut into a folder part and a last name; openFolder()
 * walks the folder part one directory at a time, and the last name is then used relative to the
 * descriptor it returns, so a folder renamed or swapped meanwhile cannot redirect the operation.
 * Writing goes through a Writer, which fills a temporary file beside the target and gives it the
 * final name in commit(); destroying it uncommitted removes the temporary. System errors are
 * carried as errno values until fileError() or readError() turns them into a SyncError.
 */
#include "Sync/MirrorFolder.h"

#include "Files/DescriptorIO.h"
#include "Sync/SyncNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype writeBufferSize = 1 << 20;

// Closes a descriptor when it goes.
struct Descriptor {
    // -1 means nothing is owned. Copying is deleted because two owners would close the same number
    // twice, the second time perhaps closing a descriptor opened in between.
    int fd = -1;
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Hands the descriptor to the caller, who must close it; the destructor then does nothing.
    int release() { return std::exchange(fd, -1); }
};

// A name that stays inside the directory it is looked up in. An empty name is refused too, so
// "a//b" or a path ending in a slash fails instead of being silently tidied.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'));
}

// The folder part and the last name of a relative path.
std::pair<QString, QString> split(const QString& relative)
{
    // "a/b/c" gives "a/b" and "c"; "c" alone gives an empty folder part, which openFolder() takes
    // as the mirror's own top folder.
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QString(), relative};
    return {relative.left(slash), relative.mid(slash + 1)};
}

MirrorFolder::ItemKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return MirrorFolder::ItemKind::file;
    if (S_ISDIR(mode))
        return MirrorFolder::ItemKind::folder;
    // Links end up here, since the callers stat without following them.
    return MirrorFolder::ItemKind::other;
}

} // namespace

MirrorFolder::MirrorFolder(const QString& cloudFolder)
    : m_cloudFolder(QDir::cleanPath(cloudFolder)),
      m_root(QDir::cleanPath(cloudFolder) + QLatin1Char('/') + QLatin1String(SyncNames::folderName))
{
}

// This and the next builders only join strings. A bad device or digest is caught when the path is
// used, by the name checks there.
QString MirrorFolder::journalOf(const QString& device)
{
    return QLatin1String(SyncNames::journalFolder) + QLatin1Char('/') + device;
}

QString MirrorFolder::segmentOf(const QString& device, qint64 sequence)
{
    return journalOf(device) + QLatin1Char('/') + SyncNames::segmentName(sequence);
}

QString MirrorFolder::snapshotOf(const QString& name)
{
    return QLatin1String(SyncNames::snapshotsFolder) + QLatin1Char('/') + name;
}

QString MirrorFolder::descriptionOf(const QString& device)
{
    return QLatin1String(SyncNames::devicesFolder) + QLatin1Char('/') + SyncNames::deviceFileName(device);
}

QString MirrorFolder::thumbnailOf(const QString& digest)
{
    return QLatin1String(SyncNames::thumbnailsFolder) + QLatin1Char('/') + digest;
}

// Follows links, unlike isOwnFolder(): the cloud folder may itself be a link, the folders below it
// may not.
bool MirrorFolder::cloudFolderIsDirectory() const { return QFileInfo(m_cloudFolder).isDir(); }

// Returns a descriptor the caller must close, or -1 with the reason in `error`, which is left
// untouched on success. With `create`, missing steps are made on the way, but never the cloud
// folder itself.
int MirrorFolder::openFolder(const QString& relativeFolder, bool create, int& error) const
{
    // The cloud folder itself is the user's choice, reached as the user named it; from there
    // on, every step is one of ours and is never a link.
    Descriptor current(::open(QFile::encodeName(m_cloudFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0) {
        error = errno;
        return -1;
    }
    // The walk starts at the cloud folder, so the mirror's own folder name comes first and gets
    // the same checks as the steps after it.
    QStringList steps = QString::fromLatin1(SyncNames::folderName).split(QLatin1Char('/'));
    if (!relativeFolder.isEmpty())
        steps += relativeFolder.split(QLatin1Char('/'));
    for (const QString& step : std::as_const(steps)) {
        if (!isPlainName(step)) {
            error = EINVAL;
            return -1;
        }
        const QByteArray name = QFile::encodeName(step);
        int next = ::openat(current.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is fine: another process, such as a sync client, may have made the folder
            // since the failed open. The second open still refuses a link or a file put there.
            if (::mkdirat(current.fd, name.constData(), 0777) != 0 && errno != EEXIST) {
                error = errno;
                return -1;
            }
            next = ::openat(current.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // ENOTDIR is reported as ELOOP so that callers have one value to test for a foreign item
        // in the way; they turn it into `other`, notRegular or foreignItem.
        if (next < 0) {
            // A link or a file where a folder of ours belongs.
            error = errno == ENOTDIR ? ELOOP : errno;
            return -1;
        }
        ::close(current.release());
        current.fd = next;
    }
    return current.release();
}

std::optional<MirrorFolder::ItemKind> MirrorFolder::itemAt(const QString& relative) const
{
    const auto [folder, name] = split(relative);
    int error = 0;
    const Descriptor directory(openFolder(folder, false, error));
    // Something foreign in place of a parent folder counts as `other`, not as absent; any other
    // failure to reach the folder gives no value.
    if (directory.fd < 0)
        return error == ELOOP ? std::optional<ItemKind>(ItemKind::other) : std::nullopt;
    if (!isPlainName(name))
        return std::nullopt;
    struct stat info {};
    if (::fstatat(directory.fd, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return kindOf(info.st_mode);
}

bool MirrorFolder::exists(const QString& relative) const
{
    const std::optional<ItemKind> kind = itemAt(relative);
    // A link, a FIFO or a foreign item in the path therefore does not count as existing, though
    // its name is taken.
    return kind && *kind != ItemKind::other;
}

bool MirrorFolder::isOwnFolder(const QString& relativeFolder) const
{
    int error = 0;
    // The temporary Descriptor closes the folder again at the end of this statement.
    return Descriptor(openFolder(relativeFolder, false, error)).fd >= 0;
}

// An empty list also stands for a folder that is missing or could not be opened; isOwnFolder()
// tells these apart.
QList<MirrorFolder::Item> MirrorFolder::list(const QString& relativeFolder, Kinds kinds) const
{
    QList<Item> items;
    int error = 0;
    Descriptor directory(openFolder(relativeFolder, false, error));
    if (directory.fd < 0)
        return items;
    // closedir() closes the descriptor given to fdopendir(), so the stream gets a duplicate and
    // `directory` remains usable for fstatat() below.
    const int reading = ::dup(directory.fd);
    if (reading < 0)
        return items;
    DIR* stream = ::fdopendir(reading);
    if (!stream) {
        ::close(reading);
        return items;
    }
    while (const dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        // An entry removed since readdir() returned it is skipped rather than failing the whole
        // list.
        if (::fstatat(directory.fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const ItemKind kind = kindOf(info.st_mode);
        if ((kinds == Kinds::files && kind != ItemKind::file) || (kinds == Kinds::folders && kind != ItemKind::folder))
            continue;
        // The time is in milliseconds since the epoch: 2 s and 500000000 ns give 2500.
        items.append({QFile::decodeName(entry->d_name), kind,
                      qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000});
    }
    ::closedir(stream);
    // readdir() promises no order; sorting by name makes the result repeatable.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    return items;
}

QStringList MirrorFolder::names(const QString& relativeFolder, Kinds kinds) const
{
    QStringList names;
    for (const Item& item : list(relativeFolder, kinds))
        names.append(item.name);
    return names;
}

Result<QByteArray, MirrorFolder::ReadFault> MirrorFolder::read(const QString& relative, qint64 limit) const
{
    const auto [folder, name] = split(relative);
    int error = 0;
    const Descriptor directory(openFolder(folder, false, error));
    if (directory.fd < 0)
        return fail(error == ENOENT ? ReadFault::missing : error == ELOOP ? ReadFault::notRegular : ReadFault::unreadable);
    if (!isPlainName(name))
        return fail(ReadFault::missing);
    const QByteArray encoded = QFile::encodeName(name);
    // Looked at before it is opened: a FIFO or a device is never opened at all.
    struct stat before {};
    if (::fstatat(directory.fd, encoded.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errno == ENOENT ? ReadFault::missing : ReadFault::unreadable);
    if (!S_ISREG(before.st_mode))
        return fail(ReadFault::notRegular);
    if (before.st_size > limit)
        return fail(ReadFault::tooLarge);
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since the look
    // above, and O_NOFOLLOW makes a link fail with ELOOP.
    const Descriptor file(::openat(directory.fd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return fail(errno == ENOENT ? ReadFault::missing : errno == ELOOP ? ReadFault::notRegular : ReadFault::unreadable);
    // Replaced between the look and the opening: what was opened is looked at again.
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0)
        return fail(ReadFault::unreadable);
    if (!S_ISREG(opened.st_mode))
        return fail(ReadFault::notRegular);
    if (opened.st_size > limit)
        return fail(ReadFault::tooLarge);
    // A file that grows while it is read is read no further than its bound.
    QByteArray bytes;
    bytes.resize(qsizetype(opened.st_size));
    qsizetype filled = 0;
    for (;;) {
        // The size from fstat() is only a first guess, so a full buffer grows until read() returns
        // 0. With a limit of 1000, a 100-byte file fills its 100 bytes, the buffer grows to 1001,
        // the next read gives 0 and the result is cut back to 100. The one byte beyond the limit
        // is what reveals a file that is too long; an empty file also starts here, with no buffer
        // yet.
        if (filled == bytes.size()) {
            if (bytes.size() > limit)
                return fail(ReadFault::tooLarge);
            bytes.resize(std::min<qint64>(limit + 1, std::max<qint64>(bytes.size() * 2, 4096)));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(ReadFault::unreadable);
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit)
        return fail(ReadFault::tooLarge);
    bytes.truncate(filled);
    return bytes;
}

// A missing or oversized file is reported as segmentUnreadable like any other failed read; only an
// item that is not a regular file is told apart.
SyncError MirrorFolder::readError(ReadFault fault, const QString& relative, const QString& device)
{
    switch (fault) {
    case ReadFault::notRegular:
        return SyncError{SyncError::Kind::foreignItem, device, relative};
    case ReadFault::tooLarge:
    case ReadFault::missing:
    case ReadFault::unreadable:
        break;
    }
    return SyncError{SyncError::Kind::segmentUnreadable, device, relative};
}

SyncError MirrorFolder::fileError(int systemError, const QString& relative) const
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return SyncError{SyncError::Kind::diskFull, {}, QString::fromLocal8Bit(std::strerror(systemError))};
    case ENOENT:
        return SyncError{SyncError::Kind::folderMissing, {}, relative};
    // ELOOP comes from openFolder() or a refused link, EISDIR from renaming a file over a folder.
    case ELOOP:
    case EISDIR:
        return SyncError{SyncError::Kind::foreignItem, {}, relative};
    default:
        return SyncError{SyncError::Kind::folderNotWritable, {}, QString::fromLocal8Bit(std::strerror(systemError))};
    }
}

// Takes ownership of both descriptors. The directory stays open because the rename, the removal of
// the temporary and the final sync all work relative to it.
MirrorFolder::Writer::Writer(const MirrorFolder& folder, int directory, int file, QByteArray temporary, QByteArray name,
                             QString relative)
    : m_folder(folder), m_directory(directory), m_file(file), m_temporary(std::move(temporary)), m_name(std::move(name)),
      m_relative(std::move(relative))
{
    m_buffer.reserve(writeBufferSize);
}

MirrorFolder::Writer::~Writer()
{
    // Must come before the directory is closed, since cancel() unlinks through it. After a commit
    // it does nothing.
    cancel();
    if (m_directory >= 0)
        ::close(m_directory);
}

void MirrorFolder::Writer::cancel()
{
    if (m_file >= 0) {
        ::close(m_file);
        // -1 marks the writer as finished: later writes and commits fail with EBADF, and a second
        // cancel() has no effect.
        m_file = -1;
        ::unlinkat(m_directory, m_temporary.constData(), 0);
    }
}

Result<void, SyncError> MirrorFolder::Writer::flushBuffer()
{
    if (m_file < 0)
        return fail(m_folder.fileError(EBADF, m_relative));
    // A failed write ends the whole file: the temporary is removed at once, so a partial file can
    // never be committed.
    if (const int error = DescriptorIO::writeAll(m_file, m_buffer.constData(), size_t(m_buffer.size())); error != 0) {
        cancel();
        return fail(m_folder.fileError(error, m_relative));
    }
    m_buffer.clear();
    return {};
}

Result<void, SyncError> MirrorFolder::Writer::write(QByteArrayView bytes)
{
    if (m_file < 0)
        return fail(m_folder.fileError(EBADF, m_relative));
    m_buffer.append(bytes);
    // The buffer may pass its mark before it is flushed: two pieces of 600 KiB make 1200 KiB,
    // which go out together. Up to 1 MiB can thus wait in memory, and a full disk may show only in
    // commit().
    if (m_buffer.size() >= writeBufferSize)
        return flushBuffer();
    return {};
}

// True when the file now bears its final name; false when `replace` is off and the name was
// already taken, in which case the existing file is untouched and the new one dropped. Either way
// the writer is finished.
Result<bool, SyncError> MirrorFolder::Writer::commit(bool replace)
{
    if (auto flushed = flushBuffer(); !flushed)
        return fail(flushed.error());
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an empty or partial file.
    if (::fsync(m_file) != 0) {
        const int error = errno;
        cancel();
        return fail(m_folder.fileError(error, m_relative));
    }
    ::close(m_file);
    m_file = -1;
    // RENAME_NOREPLACE makes the check for an existing name and the rename one atomic step, so two
    // writers cannot both win.
    const int renamed = ::renameat2(m_directory, m_temporary.constData(), m_directory, m_name.constData(),
                                    replace ? 0 : RENAME_NOREPLACE);
    // Saved at once, because unlinkat() below may overwrite errno.
    const int error = renamed == 0 ? 0 : errno;
    if (renamed != 0)
        ::unlinkat(m_directory, m_temporary.constData(), 0);
    if (renamed != 0 && !(error == EEXIST && !replace))
        return fail(m_folder.fileError(error, m_relative));
    // The rename itself is made durable by syncing the folder that holds the entry.
    ::fsync(m_directory);
    return renamed == 0;
}

Result<std::unique_ptr<MirrorFolder::Writer>, SyncError> MirrorFolder::create(const QString& relative) const
{
    const auto [folder, name] = split(relative);
    if (!isPlainName(name))
        return fail(fileError(EINVAL, relative));
    int error = 0;
    Descriptor directory(openFolder(folder, true, error));
    if (directory.fd < 0) {
        // With missing steps being created, ENOENT usually means the cloud folder itself is gone,
        // for instance an unmounted disk. That is reported without a path, as no single file is to
        // blame.
        if (error == ENOENT && !cloudFolderIsDirectory())
            return fail(SyncError{SyncError::Kind::folderMissing, {}, {}});
        return fail(fileError(error, relative));
    }
    const QByteArray encoded = QFile::encodeName(name);
    // The leading dot is what removeTemporaryFiles() goes by, and the random tail keeps two
    // writers of one name apart. Being in the target's own folder lets the rename stay within one
    // file system.
    const QByteArray temporary = '.' + encoded + '.' + QUuid::createUuid().toByteArray(QUuid::Id128).left(12);
    const int file = ::openat(directory.fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0)
        return fail(fileError(errno, relative));
    return std::unique_ptr<Writer>(new Writer(*this, directory.release(), file, temporary, encoded, relative));
}

Result<void, SyncError> MirrorFolder::write(const QString& relative, QByteArrayView bytes) const
{
    auto writer = create(relative);
    if (!writer)
        return fail(writer.error());
    // On an early return the Writer's destructor removes the temporary file.
    if (auto written = (*writer)->write(bytes); !written)
        return written;
    if (auto committed = (*writer)->commit(); !committed)
        return fail(committed.error());
    return {};
}

Result<bool, SyncError> MirrorFolder::writeNew(const QString& relative, QByteArrayView bytes) const
{
    auto writer = create(relative);
    if (!writer)
        return fail(writer.error());
    if (auto written = (*writer)->write(bytes); !written)
        return fail(written.error());
    // False is not an error: a file of that name exists and was kept.
    return (*writer)->commit(false);
}

// Failures are not reported, a missing file included. A link is removed itself, not its target,
// and a folder is left alone because no AT_REMOVEDIR is given.
void MirrorFolder::remove(const QString& relative) const
{
    const auto [folder, name] = split(relative);
    int error = 0;
    const Descriptor directory(openFolder(folder, false, error));
    if (directory.fd >= 0 && isPlainName(name))
        ::unlinkat(directory.fd, QFile::encodeName(name).constData(), 0);
}

// Clears what a crash left between create() and commit(). The leading dot alone decides, so no
// file meant to last may have such a name, and no Writer may be at work in the folder: its rename
// would fail with ENOENT.
void MirrorFolder::removeTemporaryFiles(const QString& relativeFolder) const
{
    int error = 0;
    const Descriptor directory(openFolder(relativeFolder, false, error));
    if (directory.fd < 0)
        return;
    for (const Item& item : list(relativeFolder, Kinds::files))
        if (item.name.startsWith(QLatin1Char('.')))
            ::unlinkat(directory.fd, QFile::encodeName(item.name).constData(), 0);
}

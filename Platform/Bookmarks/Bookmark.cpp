/*
 * Writes the bookmark blob and finds the file again from it. The URL form of create examines the
 * file and passes its device and inode to the form that builds the bytes. resolve decodes the
 * blob, tries the recorded path, then the other mounts of the same filesystem. create and decode
 * must agree on field order, widths and byte order, since the blob has no field names.
 */
#include "Bookmarks/Bookmark.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>

#include <sys/stat.h>

namespace {

constexpr char magic[4] = {'O', 'V', 'B', 'M'};
constexpr quint8 version = 1;
// Three texts of this size make a bookmark of 33 + 3 * 4096 = 12321 bytes, which still fits
// maximumSize (12352).
constexpr quint32 maximumTextBytes = 4096; // PATH_MAX

struct Contents {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    QString filesystem;
    QString relativePath; // from the filesystem's root
};

bool statFile(const QString& path, struct stat& info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

bool readText(QDataStream& in, QString& text)
{
    quint32 size = 0;
    in >> size;
    // The length is checked before the buffer is allocated, so a damaged one cannot ask for
    // gigabytes.
    if (in.status() != QDataStream::Ok || size > maximumTextBytes)
        return false;
    QByteArray utf8(qsizetype(size), Qt::Uninitialized);
    if (in.readRawData(utf8.data(), int(size)) != int(size))
        return false;
    text = QString::fromUtf8(utf8);
    return true;
}

// Gives nothing unless the whole blob fits the layout: magic, version, device, inode and three
// texts.
std::optional<Contents> decode(const QByteArray& bookmark)
{
    if (bookmark.size() > Bookmark::maximumSize || !bookmark.startsWith(QByteArrayView(magic, 4)))
        return std::nullopt;
    QDataStream in(bookmark);
    in.setByteOrder(QDataStream::LittleEndian);
    in.skipRawData(4);
    quint8 stored = 0;
    Contents contents;
    in >> stored;
    if (stored != version)
        return std::nullopt;
    in >> contents.device >> contents.inode;
    if (!readText(in, contents.path) || !readText(in, contents.filesystem) || !readText(in, contents.relativePath))
        return std::nullopt;
    // Bytes left after the third text make the blob malformed, as does a path that is not
    // absolute.
    if (!in.atEnd() || !QDir::isAbsolutePath(contents.path))
        return std::nullopt;
    return contents;
}

// Where a path relative to a filesystem's root lies under one of its mounts; empty when the
// mount shows another part of the filesystem.
QString pathUnder(const MountEntry& mount, const QString& relativePath)
{
    if (!MountTable::isWithin(mount.root, relativePath))
        return {};
    // With root /data, the relative path /data/a.stl leaves /a.stl, which a mount point /mnt turns
    // into /mnt/a.stl. cleanPath folds the doubled slash.
    const QString below = mount.root == QLatin1String("/") ? relativePath : relativePath.mid(mount.root.size());
    return QDir::cleanPath(mount.mountPoint + QLatin1Char('/') + below);
}

} // namespace

Result<QByteArray, BookmarkError> Bookmark::create(const QUrl& url, const MountTable& mounts)
{
    const QString path = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    struct stat info {};
    // A URL that is not a local file has left the path empty, which is not absolute, so it too
    // ends as notFound.
    if (!QDir::isAbsolutePath(path) || !statFile(path, info))
        return fail(BookmarkError{BookmarkError::Kind::notFound, path});
    return create(path, quint64(info.st_dev), quint64(info.st_ino), mounts.mounts());
}

Result<QByteArray, BookmarkError> Bookmark::create(const QString& path, quint64 device, quint64 inode,
                                                   const QList<MountEntry>& mounts)
{
    if (path.toUtf8().size() > qsizetype(maximumTextBytes))
        return fail(BookmarkError{BookmarkError::Kind::malformed, path});

    Contents contents{path, device, inode, {}, {}};
    // Without a matching mount the filesystem and relative path stay empty, and resolve can then
    // try only the recorded path.
    if (const MountEntry* mount = MountTable::mountFor(mounts, contents.device, path)) {
        contents.filesystem = mount->filesystemIdentifier;
        // For /mnt/disk/a.stl on a mount at /mnt/disk whose root is /sub, this leaves /a.stl and
        // records /sub/a.stl.
        const QString below = mount->mountPoint == QLatin1String("/") ? path : path.mid(mount->mountPoint.size());
        contents.relativePath = QDir::cleanPath(mount->root + QLatin1Char('/') + below);
    }

    // The layout QDataStream reads back (little-endian, 32-bit lengths), written directly: a
    // folder scan makes one bookmark per file.
    const QByteArray texts[] = {contents.path.toUtf8(), contents.filesystem.toUtf8(), contents.relativePath.toUtf8()};
    QByteArray bookmark;
    // Magic, version, device with inode, and three 4-byte lengths, then the texts themselves.
    bookmark.reserve(4 + 1 + 16 + 12 + texts[0].size() + texts[1].size() + texts[2].size());
    const auto append = [&bookmark](quint64 value, int bytes) {
        // Lowest byte first: 0x0102 written in two bytes gives 02 01.
        for (int i = 0; i < bytes; ++i)
            bookmark.append(char((value >> (8 * i)) & 0xFF));
    };
    bookmark.append(magic, 4);
    append(version, 1);
    append(contents.device, 8);
    append(contents.inode, 8);
    for (const QByteArray& text : texts) {
        append(quint64(text.size()), 4);
        bookmark.append(text);
    }
    return bookmark;
}

Result<Bookmark::Resolved, BookmarkError> Bookmark::resolve(const QByteArray& bookmark, const MountTable& mounts)
{
    const std::optional<Contents> contents = decode(bookmark);
    if (!contents)
        return fail(BookmarkError{BookmarkError::Kind::malformed, {}});
    struct stat info {};
    if (statFile(contents->path, info)) {
        // A file at the recorded path is returned even when device or inode differ; the difference
        // only marks it stale.
        const bool sameFile = quint64(info.st_dev) == contents->device && quint64(info.st_ino) == contents->inode;
        return Resolved{QUrl::fromLocalFile(contents->path), !sameFile};
    }
    if (!contents->filesystem.isEmpty()) {
        for (const MountEntry& mount : mounts.mounts()) {
            if (mount.filesystemIdentifier != contents->filesystem)
                continue;
            const QString candidate = pathUnder(mount, contents->relativePath);
            // The recorded path has just failed, so it is not tried again. The first mount that
            // shows a file at the path wins.
            if (!candidate.isEmpty() && candidate != contents->path && statFile(candidate, info))
                return Resolved{QUrl::fromLocalFile(candidate), true};
        }
    }
    return fail(BookmarkError{BookmarkError::Kind::notFound, contents->path});
}

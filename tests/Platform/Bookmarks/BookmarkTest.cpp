// Bookmarks on real files: found where they were, refreshed when the file was replaced, found on
// their filesystem mounted under another folder, and not found once moved aside.
#include "Bookmarks/Bookmark.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A table in which one filesystem is mounted at one folder.
class FakeMountTable : public MountTable {
public:
    // Filled in directly by each test and returned as it stands, in the same order.
    QList<MountEntry> entries;
    QList<MountEntry> mounts() const override { return entries; }
};

// The device number stat() gives for an existing path, for use in a made-up mount entry that must
// match a real file. If stat() fails, the expectation records it and the zeroed structure gives 0.
quint64 deviceOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return quint64(info.st_dev);
}

} // namespace

TEST(Bookmark, ResolvesItsFileAndMarksAReplacedFileStale)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.stl"));
    TestSupport::writeFile(path, "solid");
    auto bookmark = Bookmark::create(QUrl::fromLocalFile(path));
    ASSERT_TRUE(bookmark);
    EXPECT_TRUE(bookmark->startsWith("OVBM"));
    auto resolved = Bookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(path));
    EXPECT_FALSE(resolved->isStale);

    // Replaced: same path, another inode (what saving through a temporary file does).
    const QString replacement = dir.filePath(QStringLiteral("new.stl"));
    // Written while the old file still exists, so the two must have different inodes. Were the old
    // one removed first, the filesystem could give its inode number to the new file, and the
    // replacement might not show.
    TestSupport::writeFile(replacement, "solid again");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(replacement, path));
    auto stale = Bookmark::resolve(*bookmark);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->url, QUrl::fromLocalFile(path));
    EXPECT_TRUE(stale->isStale);
    // A bookmark made again from the resolved address records the file now there, so it is no
    // longer stale.
    auto refreshed = Bookmark::create(stale->url);
    ASSERT_TRUE(refreshed);
    EXPECT_FALSE(Bookmark::resolve(*refreshed)->isStale);
}

TEST(Bookmark, MovedAsideFileIsNotFound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.stl"));
    TestSupport::writeFile(path, "solid");
    auto bookmark = Bookmark::create(QUrl::fromLocalFile(path));
    ASSERT_TRUE(bookmark);
    // The file keeps its inode and stays in the same folder, yet resolving must fail: a bookmark
    // does not search for its file under other names.
    ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("aside.stl"))));
    auto resolved = Bookmark::resolve(*bookmark);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error().kind, BookmarkError::Kind::notFound);
    EXPECT_EQ(resolved.error().path, path);
}

TEST(Bookmark, FindsTheFileOnItsFilesystemMountedElsewhere)
{
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("media/Disque"));
    const QString path = disk + QStringLiteral("/Modèles/dragon.stl");
    TestSupport::writeFile(path, "solid");
    // The disk holds a filesystem of its own, mounted at first under media/Disque.
    FakeMountTable before;
    // Both entries carry the file's real device, since nothing is truly mounted, and the file lies
    // below both mount points. The deeper one has to win: the bookmark must record UUID-DISK, as
    // the later tables are told apart by that identifier.
    before.entries = {{QStringLiteral("UUID-OTHER"), QStringLiteral("/"), dir.path(), deviceOf(path), QString()},
                      {QStringLiteral("UUID-DISK"), QStringLiteral("/"), disk, deviceOf(path), QString()}};
    auto bookmark = Bookmark::create(QUrl::fromLocalFile(path), before);
    ASSERT_TRUE(bookmark);

    // Later it is mounted under another name.
    const QString renamed = dir.filePath(QStringLiteral("run/Disque1"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("run"))));
    // The whole folder moves with its file, so nothing is left at the old path and only the mount
    // table can lead to the new one. The parent is made first because a rename does not create it.
    ASSERT_TRUE(QDir().rename(disk, renamed));
    FakeMountTable after;
    // The device number is deliberately not the file's own: the filesystem is recognised by its
    // identifier, though its number has changed between mounts.
    after.entries = {{QStringLiteral("UUID-DISK"), QStringLiteral("/"), renamed, 12345, QString()}};
    auto resolved = Bookmark::resolve(*bookmark, after);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(renamed + QStringLiteral("/Modèles/dragon.stl")));
    EXPECT_TRUE(resolved->isStale);

    // A bind mount showing only a part of the filesystem: the path is taken below its root.
    FakeMountTable bound;
    // Within the filesystem the file is /Modèles/dragon.stl. Taking away the root /Modèles leaves
    // dragon.stl, which is then looked for under the folder "bound".
    bound.entries = {{QStringLiteral("UUID-DISK"), QStringLiteral("/Modèles"), dir.filePath(QStringLiteral("bound")), 1, QString()}};
    TestSupport::writeFile(dir.filePath(QStringLiteral("bound/dragon.stl")), "solid");
    auto throughBind = Bookmark::resolve(*bookmark, bound);
    ASSERT_TRUE(throughBind);
    EXPECT_EQ(throughBind->url, QUrl::fromLocalFile(dir.filePath(QStringLiteral("bound/dragon.stl"))));

    // Another filesystem with the file's path does not count.
    FakeMountTable unrelated;
    // The file does exist below this mount point, so only the differing identifier can make the
    // lookup fail.
    unrelated.entries = {{QStringLiteral("UUID-OTHER"), QStringLiteral("/"), renamed, 1, QString()}};
    EXPECT_FALSE(Bookmark::resolve(*bookmark, unrelated));
}

TEST(Bookmark, RefusesWhatIsNoBookmark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    TestSupport::writeFile(path, "x");
    const QByteArray good = Bookmark::create(QUrl::fromLocalFile(path)).value();
    // In order: nothing, the mark alone, one byte short, one byte too many, another mark, a
    // changed byte right after the mark, and one byte over the size limit. Each must end as
    // malformed, so neither missing nor trailing bytes are tolerated.
    const QByteArray cases[] = {
        QByteArray(), QByteArray("OVBM"), good.left(good.size() - 1), good + "x", QByteArray("XXXX") + good.mid(4),
        QByteArray(good).replace(4, 1, "\x02"), QByteArray(Bookmark::maximumSize + 1, 'O'),
        // A path length far beyond the data.
        QByteArray("OVBM\x01", 5) + QByteArray(16, '\0') + QByteArray("\xff\xff\xff\x7f", 4),
    };
    for (const QByteArray& bytes : cases) {
        auto resolved = Bookmark::resolve(bytes);
        ASSERT_FALSE(resolved) << bytes.toHex().toStdString();
        EXPECT_EQ(resolved.error().kind, BookmarkError::Kind::malformed);
    }
    // Creation needs a file that exists and an address that is local.
    EXPECT_FALSE(Bookmark::create(QUrl::fromLocalFile(dir.filePath(QStringLiteral("absent")))));
    EXPECT_FALSE(Bookmark::create(QUrl(QStringLiteral("https://example.org/f.stl"))));
}

TEST(Bookmark, SystemMountTableFindsTheFilesystemOfAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    TestSupport::writeFile(path, "x");
    const QList<MountEntry> mounts = MountTable::system().mounts();
    const MountEntry* mount = MountTable::mountFor(mounts, deviceOf(path), QDir::cleanPath(path));
    ASSERT_NE(mount, nullptr);
    EXPECT_FALSE(mount->filesystemIdentifier.isEmpty());
    EXPECT_TRUE(MountTable::isWithin(mount->mountPoint, QDir::cleanPath(path)));

    // In this format spaces separate the fields, so a space inside a path is written as octal
    // \040, which is character 32. The line that does not parse is skipped without losing the one
    // after it, hence two entries.
    const QList<MountEntry> parsed = SystemMountTable::parseMountInfo(
        "36 35 98:0 /mnt1 /mnt/with\\040space rw,noatime master:1 - ext3 /dev/root rw\n"
        "garbage line\n"
        "37 35 8:1 / / rw - ext4 /dev/sda1 rw\n");
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].mountPoint, QStringLiteral("/mnt/with space"));
    EXPECT_EQ(parsed[0].root, QStringLiteral("/mnt1"));
    EXPECT_EQ(parsed[0].filesystemType, QStringLiteral("ext3")); // after the optional fields
    EXPECT_EQ(parsed[1].filesystemType, QStringLiteral("ext4")); // none before the separator
    EXPECT_EQ(MountTable::mountFor(parsed, parsed[1].device, QStringLiteral("/home/x"))->mountPoint, QStringLiteral("/"));
    // Being within is decided by whole folder names: "/mnt/ab" begins with the text "/mnt/a" but
    // lies beside that folder.
    EXPECT_FALSE(MountTable::isWithin(QStringLiteral("/mnt/a"), QStringLiteral("/mnt/ab")));
}

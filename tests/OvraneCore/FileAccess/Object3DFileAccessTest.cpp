// Reaching an object's file: the format, the bookmark choice, resolution with refresh of stale
// bookmarks, balanced scoped access, the device store's file access and the cloud folder test.
#include "Bookmarks/Bookmark.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Store/Object3D.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace {

std::unique_ptr<Object3D> makeObject(const std::optional<QUrl>& url, const QString& extension = QStringLiteral("stl"),
                                     std::optional<QByteArray> bookmark = std::nullopt)
{
    return std::make_unique<Object3D>(QStringLiteral("o"), url, extension, 1, QString(), std::move(bookmark), std::nullopt,
                                      std::nullopt);
}

// A file, its bookmark, then the file replaced at the same path: the bookmark is now stale.
struct ReplacedFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("m.stl"));
    QByteArray bookmark;
    ReplacedFile()
    {
        TestSupport::writeFile(path, "one");
        bookmark = Bookmark::create(QUrl::fromLocalFile(path)).value();
        // Written before the old one goes, so it cannot take the freed inode number.
        TestSupport::writeFile(dir.filePath(QStringLiteral("tmp")), "two");
        QFile::remove(path);
        QFile::rename(dir.filePath(QStringLiteral("tmp")), path);
    }
};

} // namespace

TEST(Object3DFileAccess, FormatAndBookmarkChoice)
{
    const std::pair<const char*, ModelFileFormat> formats[] = {
        {"STL", ModelFileFormat::stl}, {"3MF", ModelFileFormat::threeMF}, {"glb", ModelFileFormat::glb},
        {"step", ModelFileFormat::other}, {"", ModelFileFormat::other}};
    for (const auto& [extension, format] : formats)
        EXPECT_EQ(makeObject(std::nullopt, QString::fromLatin1(extension))->fileFormat(), format) << extension;

    auto object = makeObject(std::nullopt, QStringLiteral("stl"), QByteArray("local"));
    object->setCloudBookmarkData(QByteArray("cloud"));
    EXPECT_EQ(object->activeBookmarkData(), QByteArray("local")); // not stored on cloud
    object->setIsStoredOnCloud(true);
    EXPECT_EQ(object->activeBookmarkData(), QByteArray("cloud"));
    object->setCloudBookmarkData(std::nullopt);
    EXPECT_EQ(object->activeBookmarkData(), QByteArray("local"));
}

TEST(Object3DFileAccess, ResolutionAndRefresh)
{
    // No URL: nothing; a URL without bookmark: that URL.
    EXPECT_FALSE(Object3DFileAccess{}.resolve());
    const QUrl plain = QUrl::fromLocalFile(QStringLiteral("/nowhere/x.stl"));
    EXPECT_EQ(Object3DFileAccess({plain, std::nullopt, {}, false}).resolve(), plain);
    // A bookmark that does not resolve: the URL, silently.
    EXPECT_EQ(Object3DFileAccess({plain, QByteArray("junk"), {}, false}).resolve(), plain);

    ReplacedFile file;
    QList<QByteArray> refreshed;
    Object3DFileAccess stale{plain, file.bookmark, [&](const QByteArray& b) { refreshed.append(b); }, false};
    EXPECT_EQ(stale.resolve(), QUrl::fromLocalFile(file.path));
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_FALSE(Bookmark::resolve(refreshed.first())->isStale);

    // A fresh bookmark needs no refresh unless regeneration is asked for.
    Object3DFileAccess fresh{plain, refreshed.first(), [&](const QByteArray& b) { refreshed.append(b); }, false};
    EXPECT_TRUE(fresh.resolve());
    EXPECT_EQ(refreshed.size(), 1);
    fresh.regeneratesBookmark = true;
    EXPECT_TRUE(fresh.resolve());
    EXPECT_EQ(refreshed.size(), 2);
    // Stale without a refresh function: nothing recreated, still resolved.
    EXPECT_TRUE(Object3DFileAccess({plain, file.bookmark, {}, true}).resolve());
}

TEST(Object3DFileAccess, WorkRunsOnTheResolvedFileOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.stl"));
    TestSupport::writeFile(path, "solid");
    const Object3DFileAccess access{QUrl::fromLocalFile(path), Bookmark::create(QUrl::fromLocalFile(path)).value(), {}, false};

    auto size = access.withAccess([&](const QUrl& url) { return QFileInfo(url.toLocalFile()).size(); });
    EXPECT_EQ(size, 5);
    EXPECT_THROW(access.withAccess([](const QUrl&) -> int { throw std::runtime_error("work failed"); }), std::runtime_error);
    bool ran = false;
    EXPECT_FALSE(Object3DFileAccess{}.withAccess([&](const QUrl&) { ran = true; return 0; }));
    EXPECT_FALSE(ran);

    auto object = makeObject(std::nullopt);
    EXPECT_FALSE(object->withFileURL([](const QUrl&) { return 1; }));
}

TEST(Object3DFileAccess, DeviceStoreBuildsTheValueAndKeepsRefreshedBookmarks)
{
    ReplacedFile file;
    auto object = makeObject(QUrl::fromLocalFile(file.path), QStringLiteral("stl"), file.bookmark);
    DeviceFileAccess store(std::nullopt);

    // No device bookmark yet: the record's, regenerated on resolution.
    Object3DFileAccess access = store.fileAccess(*object);
    EXPECT_EQ(access.bookmarkData, file.bookmark);
    EXPECT_TRUE(access.regeneratesBookmark);
    ASSERT_TRUE(access.onRefreshedBookmark);
    auto resolved = std::async(std::launch::async, [&] { return access.resolve(); }).get(); // any thread
    ASSERT_TRUE(resolved);
    QTRY_VERIFY_WITH_TIMEOUT(store.hasDeviceBookmark(*object), 2000);
    EXPECT_EQ(store.revision(*object), 0); // a refresh is not a new file
    EXPECT_FALSE(Bookmark::resolve(*store.bookmarkData(*object))->isStale);
    EXPECT_FALSE(store.fileAccess(*object).regeneratesBookmark);

    // An object kept in the cloud folder with its own bookmark: that one, never refreshed.
    object->setIsStoredOnCloud(true);
    object->setCloudBookmarkData(QByteArray("cloud"));
    Object3DFileAccess cloud = store.fileAccess(*object);
    EXPECT_EQ(cloud.bookmarkData, QByteArray("cloud"));
    EXPECT_FALSE(cloud.onRefreshedBookmark);
    EXPECT_FALSE(cloud.regeneratesBookmark);
    // Stored on cloud without a cloud bookmark: treated as local.
    object->setCloudBookmarkData(std::nullopt);
    EXPECT_EQ(store.fileAccess(*object).bookmarkData, store.bookmarkData(*object));
}

TEST(Object3DFileAccess, CloudFolderTest)
{
    QTemporaryDir cloud;
    const QString inside = cloud.filePath(QStringLiteral("m.stl"));
    TestSupport::writeFile(inside, "x");
    auto object = makeObject(QUrl::fromLocalFile(inside));
    EXPECT_EQ(object->isAlreadyInCloudFolder(cloud.path()), true);
    EXPECT_EQ(object->isAlreadyInCloudFolder(QString()), false);
    EXPECT_EQ(object->isAlreadyInCloudFolder(cloud.path() + QStringLiteral("x")), false);
    // Through the bookmark: where the file is now.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("m.stl"));
    TestSupport::writeFile(outside, "x");
    auto moved = makeObject(QUrl::fromLocalFile(inside), QStringLiteral("stl"), Bookmark::create(QUrl::fromLocalFile(outside)).value());
    EXPECT_EQ(moved->isAlreadyInCloudFolder(cloud.path()), false);
    object->setIsStoredOnCloud(true);
    EXPECT_EQ(object->isAlreadyInCloudFolder(cloud.path()), false);
    EXPECT_FALSE(makeObject(std::nullopt)->isAlreadyInCloudFolder(cloud.path()));
}

#include "ImportFixture.h"

#include "Bookmarks/Bookmark.h"
#include "ImportExport/ImportManager.h"

#include <cstdio>

namespace {

struct FileAccess : ImportFixture {
    // Another file, with another inode, takes the place of the old one.
    void replace(const QString& relative)
    {
        file(relative + ".new", "solid other\nendsolid other\n");
        ASSERT_EQ(::rename(QFile::encodeName(path(relative + ".new")).constData(), QFile::encodeName(path(relative)).constData()), 0);
    }
};

} // namespace

TEST_F(FileAccess, ReachingAFolderImportedFileRecordsItsBookmarkOnThisMachine)
{
    file("a.stl");
    auto imported = await(ImportManager::importFolder(root(), access()));
    ASSERT_TRUE(imported);
    Object3D& object = *imported->objects.first();
    ASSERT_FALSE(deviceFiles.hasDeviceBookmark(object));

    auto exists = ImportManager::fileExists(object, deviceFiles);
    ASSERT_TRUE(exists);
    EXPECT_TRUE(*exists);
    EXPECT_TRUE(deviceFiles.hasDeviceBookmark(object));
    EXPECT_EQ(deviceFiles.revision(object), 0); // not a change of the object

    // A replaced file makes the bookmark stale: it is made again on this machine.
    const QByteArray before = *deviceFiles.bookmarkData(object);
    replace("a.stl");
    auto seen = ImportManager::withFileAccess(object, deviceFiles, [](const QString& path) { return path; });
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, path("a.stl"));
    EXPECT_NE(*deviceFiles.bookmarkData(object), before);
}

TEST_F(FileAccess, ErrorsOfAnObjectWithoutAUsableBookmark)
{
    auto* bare = new Object3D("x", QUrl::fromLocalFile(path("x.stl")), "stl", 0, "disk", std::nullopt, std::nullopt, std::nullopt);
    context().insert(bare);
    EXPECT_EQ(ImportManager::fileExists(*bare, deviceFiles).error().kind, ImportExportError::Kind::missingBookmark);
    EXPECT_EQ(ImportManager::revealInFileManager(*bare, deviceFiles).error().kind, ImportExportError::Kind::missingBookmark);

    const QString gone = file("gone.stl");
    bare->setBookmarkData(*Bookmark::create(QUrl::fromLocalFile(gone)));
    QFile::remove(gone);
    EXPECT_EQ(ImportManager::fileExists(*bare, deviceFiles).error().kind, ImportExportError::Kind::accessDenied);
    EXPECT_EQ(ImportManager::probeAvailability(Object3DFileAccess{bare->fileURL(), bare->bookmarkData(), {}}), AvailabilityProbe{});
}

TEST_F(FileAccess, ProbeReturnsAFreshBookmarkWithoutStoringIt)
{
    const QString model = file("a.stl");
    const QByteArray bookmark = *Bookmark::create(QUrl::fromLocalFile(model));
    const Object3DFileAccess access{QUrl::fromLocalFile(model), bookmark, {}};
    EXPECT_EQ(ImportManager::probeAvailability(access), (AvailabilityProbe{true, std::nullopt}));
    replace("a.stl");
    const AvailabilityProbe probe = ImportManager::probeAvailability(access);
    EXPECT_TRUE(probe.isAvailable);
    ASSERT_TRUE(probe.refreshedBookmark.has_value());
    EXPECT_FALSE(Bookmark::resolve(*probe.refreshedBookmark)->isStale);
    EXPECT_TRUE(deviceFiles.entries().isEmpty());
}

// Relinking must not leave the old name, bookmark or size behind; it finds the object's file
// again and never makes it a model of another format (the preview would read the new file with
// the old reader, or the catalogue would call it what it is not).
TEST_F(FileAccess, RelinkChangesEverythingThatFollowsFromTheFileButItsFormat)
{
    file("old/Boat.stl");
    auto imported = await(ImportManager::importFolder(path("old"), access()));
    ASSERT_TRUE(imported);
    Object3D& object = *imported->objects.first();
    object.setNotes("mes notes");
    deviceFiles.setMissing(true, object);

    const QString other = file("new/Boat v2.3MF", QByteArray(1000, 'x'));
    EXPECT_EQ(ImportManager::relink(object, other, deviceFiles).error().kind, ImportExportError::Kind::wrongFormat);
    EXPECT_EQ(object.fileExtension(), "stl");
    EXPECT_TRUE(deviceFiles.isMissing(object));

    const QString target = file("new/Boat v2.STL", QByteArray(1000, 'x'));
    ASSERT_TRUE(ImportManager::relink(object, target, deviceFiles));
    EXPECT_EQ(object.fileURL(), QUrl::fromLocalFile(target));
    EXPECT_EQ(object.name(), "Boat v2");
    EXPECT_EQ(object.fileExtension(), "stl");
    EXPECT_EQ(object.fileFormat(), ModelFileFormat::stl);
    EXPECT_EQ(object.fileSize(), 1000);
    EXPECT_EQ(object.notes(), "mes notes");
    EXPECT_EQ(Bookmark::resolve(*object.bookmarkData())->url, QUrl::fromLocalFile(target));
    EXPECT_EQ(deviceFiles.bookmarkData(object), object.bookmarkData());
    EXPECT_FALSE(deviceFiles.isMissing(object));

    // A path with no file says so, rather than that no bookmark could be made.
    const auto nothing = ImportManager::relink(object, path("nothing.stl"), deviceFiles);
    EXPECT_EQ(nothing.error().kind, ImportExportError::Kind::fileNotFound);
    EXPECT_TRUE(nothing.error().description().contains(QStringLiteral("introuvable")));
    EXPECT_EQ(object.fileURL(), QUrl::fromLocalFile(target));
}

TEST_F(FileAccess, EnabledExtensionsAreStoredSortedAndReadLowerCased)
{
    const QSet<QString> all{"usdz", "stl", "obj", "ply", "fbx", "dae", "abc", "gltf", "glb", "3mf"};
    EXPECT_EQ(ImportManager::enabledExtensions(defaults), all);
    EXPECT_EQ(ImportManager::importableFormats().size(), 10);
    ImportManager::setEnabledExtensions({"stl", "3mf", "obj"}, defaults);
    EXPECT_EQ(defaults.value(ImportManager::enabledExtensionsKey).toStringList(), QStringList({"3mf", "obj", "stl"}));
    ImportManager::setEnabledExtensions({}, defaults);
    EXPECT_EQ(defaults.value(ImportManager::enabledExtensionsKey).toStringList(), QStringList({"3mf", "obj", "stl"}));
    defaults.setValue(ImportManager::enabledExtensionsKey, QStringList{"STL", "Obj"});
    EXPECT_EQ(ImportManager::enabledExtensions(defaults), (QSet<QString>{"stl", "obj"}));
    defaults.setValue(ImportManager::enabledExtensionsKey, QStringList{});
    EXPECT_EQ(ImportManager::enabledExtensions(defaults), all);
}

TEST_F(FileAccess, ModelFilesByNameIndexesEverySupportedFormat)
{
    file("a/part.stl");
    file("b/part.stl");
    file("c/Part.STL");
    file("c/scene.abc");
    file("c/readme.txt");
    file(".hidden/part.stl");
    ImportManager::setEnabledExtensions({"obj"}, defaults); // the enabled set does not apply here
    const QHash<QString, QStringList> index = ImportManager::modelFilesByName(root());
    EXPECT_EQ(index.size(), 3);
    QStringList parts = index.value("part.stl");
    parts.sort();
    EXPECT_EQ(parts, QStringList({path("a/part.stl"), path("b/part.stl")}));
    EXPECT_EQ(index.value("Part.STL"), QStringList{path("c/Part.STL")});
    EXPECT_TRUE(index.contains("scene.abc"));
}

#include "ImportFixture.h"

#include "ImportExport/FolderScan.h"
#include "ImportExport/ImportManager.h"

#include <QStandardPaths>

#include <sys/stat.h>

namespace {

using FolderImport = ImportFixture;

} // namespace

// The walk over a folder as users keep them: hidden entries, excluded media folders, links of
// every kind, a folder without permission, upper-case extensions and names that differ only
// in their Unicode normalisation.
TEST_F(FolderImport, ImportsEachModelFileOnceAndCountsWhatItCannotRead)
{
    // The pictures folder lies inside the scanned one: it is not entered.
    const QString pictures = folder("Images");
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
    QDir().mkpath(QFileInfo(dirs).absolutePath());
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(pictures) + "\"\n");
    dirs.close();
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);

    file("a.stl");
    file("sub/deep/Hull.STL");
    file("sub/part.obj");
    file("sub/notes.txt");
    file(".hidden.stl");
    file(".cache/inside.stl");
    file("Images/photo.stl");
    file(QString::fromUtf8("caf\xC3\xA9.stl"));   // é composed
    file(QString::fromUtf8("cafe\xCC\x81.stl"));  // e + combining acute: another file here
    link(path("a.stl"), "same.stl");                 // the same file again
    link(path("sub"), "folder.stl");                 // a folder named like a model
    link(path("nowhere.stl"), "gone.stl");           // dangling
    link(root(), "loop");                            // a loop, never followed
    QTemporaryDir elsewhere;                         // a key beside the chosen folder
    const QString key = elsewhere.filePath("id_ed25519");
    TestSupport::writeFile(key, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    link(key, "key.stl");                            // a link out of the folder: not taken
    file("locked/secret.stl");
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0), 0);
    const bool lockedIsReadable = ::access(QFile::encodeName(path("locked")).constData(), R_OK) == 0; // root reads anyway
    ImportManager::setEnabledExtensions({"stl", "obj"}, defaults);

    QList<int> progress;
    auto result = await(ImportManager::importFolder(root(), access(), CancellationToken::none(), [&](int n) { progress.append(n); }));
    ::chmod(QFile::encodeName(path("locked")).constData(), 0755);
    ASSERT_TRUE(result) << result.error().description().toStdString();

    QStringList expected{"Hull", "a", "part", QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("cafe\xCC\x81")};
    if (lockedIsReadable)
        expected.append("secret");
    expected.sort();
    EXPECT_EQ(objectNames(), expected);
    EXPECT_EQ(result->objects.size(), expected.size());
    EXPECT_EQ(result->unreadableCount, lockedIsReadable ? 2 : 3); // the dangling link, the link out, the locked folder
    EXPECT_EQ(progress.size(), expected.size() + 1);                 // "same.stl" is found, then matched away
    for (Object3D* object : result->objects) {
        EXPECT_EQ(object->sourceFolderName(), "disk"); // the imported folder, at any depth
        EXPECT_TRUE(object->bookmarkData().has_value());
        EXPECT_FALSE(deviceFiles.hasDeviceBookmark(*object)); // kept in the record only
        if (object->name() == "Hull") {
            EXPECT_EQ(object->fileExtension(), "stl");
            EXPECT_EQ(object->fileSize(), 19);
        }
    }

    // A second import of the same folder finds everything catalogued, and still succeeds.
    auto again = await(ImportManager::importFolder(root(), access()));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->objects.isEmpty());
    EXPECT_EQ(objects().size(), expected.size());

    // Scanning the pictures folder itself imports its models.
    auto pictured = await(ImportManager::importFolder(pictures, access()));
    ASSERT_TRUE(pictured);
    ASSERT_EQ(pictured->objects.size(), 1);
    EXPECT_EQ(pictured->objects[0]->sourceFolderName(), "Images");
    dirs.remove();
}

TEST_F(FolderImport, ExcludedFoldersAreOnlyThoseStrictlyInside)
{
    const QString home = FolderScan::realHomeDirectory();
    EXPECT_TRUE(FolderScan::excludedFolderPaths(home).contains(home + "/Movies"));
    EXPECT_TRUE(FolderScan::excludedFolderPaths("/").contains(home + "/Library"));
    EXPECT_FALSE(FolderScan::excludedFolderPaths(home + "/Music").contains(home + "/Music"));
    EXPECT_TRUE(FolderScan::excludedFolderPaths(root()).isEmpty());
}

TEST_F(FolderImport, CancelledBeforeTheFirstEntryInsertsNothing)
{
    file("a.stl");
    CancellationSource cancellation;
    cancellation.cancel();
    auto result = await(ImportManager::importFolder(root(), access(), cancellation));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancellation());
    EXPECT_TRUE(objects().isEmpty());
}

// A catalogue that cannot be read must not be taken for an empty one: everything would be
// imported a second time.
TEST_F(FolderImport, UnreadableCatalogueStopsTheImport)
{
    file("a.stl");
    ASSERT_TRUE(await(ImportManager::importFolder(root(), access())));
    TestSupport::runSql(dir.filePath("default.store"), "ALTER TABLE \"Object3D\" RENAME TO \"Gone\"");
    auto result = await(ImportManager::importFolder(root(), access()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImportExportError::Kind::catalogueUnreadable);
    EXPECT_FALSE(context().hasChanges());
}

// A save the store refuses leaves no record pending that a later save would write.
TEST_F(FolderImport, FailedSaveTakesTheInsertsBack)
{
    file("a.stl");
    file("b.stl");
    TestSupport::runSql(dir.filePath("default.store"),
           "CREATE TRIGGER refuse BEFORE INSERT ON \"Object3D\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto folderResult = await(ImportManager::importFolder(root(), access()));
    ASSERT_FALSE(folderResult);
    EXPECT_EQ(folderResult.error().kind, ImportExportError::Kind::saveFailed);
    auto filesResult = await(ImportManager::importFiles({path("a.stl")}, access()));
    ASSERT_FALSE(filesResult);
    for (const DeviceFileAccess::Entry& entry : deviceFiles.entries())
        EXPECT_FALSE(entry.bookmark.has_value()); // no bookmark left for an object that is not there

    TestSupport::runSql(dir.filePath("default.store"), "DROP TRIGGER refuse");
    ASSERT_TRUE(context().save());
    EXPECT_TRUE(objects().isEmpty());
}

TEST_F(FolderImport, ChosenFilesKeepTheirOwnFolderAndADeviceBookmark)
{
    const QString deep = file("one/two/three/Model.STL");
    file("one/readme.txt");
    link(deep, "alias.stl");
    auto result = await(ImportManager::importFiles({deep, path("alias.stl"), path("one/readme.txt"), deep}, access()));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    ASSERT_EQ(result->size(), 1);
    Object3D* object = result->first();
    EXPECT_EQ(object->name(), "Model");
    EXPECT_EQ(object->fileExtension(), "stl");
    EXPECT_EQ(object->sourceFolderName(), "three");
    EXPECT_TRUE(deviceFiles.hasDeviceBookmark(*object));

    // The same file reached through the folder road is already catalogued.
    auto folderResult = await(ImportManager::importFolder(path("one"), access()));
    ASSERT_TRUE(folderResult);
    EXPECT_TRUE(folderResult->objects.isEmpty());
}

TEST_F(FolderImport, AFileListWithAFileThatCannotBeBookmarkedImportsNothing)
{
    file("a.stl");
    link(path("sub"), "folder.stl");
    folder("sub");
    for (const QString& bad : {path("missing.stl"), path("folder.stl")}) {
        auto result = await(ImportManager::importFiles({path("a.stl"), bad}, access()));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ImportExportError::Kind::unableToCreateBookmark);
    }
    EXPECT_TRUE(objects().isEmpty());
    EXPECT_FALSE(context().hasChanges());
}

// The worker compares with the saved catalogue; objects the GUI thread holds unsaved count too.
TEST_F(FolderImport, UnsavedObjectsOfTheWindowAreNotImportedAgain)
{
    const QString model = file("a.stl");
    file("b.stl");
    auto* unsaved = new Object3D("a", QUrl::fromLocalFile(model), "stl", 0, "disk", std::nullopt, std::nullopt, std::nullopt);
    context().insert(unsaved);
    auto result = await(ImportManager::importFolder(root(), access()));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->objects.size(), 1);
    EXPECT_EQ(result->objects.first()->name(), "b");
    EXPECT_EQ(result->objects.first()->persistentModelID().entityName, "Object3D");
    EXPECT_TRUE(context().hasChanges()); // the window's own object is still its to save
}

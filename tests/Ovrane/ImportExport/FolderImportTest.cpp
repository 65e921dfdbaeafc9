#include "ImportFixture.h"

#include "ImportExport/FolderScan.h"
#include "ImportExport/ImportManager.h"

#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

namespace {

using FolderImport = ImportFixture;

} // namespace

// The walk over a folder as users keep them: hidden entries, excluded media folders, links of
// every kind, a folder and a file without permission, upper-case extensions, names that differ
// only in their Unicode normalisation, formats turned off and formats not read.
TEST_F(FolderImport, ImportsEachModelFileOnceAndNamesWhatItPassedOver)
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
    file("private.stl");
    file("sub/old.ply");     // turned off below
    file("sub/shape.off");   // a model format Ovrane does not read
    file("sub/photo.jpg");   // no model: passes unnoticed
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("private.stl")).constData(), 0), 0);
    const bool lockedIsReadable = ::access(QFile::encodeName(path("locked")).constData(), R_OK) == 0; // root reads anyway
    ImportManager::setEnabledExtensions({"stl", "obj"}, defaults);

    QList<int> progress;
    auto result = await(ImportManager::importFolder(root(), access(), CancellationToken::none(), [&](int n) { progress.append(n); }));
    ::chmod(QFile::encodeName(path("locked")).constData(), 0755);
    ::chmod(QFile::encodeName(path("private.stl")).constData(), 0644);
    ASSERT_TRUE(result) << result.error().description().toStdString();

    QStringList expected{"Hull", "a", "part", QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("cafe\xCC\x81")};
    if (lockedIsReadable)
        expected << "secret" << "private";
    expected.sort();
    EXPECT_EQ(objectNames(), expected);
    EXPECT_EQ(result->objects.size(), expected.size());
    EXPECT_FALSE(result->wasCancelled);
    // The dangling link and the link out; the locked folder and the file nobody may read.
    QStringList unreadable{"gone.stl", "key.stl"};
    if (!lockedIsReadable)
        unreadable << "locked" << "private.stl";
    QStringList named = result->skipped.unreadable.names;
    named.sort();
    unreadable.sort();
    EXPECT_EQ(named, unreadable);
    EXPECT_EQ(result->skipped.unreadable.count, unreadable.size());
    EXPECT_EQ(result->skipped.disabledFormat.names, QStringList{"sub/old.ply"});
    EXPECT_EQ(result->skipped.unknownFormat.names, QStringList{"sub/shape.off"});
    EXPECT_EQ(result->foundCount, expected.size() + 1);              // "same.stl" is found, then matched away
    EXPECT_EQ(progress.size(), expected.size() + 1);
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
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->wasCancelled);
    EXPECT_TRUE(result->objects.isEmpty());
    EXPECT_TRUE(objects().isEmpty());
}

// A stop once the scan is over ends the import between two of its writes: what was written
// stays, in the store and in the result, and nothing more is written. (The stop is given as
// the first batch is written, on the writing thread, so it lands there on any machine; the
// assembled window's test stops a real import when the user would.)
TEST_F(FolderImport, AStopBetweenTwoWritesKeepsWhatWasWritten)
{
    for (int i = 0; i < 1000; ++i)
        file(QStringLiteral("m%1.stl").arg(i));
    CancellationSource cancellation;
    QObject::connect(
        container.get(), &ModelContainer::contextDidSave, container.get(),
        [&](ModelContext* saving, const ContextChanges&) {
            if (saving != &context())
                cancellation.cancel();
        },
        Qt::DirectConnection);
    auto result = await(ImportManager::importFolder(root(), access(), cancellation));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->wasCancelled);
    EXPECT_EQ(result->foundCount, 1000);
    EXPECT_GT(result->objects.size(), 0);
    EXPECT_LT(result->objects.size(), 1000);
    EXPECT_EQ(objects().size(), result->objects.size());
    auto stored = container->makeContext();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)->fetchCount<Object3D>().value(), result->objects.size());
}

// The writes wait for the window: while the GUI thread takes nothing in, the worker writes at
// most two batches, so a stop given while the window still shows the import has work left to
// stop; once the GUI thread turns again, the whole folder comes in.
TEST_F(FolderImport, TheWritesKeepPaceWithTheWindow)
{
    for (int i = 0; i < 1000; ++i)
        file(QStringLiteral("m%1.stl").arg(i));
    auto stored = container->makeContext();
    ASSERT_TRUE(stored);
    auto running = ImportManager::importFolder(root(), access());
    QThread::msleep(700); // the GUI thread busy elsewhere: no turn of its event loop
    EXPECT_LE((*stored)->fetchCount<Object3D>().value(), 400);
    auto result = await(std::move(running));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->wasCancelled);
    EXPECT_EQ(result->objects.size(), 1000);
    EXPECT_EQ((*stored)->fetchCount<Object3D>().value(), 1000);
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

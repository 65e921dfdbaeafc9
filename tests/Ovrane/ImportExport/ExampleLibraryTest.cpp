/*
 * Follows the example library through its life: seeding at first launch, export and import,
 * removal and reinstallation. Each test points the seeder at an examples folder inside the
 * temporary directory and then inspects the catalogue, the files on disk and the stored seeding
 * flag. That flag, not the presence of examples, decides whether a launch seeds, while the
 * install, remove and reinstall calls act without consulting it. Objects and libraries are
 * recognised by fixed identifiers, and records that belong to the user must keep theirs.
 */
#include "ImportFixture.h"

#include "ImportExport/ExampleLibrarySeeder.h"
#include "ImportExport/ImportManager.h"
#include "ImportExport/LibraryExporter.h"
#include "ModelFiles/SceneLoader.h"
#include "Services/AppSceneLoading.h"

namespace {

struct ExampleLibrary : ImportFixture {
    QString examples() const { return dir.filePath("Examples"); }
    int librariesMade = 0;

    // The catalogue state's library creation, as the window would hand it over.
    ExampleLibrarySeeder::CreateLibrary createLibrary()
    {
        // Counts its calls so tests can tell whether seeding made a library. It sets no example
        // identifier: the seeder has to stamp that on the returned library afterwards.
        return [this](const QString& name, const QList<Object3D*>& members) {
            ++librariesMade;
            auto* library = new Library(name, "books.vertical.fill");
            context().insert(library);
            library->setObjects(members);
            return library;
        };
    }
    QList<Library*> libraries()
    {
        // A failed fetch reads as an empty list, so it shows up as a wrong count in the test.
        auto all = context().fetch<Library>();
        return all ? *all : QList<Library*>();
    }
    // A flag that was never stored counts as not seeded.
    bool seededFlag() { return defaults.boolValue(ExampleLibrarySeeder::didSeedKey).value_or(false); }
};

} // namespace

TEST_F(ExampleLibrary, FirstLaunchSeedsThreeReadableExamplesOnce)
{
    ExampleLibrarySeeder::seedExampleLibraryIfNeeded(access(), examples(), createLibrary());
    EXPECT_TRUE(seededFlag());
    // No pending changes means the seeder saved its own work, so callers need no save after it.
    EXPECT_FALSE(context().hasChanges());
    const QList<Object3D*> seeded = objects();
    ASSERT_EQ(seeded.size(), 3);
    QStringList identifiers;
    for (Object3D* object : seeded) {
        identifiers.append(object->searchIdentifier());
        EXPECT_EQ(object->notes(), QString::fromUtf8("Modèle d'exemple fourni avec Ovrane"));
        EXPECT_EQ(object->sourceFolderName(), "Examples");
        EXPECT_EQ(deviceFiles.bookmarkData(*object), object->bookmarkData());
        // Every example is a model our own readers open.
        auto parts = AppSceneLoading::sharedSceneLoader().loadParts(object->fileURL()->toLocalFile(), object->fileFormat());
        EXPECT_TRUE(parts && !parts->empty()) << object->searchIdentifier().toStdString();
    }
    // Sorted because the order in which the store returns objects is not part of what is tested.
    identifiers.sort();
    EXPECT_EQ(identifiers, QStringList({"ovrane.example.Bateau_test.3mf", "ovrane.example.Bateau_test.stl",
                                        "ovrane.example.Twisted_vase.usdz"}));
    ASSERT_EQ(libraries().size(), 1);
    EXPECT_EQ(libraries()[0]->name(), "Exemples");
    EXPECT_EQ(libraries()[0]->libraryIdentifier(), "ovrane.example.library");
    EXPECT_EQ(libraries()[0]->objects().size(), 3);
    EXPECT_EQ(QDir(examples()).entryList(QDir::Files).size(), 3);

    // Later launches do nothing, even after the examples were deleted by hand.
    for (Object3D* object : seeded)
        context().deleteRecord(object);
    ASSERT_TRUE(context().save());
    // The catalogue holds no objects now, but the flag is set, so nothing is seeded and no second
    // library is made.
    ExampleLibrarySeeder::seedExampleLibraryIfNeeded(access(), examples(), createLibrary());
    EXPECT_TRUE(objects().isEmpty());
    EXPECT_EQ(librariesMade, 1);
}

// The examples' identifiers end with their extension: their copies in an export folder carry
// it once, and the folder comes back whole.
TEST_F(ExampleLibrary, ExportedExamplesCarryTheirExtensionOnce)
{
    ExampleLibrarySeeder::seedExampleLibraryIfNeeded(access(), examples(), createLibrary());
    ASSERT_EQ(libraries().size(), 1);
    const QString folder = dir.filePath("export");
    auto exported = await(LibraryExporter::exportLibraries(libraries(), folder, deviceFiles));
    ASSERT_TRUE(exported) << exported.error().description().toStdString();
    EXPECT_EQ(*exported, 3);
    // The export adds no second extension: an identifier ending in ".stl" gives a file ending in
    // ".stl", not ".stl.stl".
    QStringList written = QDir(folder + "/Files").entryList(QDir::Files);
    written.sort();
    EXPECT_EQ(written, QStringList({"ovrane.example.Bateau_test.3mf", "ovrane.example.Bateau_test.stl",
                                    "ovrane.example.Twisted_vase.usdz"}));

    // The originals are deleted and saved first, so the objects counted after the import can come
    // just from the export folder.
    for (Object3D* object : objects())
        context().deleteRecord(object);
    ASSERT_TRUE(context().save());
    ASSERT_TRUE(await(LibraryExporter::importLibraries(folder, access())));
    QStringList formats;
    for (Object3D* object : objects())
        formats.append(object->fileFormat().rawValue());
    formats.sort();
    EXPECT_EQ(formats, QStringList({"3mf", "stl", "usdz"}));
}

TEST_F(ExampleLibrary, AnObjectNamedLikeAnExampleStopsSeedingForGood)
{
    // This record has no file and no example identifier; the matching name alone is enough to stop
    // the seeding.
    context().insert(new Object3D("Bateau_test", std::nullopt, "stl", 0, "", std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(context().save());
    ExampleLibrarySeeder::seedExampleLibraryIfNeeded(access(), examples(), createLibrary());
    // The flag is set although nothing was seeded, so renaming or deleting that object later
    // doesn't bring the examples in at another launch.
    EXPECT_TRUE(seededFlag());
    EXPECT_EQ(objects().size(), 1);
    EXPECT_EQ(librariesMade, 0);
}

// Seeding never takes over what is the user's: a library of the same name, an identifier an
// object already holds, an object that already catalogues an example file.
TEST_F(ExampleLibrary, SeedingLeavesTheUsersRecordsAlone)
{
    auto* own = new Library("Exemples", "star");
    context().insert(own);
    auto* synced = new Object3D("ailleurs", std::nullopt, "stl", 0, "", std::nullopt, std::nullopt, std::nullopt);
    context().insert(synced);
    // Takes an example's identifier before the installation, so the seeder meets one that is
    // already in use by an object without a file.
    synced->setSearchIdentifier("ovrane.example.Bateau_test.stl");
    // QFile::copy doesn't create missing folders, so the examples folder has to exist first.
    QDir().mkpath(examples());
    QFile::copy(ExampleLibrarySeeder::resourcePath(ExampleLibrarySeeder::exampleModelResources[2]), examples() + "/Twisted_vase.usdz");
    auto mine = await(ImportManager::importFiles({examples() + "/Twisted_vase.usdz"}, access()));
    ASSERT_TRUE(mine && mine->size() == 1);
    Object3D* vase = mine->first();
    vase->setName("Mon vase");
    vase->setNotes("à moi");
    // Kept from before the installation, to prove that the seeder doesn't restamp an object that
    // already catalogues the file.
    const QString vaseIdentifier = vase->searchIdentifier();
    ASSERT_TRUE(context().save());

    ExampleLibrarySeeder::installExampleLibrary(access(), examples());
    EXPECT_EQ(own->libraryIdentifier().startsWith("ovrane.example"), false);
    EXPECT_EQ(vase->searchIdentifier(), vaseIdentifier);
    EXPECT_EQ(vase->notes(), QString::fromUtf8("à moi"));
    int stamped = 0;
    for (Library* library : libraries())
        stamped += library->libraryIdentifier() == "ovrane.example.library";
    // Exactly one library carries the example identifier, and the check above shows it isn't the
    // user's own "Exemples": a matching name does not lead to adoption.
    EXPECT_EQ(stamped, 1);
    int holders = 0;
    for (Object3D* object : objects())
        holders += object->searchIdentifier() == "ovrane.example.Bateau_test.stl";
    EXPECT_EQ(holders, 1); // still only the synced object
}

TEST_F(ExampleLibrary, RemovalThenReinstall)
{
    ExampleLibrarySeeder::installExampleLibrary(access(), examples());
    ASSERT_EQ(objects().size(), 3);
    // The user's own file in the examples folder, catalogued, and an example the user changed.
    TestSupport::writeFile(examples() + "/mine.stl", "solid mine\nendsolid mine\n");
    ASSERT_TRUE(await(ImportManager::importFiles({examples() + "/mine.stl"}, access())));
    // The contents now differ from the bundled model, so removal has to treat this file as the
    // user's, even under an example's name.
    TestSupport::writeFile(examples() + "/Bateau_test.stl", "changed by the user");

    ExampleLibrarySeeder::removeExampleLibrary(access(), examples());
    EXPECT_TRUE(objects().isEmpty()); // the objects of files inside the folder go too
    // The library record stays and is merely emptied, which explains the count of two after the
    // reinstallation.
    ASSERT_EQ(libraries().size(), 1);
    EXPECT_TRUE(libraries()[0]->objects().isEmpty());
    EXPECT_TRUE(seededFlag());
    QStringList left = QDir(examples()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"Bateau_test.stl", "mine.stl"})); // only the copies it made are gone

    // With both remaining files gone the folder is empty, and the next removal deletes the folder
    // itself.
    QFile::remove(examples() + "/mine.stl");
    QFile::remove(examples() + "/Bateau_test.stl");
    ExampleLibrarySeeder::removeExampleLibrary(access(), examples());
    EXPECT_FALSE(QFileInfo::exists(examples()));
    ExampleLibrarySeeder::removeExampleLibrary(access(), examples()); // nothing left: logged, nothing else

    ExampleLibrarySeeder::reinstallExampleLibrary(access(), examples());
    EXPECT_EQ(objects().size(), 3);
    // Reinstalling doesn't reuse the emptied library: a second one is created and both carry the
    // same identifier, so code looking one up by it may find two.
    ASSERT_EQ(libraries().size(), 2);
    for (Library* library : libraries())
        EXPECT_EQ(library->libraryIdentifier(), "ovrane.example.library");
    EXPECT_FALSE(context().hasChanges());
}

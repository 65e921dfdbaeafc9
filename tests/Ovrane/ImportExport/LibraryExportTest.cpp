#include "ImportFixture.h"

#include "ImportExport/ImportManager.h"
#include "ImportExport/LibraryExporter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

struct LibraryExport : ImportFixture {
    QString exportFolder() const { return dir.filePath(QStringLiteral("export")); }

    Object3D* imported(const QString& relative, const QByteArray& bytes)
    {
        auto result = await(ImportManager::importFiles({file(relative, bytes)}, access()));
        EXPECT_TRUE(result && result->size() == 1);
        return result && !result->isEmpty() ? result->first() : nullptr;
    }
    Library* library(const QString& name, const QList<Object3D*>& members)
    {
        auto* made = new Library(name, "books.vertical.fill");
        context().insert(made);
        made->setObjects(members);
        return made;
    }
    Manifest manifest()
    {
        auto read = LibraryExporter::readManifest(exportFolder() + "/manifest.json");
        EXPECT_TRUE(read) << read.error().description().toStdString();
        return read ? *read : Manifest{};
    }
    QList<Library*> libraries(const QString& name)
    {
        QList<Library*> found;
        // The fetched list is held here: a loop over *fetch() would walk a destroyed temporary.
        const auto all = context().fetch<Library>();
        for (Library* library : *all)
            if (library->name() == name)
                found.append(library);
        return found;
    }
};

void describe(Object3D& object, const QString& suffix)
{
    object.setNotes("notes " + suffix);
    object.setPrinterName("Imprimante " + suffix);
    object.setMaterial("PETG");
    object.setSource("atelier");
    object.setLicense("CC-BY");
    object.setIsFavorite(true);
    object.setRating(4);
    object.setPrintQualityRating(3);
    object.setPrintScaleRatio("1:2");
    object.setAiTags({"bateau"});
    object.setAiSummary("Un bateau.");
    object.setTags({"jouet", "mer"});
}

} // namespace

// Export, then re-import into an empty catalogue: every exported field comes back, the
// libraries are made again, and the files are catalogued where the export put them.
TEST_F(LibraryExport, RoundTripKeepsEveryField)
{
    Object3D* boat = imported("boat.stl", "boat");
    Object3D* vase = imported("vase.obj", "vase");
    describe(*boat, "b");
    Library* both = library("Flotte", {boat, vase});
    Library* one = library("Vases", {vase});
    Library* empty = library("Vide", {});
    ASSERT_TRUE(context().save());

    auto exported = await(LibraryExporter::exportLibraries({both, one, empty}, exportFolder(), deviceFiles));
    ASSERT_TRUE(exported) << exported.error().description().toStdString();
    const Manifest written = manifest();
    ASSERT_EQ(written.objects.size(), 2); // the shared object once
    EXPECT_EQ(written.libraries[1].objectFileNames, QStringList{vase->searchIdentifier() + ".obj"});
    EXPECT_TRUE(written.libraries[2].objectFileNames.isEmpty());
    EXPECT_EQ(written.exportDate.time().msec(), 0);
    const QByteArray text = TestSupport::readFile(exportFolder() + "/manifest.json");
    EXPECT_TRUE(QRegularExpression("\"exportDate\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\"").match(QString::fromUtf8(text)).hasMatch());
    EXPECT_LT(text.indexOf("\"exportDate\""), text.indexOf("\"formatVersion\"")); // sorted keys
    EXPECT_EQ(TestSupport::readFile(exportFolder() + "/Files/" + boat->searchIdentifier() + ".stl"), "boat");

    // Into another catalogue.
    ImportFixture::TearDown();
    container.reset();
    QFile::remove(dir.filePath("default.store"));
    ImportFixture::SetUp();
    auto reimported = await(LibraryExporter::importLibraries(exportFolder(), access()));
    ASSERT_TRUE(reimported) << reimported.error().description().toStdString();
    ASSERT_EQ(objects().size(), 2);
    Object3D* back = nullptr;
    for (Object3D* object : objects())
        if (object->fileExtension() == "stl")
            back = object;
    ASSERT_NE(back, nullptr);
    ManifestObject expected = written.objects[0];
    ManifestObject actual{expected.fileName, back->name(),    back->notes(),  back->printerName(), back->material(),
                          back->source(),    back->license(), back->isFavorite(), back->rating(), back->printQualityRating(),
                          back->printScaleRatio(), back->aiTags(), back->aiSummary(), back->tags()};
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(back->sourceFolderName(), "Files");
    ASSERT_EQ(libraries("Flotte").size(), 1);
    EXPECT_EQ(libraries("Flotte")[0]->objects().size(), 2);
    EXPECT_EQ(libraries("Vide")[0]->iconName(), "books.vertical.fill");
    EXPECT_FALSE(context().hasChanges());

    // Twice: the same objects, new libraries.
    ASSERT_TRUE(await(LibraryExporter::importLibraries(exportFolder(), access())));
    EXPECT_EQ(objects().size(), 2);
    EXPECT_EQ(libraries("Flotte").size(), 2);
}

TEST_F(LibraryExport, NothingToExportWritesNothing)
{
    Library* empty = library("Vide", {});
    auto result = await(LibraryExporter::exportLibraries({empty}, exportFolder(), deviceFiles));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImportExportError::Kind::noObjectsToExport);
    EXPECT_FALSE(QFileInfo::exists(exportFolder()));
}

// Two objects with one identifier and extension (fixed identifiers, synced duplicates) never
// overwrite each other's copy, and names from identifiers never leave `Files`.
TEST_F(LibraryExport, NamesAreUniqueAndStayInsideFiles)
{
    file("one/a.stl", "first");
    file("two/a.stl", "second");
    file("odd.stl", "odd");
    file("bare.stl", "bare");
    ASSERT_TRUE(await(ImportManager::importFolder(root(), access())));
    QHash<QString, Object3D*> byPath;
    for (Object3D* object : objects())
        byPath.insert(object->fileURL()->toLocalFile(), object);
    Object3D* first = byPath.value(path("one/a.stl"));
    Object3D* second = byPath.value(path("two/a.stl"));
    Object3D* odd = byPath.value(path("odd.stl"));
    Object3D* bare = byPath.value(path("bare.stl"));
    second->setSearchIdentifier(first->searchIdentifier());
    odd->setSearchIdentifier("../../escape/..");
    bare->setFileExtension("");
    auto result = await(LibraryExporter::exportLibraries({library("L", {first, second, odd, bare})}, exportFolder(), deviceFiles));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    const Manifest written = manifest();
    ASSERT_EQ(written.objects.size(), 4);
    const QString files = exportFolder() + "/Files/";
    EXPECT_NE(written.objects[0].fileName, written.objects[1].fileName);
    EXPECT_EQ(TestSupport::readFile(files + written.objects[0].fileName), "first");
    EXPECT_TRUE(QFileInfo::exists(files + written.objects[1].fileName));
    EXPECT_EQ(written.libraries[0].objectFileNames, QStringList({written.objects[0].fileName, written.objects[1].fileName,
                                                                  written.objects[2].fileName, written.objects[3].fileName}));
    EXPECT_FALSE(written.objects[2].fileName.contains('/'));
    EXPECT_FALSE(written.objects[2].fileName.startsWith('.'));
    EXPECT_EQ(TestSupport::readFile(files + written.objects[2].fileName), "odd");
    EXPECT_TRUE(written.objects[3].fileName.endsWith(".stl")); // taken from the file's name
    EXPECT_EQ(QDir(files).entryList(QDir::Files | QDir::Hidden).size(), 4); // no temporary file left
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("escape")));
}

TEST_F(LibraryExport, AnUnreachableObjectStopsBeforeTheManifest)
{
    Object3D* first = imported("a.stl", "a");
    Object3D* lost = imported("b.stl", "b");
    QFile::remove(path("b.stl"));
    auto result = await(LibraryExporter::exportLibraries({library("L", {first, lost})}, exportFolder(), deviceFiles));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImportExportError::Kind::accessDenied);
    EXPECT_TRUE(QFileInfo::exists(exportFolder() + "/Files/" + first->searchIdentifier() + ".stl"));
    EXPECT_FALSE(QFileInfo::exists(exportFolder() + "/manifest.json"));
}

namespace {

QByteArray manifestText(const QString& objectsJson, const QString& librariesJson = "[]",
                        const QString& date = "2025-03-01T12:00:00Z")
{
    return QStringLiteral("{\"formatVersion\": 1, \"exportDate\": \"%1\", \"libraries\": %2, \"objects\": %3}")
        .arg(date, librariesJson, objectsJson)
        .toUtf8();
}

QString entry(const QString& fileName, const QString& name, int rating = 0, int quality = 0, const QString& notes = "")
{
    return QStringLiteral("{\"fileName\": \"%1\", \"name\": \"%2\", \"notes\": \"%5\", \"printerName\": \"\", "
                          "\"material\": \"\", \"source\": \"\", \"license\": \"\", \"isFavorite\": false, "
                          "\"rating\": %3, \"printQualityRating\": %4, \"printScaleRatio\": \"\", \"aiTags\": [], "
                          "\"aiSummary\": \"\", \"tags\": []}")
        .arg(fileName, name)
        .arg(rating)
        .arg(quality)
        .arg(notes);
}

} // namespace

TEST_F(LibraryExport, ReimportFiltersEntriesAndClampsRatings)
{
    const QString package = exportFolder();
    for (const char* name : {"ok.STL", ".hidden.stl", "nodot.", "text.txt", "sub/in.stl", "twice.stl"})
        TestSupport::writeFile(package + "/Files/" + name, "solid");
    TestSupport::writeFile(package + "/outside.stl", "solid");
    ImportManager::setEnabledExtensions({"obj"}, defaults); // the user's choice does not apply here
    const QString objectsJson = "[" + entry("ok.STL", "Ok", -3, 9) + "," + entry(".hidden.stl", "H") + "," + entry("nodot.", "N")
        + "," + entry("text.txt", "T") + "," + entry("sub/in.stl", "S") + "," + entry("../outside.stl", "O") + ","
        + entry("missing.stl", "M") + "," + entry("twice.stl", "First") + "," + entry("twice.stl", "Second") + "]";
    TestSupport::writeFile(package + "/manifest.json",
                           manifestText(objectsJson, "[{\"name\": \"L\", \"objectFileNames\": [\"ok.STL\", \"missing.stl\", \"twice.stl\"]}]"));
    auto result = await(LibraryExporter::importLibraries(package, access()));
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(objectNames(), QStringList({"Ok", "Second"}));
    for (Object3D* object : objects()) {
        if (object->name() == "Ok") {
            EXPECT_EQ(object->rating(), 0);
            EXPECT_EQ(object->printQualityRating(), 5);
        }
    }
    ASSERT_EQ(libraries("L").size(), 1);
    EXPECT_EQ(libraries("L")[0]->objects().size(), 2);
}

// Edits made after an export survive a second re-import of that export whose values are empty.
TEST_F(LibraryExport, ReimportNeverErasesLaterEditsWithEmptyValues)
{
    const QString package = exportFolder();
    TestSupport::writeFile(package + "/Files/a.stl", "solid");
    TestSupport::writeFile(package + "/manifest.json", manifestText("[" + entry("a.stl", "A", 0, 0, "") + "]"));
    ASSERT_TRUE(await(LibraryExporter::importLibraries(package, access())));
    Object3D* object = objects().first();
    object->setNotes("écrit plus tard");
    object->setRating(4);
    object->setTags({"gardé"});
    ASSERT_TRUE(context().save());
    ASSERT_TRUE(await(LibraryExporter::importLibraries(package, access())));
    EXPECT_EQ(object->notes(), QString::fromUtf8("écrit plus tard"));
    EXPECT_EQ(object->rating(), 4);
    EXPECT_EQ(object->tags(), QStringList{QString::fromUtf8("gardé")});
    EXPECT_EQ(object->name(), "A");
}

TEST_F(LibraryExport, InvalidPackagesChangeNothing)
{
    const QString package = exportFolder();
    TestSupport::writeFile(package + "/Files/a.stl", "solid");
    auto missing = await(LibraryExporter::importLibraries(package, access()));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ImportExportError::Kind::invalidLibraryPackage);

    struct Case {
        QByteArray text;
        ImportExportError::Kind kind;
    };
    QByteArray atLimit = manifestText("[]");
    atLimit.append(QByteArray(Manifest::maximumFileSize - atLimit.size(), ' '));
    const Case cases[] = {
        {QByteArray(atLimit).append(' '), ImportExportError::Kind::invalidLibraryPackage},
        {"{\"formatVersion\": 1}", ImportExportError::Kind::invalidManifest},
        {manifestText("[]", "[]", "2025-03-01T12:00:00.5Z"), ImportExportError::Kind::invalidManifest},
        {manifestText("[]", "[]", "hier"), ImportExportError::Kind::invalidManifest},
        {manifestText("[{\"fileName\": \"a.stl\"}]"), ImportExportError::Kind::invalidManifest},
        {manifestText("[" + entry("a.stl", "A").replace("\"rating\": 0", "\"rating\": 1.5") + "]"), ImportExportError::Kind::invalidManifest},
        {"not json", ImportExportError::Kind::invalidManifest},
    };
    for (const Case& c : cases) {
        TestSupport::writeFile(package + "/manifest.json", c.text);
        auto result = await(LibraryExporter::importLibraries(package, access()));
        ASSERT_FALSE(result) << c.text.left(80).toStdString();
        EXPECT_EQ(result.error().kind, c.kind) << c.text.left(80).toStdString();
    }
    EXPECT_TRUE(objects().isEmpty());
    EXPECT_FALSE(context().hasChanges());

    // Exactly at the limit: read.
    TestSupport::writeFile(package + "/manifest.json", atLimit);
    EXPECT_TRUE(await(LibraryExporter::importLibraries(package, access())));
}

// An engine error half way takes back the objects the re-import had inserted.
TEST_F(LibraryExport, ReimportErrorTakesBackEarlierInserts)
{
    const QString package = exportFolder();
    TestSupport::writeFile(package + "/Files/a.stl", "solid");
    QDir().mkpath(package + "/Files/b.stl"); // a folder named like a model: it cannot be bookmarked
    TestSupport::writeFile(package + "/manifest.json", manifestText("[" + entry("a.stl", "A") + "," + entry("b.stl", "B") + "]"));
    auto result = await(LibraryExporter::importLibraries(package, access()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ImportExportError::Kind::unableToCreateBookmark);
    ASSERT_TRUE(context().save());
    EXPECT_TRUE(objects().isEmpty());
}

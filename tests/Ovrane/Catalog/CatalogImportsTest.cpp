/*
 * Runs the catalogue's import, export, merge, relocation and conversion operations against real
 * files in a temporary folder. The asynchronous ones return futures, which await drives to
 * completion on the event loop, while merging and single relocation are checked straight after the
 * call. Outcomes are then read from the snapshot, the status (an error or a notice), the recording
 * search index and the change notification. Status values stay set between operations, so tests
 * clear them before a step whose outcome they would mask.
 */
#include "CatalogFixture.h"

#include "Catalog/DuplicateMergePlan.h"
#include "ImportExport/CatalogImporter.h"
#include "ImportExport/ImportManager.h"
#include "Shared/CatalogUndo.h"
#include "Shared/NotificationHub.h"
#include "ThreeMFTestPackages.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "TestSupport.h"

#include <unistd.h>

namespace {

// Waits up to 20 seconds with the event loop running, so work queued to this thread can finish,
// which a blocking wait would prevent. The constexpr branch lets the same helper serve futures
// that carry no value.
template <class T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&future] { return future.isFinished(); }, 20000));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Returns the path so a file can be created where its name is needed. The default bytes are a text
// STL solid with no facets, enough for tests that don't look at geometry.
QString writeFile(const QString& path, const QByteArray& bytes = "solid x\nendsolid x\n")
{
    TestSupport::writeFile(path, bytes);
    return path;
}

// The link shows up in a folder listing but can't be opened, which gives an unreadable entry
// whatever rights the test runs with.
void danglingLink(const QString& path)
{
    ASSERT_EQ(::symlink("/nonexistent/target.stl", QFile::encodeName(path).constData()), 0);
}

} // namespace

TEST(CatalogImports, AFolderIntoALibraryWithSkippedEntries)
{
    CatalogFixture f;
    Library* library = f.addLibrary(QStringLiteral("Arrivées"), {});
    f.saveAndReload();
    const QString folder = f.dir.filePath(QStringLiteral("disk"));
    writeFile(folder + QStringLiteral("/a.stl"));
    writeFile(folder + QStringLiteral("/sub/b.stl"));
    for (const char* name : {"/x.stl", "/y.stl", "/z.stl"})
        danglingLink(folder + QLatin1String(name));
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);

    // A second import while the first runs returns at once with nothing.
    QFuture<QList<Object3D*>> first = f.state->imports().importFolder(folder, library);
    // The first future has not been awaited yet, so its import still counts as running when this
    // call is made. This folder is the same one, yet the objects are counted once below.
    EXPECT_TRUE(await(f.state->imports().importFolder(folder)).isEmpty());
    const QList<Object3D*> imported = await(first);
    EXPECT_EQ(imported.size(), 2);
    EXPECT_EQ(f.state->snapshot().objects().size(), 2);
    // Members are listed by name, including b from the subfolder, so the walk is recursive.
    EXPECT_EQ(f.names(library->objects()), (QStringList{"a", "b"}));
    EXPECT_EQ(f.undoManager.undoActionName(), QStringLiteral("Ajouter à la bibliothèque"));
    EXPECT_EQ(f.searchIndex.reindexed.last(), 2);
    // One announcement for two calls: the import turned away announces nothing.
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(f.state->status().operationNotice());
    EXPECT_EQ(f.state->status().operationNotice()->kind, OperationNotice::Kind::importSkipped);
    EXPECT_TRUE(f.state->status().operationNotice()->message.startsWith(QStringLiteral("3 fichier(s) n'ont pas pu être lus")));

    // Nothing new: reloaded and reindexed, but nothing added or announced.
    f.state->status().setOperationNotice(std::nullopt);
    QFile::remove(folder + QStringLiteral("/x.stl"));
    QFile::remove(folder + QStringLiteral("/y.stl"));
    QFile::remove(folder + QStringLiteral("/z.stl"));
    // Taken before the repeat import so that the reindex can be checked as exactly one more,
    // whatever ran earlier.
    const qsizetype reindexes = f.searchIndex.reindexed.size();
    // Both STL files are already in the catalogue, so importing the folder again yields an empty
    // list and not two duplicates.
    EXPECT_TRUE(await(f.state->imports().importFolder(folder, library)).isEmpty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f.searchIndex.reindexed.size(), reindexes + 1);
    EXPECT_FALSE(f.state->status().operationNotice()); // no unreadable entry, no notice
}

TEST(CatalogImports, FilesAndItemsReportWhatWentWrong)
{
    CatalogFixture f;
    f.saveAndReload();
    const QString folder = f.dir.filePath(QStringLiteral("disk"));
    // A missing file passed to importFiles sets the error. Further down, importItems meets one
    // among other items and reports it in the notice, still importing the rest.
    EXPECT_TRUE(await(f.state->imports().importFiles({folder + QStringLiteral("/absent.stl")})).isEmpty());
    EXPECT_TRUE(f.state->status().lastError());
    EXPECT_FALSE(f.state->status().operationNotice());

    f.state->status().setLastError(std::nullopt);
    const QString loose = writeFile(folder + QStringLiteral("/loose.stl"));
    const QString off = writeFile(folder + QStringLiteral("/forme.off"), "OFF\n0 0 0\n");
    // Three items with three outcomes: loose.stl is imported, gone.stl can't be read and forme.off
    // has a format that isn't supported. The result is the count imported, 1.
    EXPECT_EQ(await(f.state->imports().importItems({loose, folder + QStringLiteral("/gone.stl"), off})), 1);
    EXPECT_FALSE(f.state->status().lastError());
    ASSERT_TRUE(f.state->status().operationNotice());
    // One line per reason, naming the files.
    const QStringList lines = f.state->status().operationNotice()->message.split(QLatin1Char('\n'));
    // Two reasons make two lines: the unreadable file first, then the unsupported format. The file
    // that was imported appears in neither.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1 fichier(s) n'ont pas pu être lus"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Fichiers : « gone.stl »."))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("1 fichier(s) d'un format qu'Ovrane ne lit pas n'ont pas été importés : « forme.off »."));
    EXPECT_EQ(f.names(f.state->snapshot().objects()), QStringList{"loose"});
}

TEST(CatalogImports, ExportAndPackageImportReportFailures)
{
    CatalogFixture f;
    f.saveAndReload();
    const QString empty = f.dir.filePath(QStringLiteral("not-a-package"));
    // The folder exists but is empty, so the failure comes from its contents and not from a
    // missing path.
    QDir().mkpath(empty);
    await(f.state->imports().importLibraryPackage(empty));
    EXPECT_TRUE(f.state->status().lastError());
    // Cleared so that the error checked next can only come from the export.
    f.state->status().setLastError(std::nullopt);
    await(f.state->imports().exportLibraries({}, f.dir.filePath(QStringLiteral("export"))));
    EXPECT_TRUE(f.state->status().lastError()); // nothing to export
}

// The application's merge: the deduplicator's plan, saved, then the tags reloaded and the
// change announced; an empty plan does nothing at all.
TEST(CatalogImports, AMergeReloadsTagsAndAnnounces)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* copy = f.add(QStringLiteral("A (copie)"));
    a->setTags({QStringLiteral("PLA")});
    f.addTag(QStringLiteral("PLA"));
    f.addTag(QStringLiteral("Vase"));
    f.saveAndReload();
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);
    QSignalSpy saves(&f.context(), &ModelContext::didSave);

    // The revision is compared after merging an empty plan: an unchanged number shows that not
    // even a reload took place.
    const qint64 revision = f.state->snapshot().catalogRevision();
    std::shared_ptr<CatalogMergePlan> plan = f.state->imports().duplicatePlan();
    ASSERT_TRUE(plan);
    ASSERT_TRUE(plan->isEmpty());
    f.state->imports().mergeDuplicates(*plan);
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(saves.count(), 0);

    // What a second machine's copy brings: the same tag spelt otherwise, the same object.
    f.addTag(QStringLiteral("pla "));
    // Sharing a search identifier is what makes the two objects duplicates. Their names differed
    // before and the plan was empty.
    copy->setSearchIdentifier(a->searchIdentifier());
    f.saveAndReload();
    // All three definitions are still listed, "pla " included, so the merge below has something to
    // join.
    ASSERT_EQ(f.state->snapshot().tagDefinitions().size(), 3);
    plan = f.state->imports().duplicatePlan();
    ASSERT_FALSE(plan->isEmpty());
    // Case and surrounding spaces don't distinguish tags: "PLA" and "pla " become one, and three
    // definitions fall to two. "Vase" matches nothing and stays.
    f.state->imports().mergeDuplicates(*plan);
    QStringList tags;
    for (const Tag* tag : f.state->snapshot().tagDefinitions())
        tags.append(tag->name());
    tags.sort();
    EXPECT_EQ(tags, (QStringList{"PLA", "Vase"}));
    // The original survives and the copy goes, leaving one object to reindex.
    EXPECT_EQ(f.names(f.state->snapshot().objects()), QStringList{"A"});
    EXPECT_EQ(f.searchIndex.reindexed.last(), 1);
    EXPECT_EQ(changes.count(), 1);
    // The merge saves its own work, and a plan made afterwards is empty, so running it again would
    // change nothing.
    EXPECT_FALSE(f.context().hasChanges());
    EXPECT_TRUE(f.state->imports().duplicatePlan()->isEmpty());
}

// An item import that an error stops keeps and announces what came before the error; the
// folder that failed leaves nothing behind and the folders after it are not imported. The
// error is shown, and no skipped-files notice hides it.
TEST(CatalogImports, AnItemImportStoppedByAnErrorKeepsWhatCameBefore)
{
    CatalogFixture f;
    f.saveAndReload();
    const QString disk = f.dir.filePath(QStringLiteral("disk"));
    const QString loose = writeFile(disk + QStringLiteral("/loose.stl"));
    writeFile(disk + QStringLiteral("/first/a.stl"));
    // Gives the first folder a skipped entry, which would normally raise a notice. The stopped
    // import must show its error instead.
    danglingLink(disk + QStringLiteral("/first/broken.stl"));
    writeFile(disk + QStringLiteral("/second/b.stl"));
    writeFile(disk + QStringLiteral("/second/poison.stl"));
    writeFile(disk + QStringLiteral("/third/c.stl"));
    const QString store = f.dir.filePath(QStringLiteral("default.store"));
    // SQLite aborts the insert of the row named poison, so saving the second folder fails while
    // the items before it are already stored. b.stl could be read and stored on its own, but it
    // must not survive its folder's failure.
    TestSupport::runSql(store, "CREATE TRIGGER refuse BEFORE INSERT ON \"Object3D\" WHEN NEW.\"name\" = 'poison' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);

    const int imported = await(f.state->imports().importItems(
        {loose, disk + QStringLiteral("/first"), disk + QStringLiteral("/second"), disk + QStringLiteral("/third")}));
    // loose.stl and first/a.stl make 2. second is undone as a whole and third is never reached.
    EXPECT_EQ(imported, 2);
    ASSERT_TRUE(f.state->status().lastError());
    const auto* error = f.state->status().lastError()->as<ImportExportError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ImportExportError::Kind::saveFailed);
    EXPECT_FALSE(f.state->status().operationNotice()); // the unreadable entry of the first folder
    QStringList names = f.names(f.state->snapshot().objects());
    names.sort();
    EXPECT_EQ(names, (QStringList{"a", "loose"}));
    EXPECT_EQ(f.searchIndex.reindexed.last(), 2);
    EXPECT_EQ(changes.count(), 1);
    // The importer must be released after an error too, or later imports would be turned away as
    // if one were still running.
    EXPECT_FALSE(f.state->imports().importer().isImporting());

    // Nothing of the failed folder waits to be written by a later save.
    TestSupport::runSql(store, "DROP TRIGGER refuse");
    // With the trigger gone, a leftover insert of b or poison would now succeed and raise the
    // count above 2.
    ASSERT_TRUE(f.context().save());
    EXPECT_EQ(*f.context().fetchCount<Object3D>(), 2);
}

TEST(CatalogImports, BatchRepairRelinksUniqueNamesOnly)
{
    CatalogFixture f;
    const QString gone = f.dir.filePath(QStringLiteral("gone"));
    const QString found = f.dir.filePath(QStringLiteral("found"));
    struct Case {
        const char* name;
        // Decides the outcome: exactly one candidate is relinked, none or several leave the object
        // missing.
        int candidates; // files of that exact name under the folder
    };
    // The repairable cases come first because the loop at the end expects success for indexes 0
    // and 1 alone.
    const Case cases[] = {{"one.stl", 1}, {"two.stl", 1}, {"twice.stl", 2}, {"none.stl", 0}, {"Case.stl", 0}};
    QList<Object3D*> missing;
    for (const Case& c : cases) {
        Object3D* object = f.add(QString::fromLatin1(c.name).section(QLatin1Char('.'), 0, 0));
        object->setFileURL(QUrl::fromLocalFile(gone + QLatin1Char('/') + QLatin1String(c.name)));
        // A marker: a relinked object loses its thumbnail, one left alone keeps it.
        object->setThumbnailData(QByteArray("png"));
        // Candidates go into separate folders, so twice.stl exists as d0/twice.stl and
        // d1/twice.stl and neither can be preferred.
        for (int i = 0; i < c.candidates; ++i)
            writeFile(found + QStringLiteral("/d%1/").arg(i) + QLatin1String(c.name));
        missing.append(object);
    }
    writeFile(found + QStringLiteral("/case.stl")); // differs in case only: not a match
    // Never flagged missing, so it must not count towards the totals in the notice or be indexed.
    Object3D* present = f.add(QStringLiteral("present"));
    f.saveAndReload();

    // Nothing missing yet: no notice, the folder is not even looked at.
    await(f.state->imports().relocateMissingFiles(QStringLiteral("/nonexistent")));
    EXPECT_FALSE(f.state->status().operationNotice());

    // The missing flag lives in the insights store and not on the object, and relocation picks its
    // objects by that flag. The old paths never existed, yet the call above did nothing without
    // it.
    for (Object3D* object : missing)
        f.insights->insight(*object)->setIsMissing(true);
    await(f.state->imports().relocateMissingFiles(found));
    ASSERT_TRUE(f.state->status().operationNotice());
    EXPECT_EQ(f.state->status().operationNotice()->kind, OperationNotice::Kind::batchRepair);
    // Five objects are flagged: one and two are repaired, while twice, none and Case stay missing,
    // giving 2 and 3.
    EXPECT_EQ(f.state->status().operationNotice()->message, QStringLiteral("2 fichiers réparés, 3 toujours introuvables"));
    for (int i = 0; i < 5; ++i) {
        const bool repaired = i < 2;
        EXPECT_EQ(f.insights->insight(*missing[i])->isMissing(), !repaired) << i;
        EXPECT_EQ(missing[i]->fileURL()->toLocalFile().startsWith(found), repaired) << i;
        EXPECT_EQ(missing[i]->thumbnailData().has_value(), !repaired) << i;
    }
    // Repaired objects are indexed one by one, in the order they were added, and not through a
    // full reindex.
    EXPECT_EQ(f.searchIndex.indexed, (QStringList{"one", "two"}));
    EXPECT_FALSE(f.context().hasChanges());
    Q_UNUSED(present);
}

TEST(CatalogImports, RelocationResetsWhatDescribedTheOldFile)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    a->setThumbnailData(QByteArray("png"));
    // Like the thumbnail, the volume was measured on the old file, so relinking must put it back
    // to 0.
    a->setMeshVolumeMM3(12.0);
    f.saveAndReload();
    f.insights->insight(*a)->setIsMissing(true);
    const QString target = writeFile(f.dir.filePath(QStringLiteral("moved/a.stl")));

    const qint64 revision = f.state->snapshot().catalogRevision();
    f.state->imports().relocate(a, target);
    EXPECT_FALSE(f.state->status().lastError());
    EXPECT_EQ(a->fileURL()->toLocalFile(), target);
    EXPECT_FALSE(a->thumbnailData());
    EXPECT_EQ(a->meshVolumeMM3(), 0.0);
    EXPECT_FALSE(f.insights->insight(*a)->isMissing());
    // Relocating one object moves the revision by two steps. A change to how often it reloads or
    // touches the catalogue will show here.
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision + 2);
    EXPECT_FALSE(f.context().hasChanges());

    // Removed by another window meanwhile: left alone.
    f.context().deleteRecord(b);
    ASSERT_TRUE(f.context().save());
    f.state->imports().relocate(b, target);
    EXPECT_FALSE(f.state->status().lastError());

    // No file exists at this path. The error is reported and the object keeps the link set by the
    // earlier relocation.
    f.state->imports().relocate(a, f.dir.filePath(QStringLiteral("nowhere.stl")));
    EXPECT_TRUE(f.state->status().lastError());
    EXPECT_EQ(a->fileURL()->toLocalFile(), target);
}

TEST(CatalogImports, ConversionWritesTheFileOrSaysWhy)
{
    CatalogFixture f;
    // One triangle, so the conversion has real geometry to write, which the default empty solid
    // lacks.
    const QString source = writeFile(f.dir.filePath(QStringLiteral("disk/tri.stl")),
                                     "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                     "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
    EXPECT_EQ(await(f.state->imports().importFiles({source})).size(), 1);
    Object3D* triangle = f.state->snapshot().objects().first();
    // Has no file linked to it, so a conversion has nothing to read: it must report an error and
    // leave no output file.
    Object3D* unlinked = f.add(QStringLiteral("Sans signet"));
    f.saveAndReload();

    const QString destination = f.dir.filePath(QStringLiteral("tri.obj"));
    await(f.state->imports().convertObject(triangle, ModelFileFormat::obj, destination));
    EXPECT_FALSE(f.state->status().lastError()) << f.state->status().lastError()->description().toStdString();
    EXPECT_TRUE(QFileInfo(destination).size() > 0);
    // The user is told where the converted file went.
    ASSERT_TRUE(f.state->status().operationNotice());
    EXPECT_EQ(f.state->status().operationNotice()->title(), QStringLiteral("Conversion terminée"));
    EXPECT_EQ(f.state->status().operationNotice()->message,
              QString::fromUtf8("« tri.obj » a été enregistré dans « %1 ».").arg(QFileInfo(destination).absolutePath()));
    // Cleared so the success notice can't linger into the failing conversion.
    f.state->status().setOperationNotice(std::nullopt);

    await(f.state->imports().convertObject(unlinked, ModelFileFormat::obj, f.dir.filePath(QStringLiteral("none.obj"))));
    EXPECT_TRUE(f.state->status().lastError());
    EXPECT_FALSE(QFile::exists(f.dir.filePath(QStringLiteral("none.obj"))));

    // The file written carries its format's extension whatever name was typed: added when the
    // name has none (or one of no 3D format), refused when it names another format; a name
    // completed here never replaces a file nobody was asked about.
    const QString out = f.dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    writeFile(out + QStringLiteral("/kept.obj"), "mine");

    struct Case {
        // File name as typed, placed in the out folder by the loop.
        const char* typed;
        const char* written; // none: refused
        // Full error text expected on refusal, where %1 stands for the out folder.
        const char* error;
    };
    // The suffix decides. "cube20" has none and gains .obj; "Cube.OBJ" already matches, ignoring
    // case, and is kept as typed; in "plan.v2" the suffix v2 is no 3D format, so .obj is appended;
    // "cube20.ply" names another format and is refused. "kept" would become kept.obj, which
    // already exists, so it is refused too.
    const Case cases[] = {
        {"cube20", "cube20.obj", nullptr},
        {"Cube.OBJ", "Cube.OBJ", nullptr},
        {"plan.v2", "plan.v2.obj", nullptr},
        {"cube20.ply", nullptr, "« cube20.ply » est le nom d'un fichier PLY : un fichier converti en OBJ doit se terminer par « .obj »."},
        {"kept", nullptr, "Le fichier « %1/kept.obj » existe déjà."},
    };
    for (const Case& c : cases) {
        // Both are reset on each pass, since a case checks that one is set and the other is not.
        f.state->status().setLastError(std::nullopt);
        f.state->status().setOperationNotice(std::nullopt);
        const QString typed = out + QLatin1Char('/') + QString::fromUtf8(c.typed);
        await(f.state->imports().convertObject(triangle, ModelFileFormat::obj, typed));
        if (c.written) {
            const QString written = out + QLatin1Char('/') + QString::fromUtf8(c.written);
            EXPECT_FALSE(f.state->status().lastError()) << c.typed;
            EXPECT_TRUE(QFileInfo(written).size() > 0) << c.typed;
            // A line starting with "v " is a vertex in OBJ, so this shows that geometry was
            // written and not just a header.
            EXPECT_TRUE(TestSupport::readFile(written).contains("\nv ")) << c.typed; // OBJ text
            ASSERT_TRUE(f.state->status().operationNotice()) << c.typed;
            EXPECT_EQ(f.state->status().operationNotice()->message,
                      QString::fromUtf8("« %1 » a été enregistré dans « %2 ».").arg(QString::fromUtf8(c.written), out));
        } else {
            ASSERT_TRUE(f.state->status().lastError()) << c.typed;
            // The PLY message has no %1, so arg() leaves its text as it is; the message for "kept"
            // takes the folder.
            EXPECT_EQ(f.state->status().lastError()->description(), QString::fromUtf8(c.error).arg(out)) << c.typed;
            EXPECT_FALSE(f.state->status().operationNotice()) << c.typed;
        }
    }
    // Nothing was written under a refused name, and the file nobody was asked about is intact
    // (each OBJ has its material library beside it).
    QStringList left = QDir(out).entryList(QDir::Files);
    left.removeIf([](const QString& name) { return name.endsWith(QStringLiteral(".mtl")); });
    // Sorting is case-sensitive, which puts "Cube.OBJ" before "cube20.obj".
    left.sort();
    EXPECT_EQ(left, QStringList({QStringLiteral("Cube.OBJ"), QStringLiteral("cube20.obj"), QStringLiteral("kept.obj"),
                                 QStringLiteral("plan.v2.obj")}));
    EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/kept.obj")), "mine");
}

// 3MF, glTF and GLB are read by the application's own readers: converting them goes that road.
TEST(CatalogImports, ConversionReadsEveryFormatTheLoaderReads)
{
    CatalogFixture f;
    // A minimal glTF with its buffer embedded, so no second file is needed. Three VEC3 positions
    // of 4-byte floats take 3 × 3 × 4 = 36 bytes, the length declared for both the buffer and its
    // view.
    const QByteArray gltf = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
        "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
        "bufferViews":[{"buffer":0,"byteLength":36}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}]})";
    QDir().mkpath(f.dir.filePath(QStringLiteral("disk")));
    const QStringList sources{
        ThreeMFTestPackages::write(f.dir.filePath(QStringLiteral("disk")), QStringLiteral("piece.3mf"),
                                   ThreeMFTestPackages::package(ThreeMFTestPackages::model(
                                       ThreeMFTestPackages::triangleObject(1), R"(<item objectid="1"/>)"))),
        writeFile(f.dir.filePath(QStringLiteral("disk/piece.gltf")), gltf),
    };
    for (const QString& source : sources) {
        const auto imported = await(f.state->imports().importFiles({source}));
        ASSERT_EQ(imported.size(), 1) << source.toStdString();
        // The suffix is added to the full name, as in piece.gltf.stl, so the two sources don't
        // share a destination.
        const QString destination = source + QStringLiteral(".stl");
        await(f.state->imports().convertObject(imported.first(), ModelFileFormat::stl, destination));
        EXPECT_FALSE(f.state->status().lastError()) << source.toStdString() << ": " << f.state->status().lastError()->description().toStdString();
        // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle: 80 + 4 +
        // 50 = 134. A file with no triangle would stop at 84.
        EXPECT_GE(QFileInfo(destination).size(), 134) << source.toStdString(); // one binary triangle
    }
}

TEST(CatalogImports, AnExportFolderComesBackAsALibrary)
{
    CatalogFixture f;
    const QString source = writeFile(f.dir.filePath(QStringLiteral("disk/pot.stl")));
    const QList<Object3D*> imported = await(f.state->imports().importFiles({source}));
    ASSERT_EQ(imported.size(), 1);
    Library* library = f.state->edits().createLibrary(QStringLiteral("Pots"), imported);
    ASSERT_TRUE(library);
    const QString folder = f.dir.filePath(QStringLiteral("export"));
    // The library is passed explicitly, and the folder it writes is the one imported again below.
    await(f.state->imports().exportLibraries({library}, folder));
    ASSERT_FALSE(f.state->status().lastError()) << f.state->status().lastError()->description().toStdString();
    // The user is told how many objects went where.
    ASSERT_TRUE(f.state->status().operationNotice());
    EXPECT_EQ(f.state->status().operationNotice()->title(), QStringLiteral("Export terminé"));
    EXPECT_EQ(f.state->status().operationNotice()->message, QString::fromUtf8("1 objet exporté dans « %1 ».").arg(folder));
    // Saved straight through the context without a reload, so the snapshot doesn't know this tag
    // yet. The last checks use it to detect whether the package import reloads tags.
    f.addTag(QStringLiteral("pas encore lu"));
    ASSERT_TRUE(f.context().save());

    await(f.state->imports().importLibraryPackage(folder));
    ASSERT_FALSE(f.state->status().lastError()) << f.state->status().lastError()->description().toStdString();
    EXPECT_EQ(f.state->snapshot().objects().size(), 2); // the copy in the folder is a file of its own
    // The original library and the one rebuilt from the folder stand side by side: importing a
    // package adds a library and doesn't merge it into an existing one.
    ASSERT_EQ(f.state->snapshot().libraries().size(), 2);
    EXPECT_TRUE(f.state->snapshot().tagDefinitions().isEmpty()); // tags are not reloaded here
    EXPECT_EQ(f.searchIndex.reindexed.last(), 2);
}

/*
 * Runs the catalog operations around imports from start to finish: bringing in files, folders and
 * packages, exporting, merging tags, relinking missing files and converting formats. The
 * operations that work in the background return a future, which the tests hand to await before
 * they read the outcome from the state. Failures do not come back through the future but appear as
 * the state's last error or operation notice, and tests clear these between steps so that an old
 * one is not taken for new. Files are made under the fixture's directory, and its search index
 * records what was indexed.
 */
#include "../Catalog/CatalogFixture.h"

#include "App/CatalogUndo.h"
#include "App/NotificationHub.h"
#include "Catalog/CatalogMergePlan.h"
#include "ImportExport/ImportManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "TestSupport.h"

#include <unistd.h>

namespace {

template <class T>
T await(QFuture<T> future)
{
    // Waits with a limit of 20000, so that a future which does not finish in time is reported as a
    // failure. The result is returned only when there is one; for a future of void the branch is
    // dropped at compile time.
    EXPECT_TRUE(waitUntil([&future] { return future.isFinished(); }, 20000));
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Hands the path back so that a call can be nested in another expression. The default bytes are an
// STL solid without a single facet, enough where only the file's presence matters.
QString writeFile(const QString& path, const QByteArray& bytes = "solid x\nendsolid x\n")
{
    TestSupport::writeFile(path, bytes);
    return path;
}

void danglingLink(const QString& path)
{
    // The link exists as a directory entry, but its target does not, so an import finds it and
    // cannot read it. ASSERT needs a function that returns void, and on failure it leaves only
    // this helper, not the calling test.
    ASSERT_EQ(::symlink("/nonexistent/target.stl", QFile::encodeName(path).constData()), 0);
}

// Renames tag texts in the objects and the definitions, as a merge of tags spelt two ways does.
class RenamingPlan : public CatalogMergePlan {
public:
    RenamingPlan(QString from, QString to) : m_from(std::move(from)), m_to(std::move(to)) {}
    // An empty source text means there is nothing to merge, which lets a test hand over a plan
    // that must have no effect.
    bool isEmpty() const override { return m_from.isEmpty(); }
    void apply(ModelContext& context) const override
    {
        const QList<Tag*> tags = *context.fetch<Tag>();
        for (Tag* tag : tags) {
            // Only the old definition is removed and none is created, so the new spelling needs a
            // definition of its own beforehand.
            if (tag->name() == m_from)
                context.deleteRecord(tag);
        }
        const QList<Object3D*> objects = *context.fetch<Object3D>();
        for (Object3D* object : objects) {
            // A copy of the object's tags, so the change takes effect only through setTags below.
            QStringList renamed = object->tags();
            renamed.replaceInStrings(m_from, m_to);
            object->setTags(renamed);
        }
    }

private:
    QString m_from, m_to;
};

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
    // The hub is shared by the whole process, so the spy is set up after the fixture is filled and
    // counts only what the imports announce.
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);

    // A second import while the first runs returns at once with nothing.
    QFuture<QList<Object3D*>> first = f.state->importFolder(folder, library);
    EXPECT_TRUE(await(f.state->importFolder(folder)).isEmpty());
    const QList<Object3D*> imported = await(first);
    EXPECT_EQ(imported.size(), 2);
    EXPECT_EQ(f.state->objects().size(), 2);
    EXPECT_EQ(f.names(library->objects()), (QStringList{"a", "b"}));
    EXPECT_EQ(f.undoManager.undoActionName(), QStringLiteral("Ajouter à la bibliothèque"));
    // The index records the number of objects passed at each rebuild, here both imported files.
    EXPECT_EQ(f.searchIndex.reindexed.last(), 2);
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(f.state->operationNotice());
    EXPECT_EQ(f.state->operationNotice()->kind, OperationNotice::Kind::importSkipped);
    // The 3 stands for the dangling links x, y and z; a.stl and sub/b.stl were read.
    EXPECT_TRUE(f.state->operationNotice()->message.startsWith(QStringLiteral("3 fichier(s) n'ont pas pu être lus")));

    // Nothing new: reloaded and reindexed, but nothing added or announced.
    f.state->setOperationNotice(std::nullopt);
    QFile::remove(folder + QStringLiteral("/x.stl"));
    QFile::remove(folder + QStringLiteral("/y.stl"));
    QFile::remove(folder + QStringLiteral("/z.stl"));
    const qsizetype reindexes = f.searchIndex.reindexed.size();
    // Both remaining files are already in the catalog, so the import yields no new object and the
    // announcement count stays at 1.
    EXPECT_TRUE(await(f.state->importFolder(folder, library)).isEmpty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f.searchIndex.reindexed.size(), reindexes + 1);
    EXPECT_FALSE(f.state->operationNotice()); // no unreadable entry, no notice
}

TEST(CatalogImports, FilesAndItemsReportWhatWentWrong)
{
    CatalogFixture f;
    f.saveAndReload();
    const QString folder = f.dir.filePath(QStringLiteral("disk"));
    // When the only file asked for is absent, the outcome is an error and not a notice.
    EXPECT_TRUE(await(f.state->importFiles({folder + QStringLiteral("/absent.stl")})).isEmpty());
    EXPECT_TRUE(f.state->lastError());
    EXPECT_FALSE(f.state->operationNotice());

    f.state->setLastError(std::nullopt);
    const QString loose = writeFile(folder + QStringLiteral("/loose.stl"));
    // One of the two paths works, so the call counts 1 and the other is reported in a notice, with
    // no error.
    EXPECT_EQ(await(f.state->importItems({loose, folder + QStringLiteral("/gone.stl")})), 1);
    EXPECT_FALSE(f.state->lastError());
    ASSERT_TRUE(f.state->operationNotice());
    EXPECT_TRUE(f.state->operationNotice()->message.startsWith(QStringLiteral("1 fichier(s)")));
    EXPECT_EQ(f.names(f.state->objects()), QStringList{"loose"});
}

TEST(CatalogImports, ExportAndPackageImportReportFailures)
{
    CatalogFixture f;
    f.saveAndReload();
    const QString empty = f.dir.filePath(QStringLiteral("not-a-package"));
    // The folder exists but holds nothing, so the import fails on its content and not on a bad
    // path.
    QDir().mkpath(empty);
    await(f.state->importLibraryPackage(empty));
    EXPECT_TRUE(f.state->lastError());
    f.state->setLastError(std::nullopt);
    await(f.state->exportLibraries({}, f.dir.filePath(QStringLiteral("export"))));
    EXPECT_TRUE(f.state->lastError()); // nothing to export
}

TEST(CatalogImports, AMergeReloadsTagsAndAnnounces)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    a->setTags({QStringLiteral("vases")});
    f.addTag(QStringLiteral("vases"));
    f.addTag(QStringLiteral("vase"));
    f.saveAndReload();
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);

    const qint64 revision = f.state->catalogRevision();
    // An empty plan must leave the revision alone and announce nothing, so listeners do not
    // refresh for no reason.
    f.state->mergeDuplicates(RenamingPlan(QString(), QString()));
    EXPECT_EQ(f.state->catalogRevision(), revision);
    EXPECT_EQ(changes.count(), 0);

    f.state->mergeDuplicates(RenamingPlan(QStringLiteral("vases"), QStringLiteral("vase")));
    // Of the two definitions "vase" remains, and the state shows this without an explicit reload
    // by the test.
    ASSERT_EQ(f.state->tagDefinitions().size(), 1);
    EXPECT_EQ(f.state->tagDefinitions().first()->name(), QStringLiteral("vase"));
    EXPECT_EQ(f.state->allTagNames(), QStringList{"vase"});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(f.context().hasChanges());
}

TEST(CatalogImports, BatchRepairRelinksUniqueNamesOnly)
{
    CatalogFixture f;
    const QString gone = f.dir.filePath(QStringLiteral("gone"));
    const QString found = f.dir.filePath(QStringLiteral("found"));
    struct Case {
        const char* name;
        int candidates; // files of that exact name under the folder
    };
    const Case cases[] = {{"one.stl", 1}, {"two.stl", 1}, {"twice.stl", 2}, {"none.stl", 0}, {"Case.stl", 0}};
    QList<Object3D*> missing;
    for (const Case& c : cases) {
        // Names the object after the text before the first dot: "one.stl" becomes "one".
        Object3D* object = f.add(QString::fromLatin1(c.name).section(QLatin1Char('.'), 0, 0));
        object->setFileURL(QUrl::fromLocalFile(gone + QLatin1Char('/') + QLatin1String(c.name)));
        // Serves as a marker: relinking must drop the old picture, and an object left unrepaired
        // must keep it.
        object->setThumbnailData(QByteArray("png"));
        // Each candidate gets a folder of its own, so "twice.stl" lands in both d0 and d1 and the
        // choice between them is ambiguous.
        for (int i = 0; i < c.candidates; ++i)
            writeFile(found + QStringLiteral("/d%1/").arg(i) + QLatin1String(c.name));
        missing.append(object);
    }
    writeFile(found + QStringLiteral("/case.stl")); // differs in case only: not a match
    // Not marked as missing later on, so it stays out of the counts in the notice.
    Object3D* present = f.add(QStringLiteral("present"));
    f.saveAndReload();

    // Nothing missing yet: no notice, the folder is not even looked at.
    await(f.state->relocateMissingFiles(QStringLiteral("/nonexistent")));
    EXPECT_FALSE(f.state->operationNotice());

    for (Object3D* object : missing)
        f.insights->insight(*object)->setIsMissing(true);
    await(f.state->relocateMissingFiles(found));
    ASSERT_TRUE(f.state->operationNotice());
    EXPECT_EQ(f.state->operationNotice()->kind, OperationNotice::Kind::batchRepair);
    // "one" and "two" have a single match each. "twice" has two, "none" has none and "Case"
    // differs in letter case, which makes the 3.
    EXPECT_EQ(f.state->operationNotice()->message, QStringLiteral("2 fichiers réparés, 3 toujours introuvables"));
    for (int i = 0; i < 5; ++i) {
        // The objects are in the order of the table, whose first two rows are the ones with
        // exactly one candidate.
        const bool repaired = i < 2;
        EXPECT_EQ(f.insights->insight(*missing[i])->isMissing(), !repaired) << i;
        EXPECT_EQ(missing[i]->fileURL()->toLocalFile().startsWith(found), repaired) << i;
        EXPECT_EQ(missing[i]->thumbnailData().has_value(), !repaired) << i;
    }
    // Only the relinked objects are indexed again, one at a time.
    EXPECT_EQ(f.searchIndex.indexed, (QStringList{"one", "two"}));
    EXPECT_FALSE(f.context().hasChanges());
    Q_UNUSED(present);
}

TEST(CatalogImports, RelocationResetsWhatDescribedTheOldFile)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    // The thumbnail and the volume describe the old file, so both must be gone once the object
    // points to another one.
    a->setThumbnailData(QByteArray("png"));
    a->setMeshVolumeMM3(12.0);
    f.saveAndReload();
    f.insights->insight(*a)->setIsMissing(true);
    const QString target = writeFile(f.dir.filePath(QStringLiteral("moved/a.stl")));

    const qint64 revision = f.state->catalogRevision();
    f.state->relocate(a, target);
    EXPECT_FALSE(f.state->lastError());
    EXPECT_EQ(a->fileURL()->toLocalFile(), target);
    EXPECT_FALSE(a->thumbnailData());
    EXPECT_EQ(a->meshVolumeMM3(), 0.0);
    EXPECT_FALSE(f.insights->insight(*a)->isMissing());
    // Pins two steps of the revision for one relocation, so an added or dropped refresh shows up
    // here.
    EXPECT_EQ(f.state->catalogRevision(), revision + 2);
    EXPECT_FALSE(f.context().hasChanges());

    // Removed by another window meanwhile: left alone.
    f.context().deleteRecord(b);
    ASSERT_TRUE(f.context().save());
    f.state->relocate(b, target);
    EXPECT_FALSE(f.state->lastError());

    // A target that does not exist is refused before the link changes: the object keeps its
    // previous file.
    f.state->relocate(a, f.dir.filePath(QStringLiteral("nowhere.stl")));
    EXPECT_TRUE(f.state->lastError());
    EXPECT_EQ(a->fileURL()->toLocalFile(), target);
}

TEST(CatalogImports, ConversionWritesTheFileOrSaysWhy)
{
    CatalogFixture f;
    // Holds one real triangle, unlike the default content, so the conversion has geometry to
    // write.
    const QString source = writeFile(f.dir.filePath(QStringLiteral("disk/tri.stl")),
                                     "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                     "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
    EXPECT_EQ(await(f.state->importFiles({source})).size(), 1);
    Object3D* triangle = f.state->objects().first();
    // Added straight to the catalog and not through an import, so there is no file behind it to
    // convert.
    Object3D* unlinked = f.add(QStringLiteral("Sans signet"));
    f.saveAndReload();

    const QString destination = f.dir.filePath(QStringLiteral("tri.obj"));
    await(f.state->convertObject(triangle, ModelFileFormat::obj, destination));
    // The text after << is evaluated only if the check fails, so the error is dereferenced only
    // when there is one.
    EXPECT_FALSE(f.state->lastError()) << f.state->lastError()->description().toStdString();
    EXPECT_TRUE(QFileInfo(destination).size() > 0);

    await(f.state->convertObject(unlinked, ModelFileFormat::obj, f.dir.filePath(QStringLiteral("none.obj"))));
    EXPECT_TRUE(f.state->lastError());
    // A failed conversion must not leave a file at the destination.
    EXPECT_FALSE(QFile::exists(f.dir.filePath(QStringLiteral("none.obj"))));
}

TEST(CatalogImports, AnExportFolderComesBackAsALibrary)
{
    CatalogFixture f;
    const QString source = writeFile(f.dir.filePath(QStringLiteral("disk/pot.stl")));
    const QList<Object3D*> imported = await(f.state->importFiles({source}));
    ASSERT_EQ(imported.size(), 1);
    Library* library = f.state->createLibrary(QStringLiteral("Pots"), imported);
    ASSERT_TRUE(library);
    const QString folder = f.dir.filePath(QStringLiteral("export"));
    await(f.state->exportLibraries({library}, folder));
    ASSERT_FALSE(f.state->lastError()) << f.state->lastError()->description().toStdString();
    // Written to the store without going through the state, so the state does not know this tag
    // until its definitions are reloaded.
    f.addTag(QStringLiteral("pas encore lu"));
    ASSERT_TRUE(f.context().save());

    await(f.state->importLibraryPackage(folder));
    ASSERT_FALSE(f.state->lastError()) << f.state->lastError()->description().toStdString();
    EXPECT_EQ(f.state->objects().size(), 2); // the copy in the folder is a file of its own
    // The package arrives as a second library next to "Pots" and is not merged into it.
    ASSERT_EQ(f.state->libraries().size(), 2);
    EXPECT_TRUE(f.state->tagDefinitions().isEmpty()); // tags are not reloaded here
    EXPECT_EQ(f.searchIndex.reindexed.last(), 2);
}

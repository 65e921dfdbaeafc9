#include "CatalogFixture.h"
#include "TestSupport.h"

#include <QSignalSpy>

namespace {

// Runs SQL on the store file through a connection of its own.
void runSql(const CatalogFixture& f, const char* sql)
{
    TestSupport::runSql(f.dir.filePath(QStringLiteral("default.store")), sql);
}

} // namespace

TEST(Reload, RevisionsAndTheSelectionPruning)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    Object3D* c = f.add(QStringLiteral("C"));
    f.saveAndReload();
    EXPECT_EQ(f.searchIndex.reindexed, QList<qsizetype>{3});

    const qint64 start = f.state->catalogRevision();
    f.state->reloadTags();
    EXPECT_EQ(f.state->catalogRevision(), start);
    f.state->reloadObjects();
    EXPECT_EQ(f.state->catalogRevision(), start + 1);
    f.state->reloadLibraries();
    EXPECT_EQ(f.state->catalogRevision(), start + 2);

    f.state->setSelectedObjectIDs({a->persistentModelID(), b->persistentModelID()});
    f.state->setSelectedObject(b);
    f.state->setLastSelectionAnchor(b->persistentModelID());
    f.context().deleteRecord(b);
    ASSERT_TRUE(f.context().save());
    f.state->reloadAll();
    EXPECT_EQ(f.state->selectedObjectIDs(), QSet<PersistentIdentifier>{a->persistentModelID()});
    EXPECT_EQ(f.state->selectedObject(), nullptr);
    EXPECT_TRUE(f.state->lastSelectionAnchor()); // the anchor is left alone
    EXPECT_EQ(f.names(f.state->objects()), (QStringList{"A", "C"}));
    EXPECT_EQ(f.state->objectsByID().size(), 2);
    EXPECT_EQ(f.state->objectsByID().value(c->persistentModelID()), c);
    EXPECT_EQ(f.searchIndex.reindexed.last(), 2);
}

// The table of listed objects answers an identifier only when its store, entity and key all
// name a listed object: the same key under another store or entity is not that object.
TEST(Reload, ObjectsByIdentifierMatchStoreEntityAndKey)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    const PersistentIdentifier id = a->persistentModelID();
    const ObjectsByIdentifier& table = f.state->objectsByID();
    ASSERT_EQ(table.value(id), a);
    const PersistentIdentifier others[] = {
        {QStringLiteral("another-store"), id.entityName, id.primaryKey},
        {id.storeIdentifier, QStringLiteral("Tag"), id.primaryKey},
        {id.storeIdentifier, id.entityName, id.primaryKey + 1},
        {id.storeIdentifier, id.entityName, 0},
        {},
    };
    for (const PersistentIdentifier& other : others)
        EXPECT_FALSE(table.contains(other)) << other.toText().toStdString();
    EXPECT_TRUE(ObjectsByIdentifier().value(id) == nullptr);
}

TEST(Reload, MissingFlagsOfExistingInsightsOnly)
{
    CatalogFixture f;
    Object3D* seen = f.add(QStringLiteral("Vu"));
    Object3D* unseen = f.add(QStringLiteral("Jamais vu"));
    f.saveAndReload();
    ObjectInsight* insight = f.insights->insight(*seen);
    EXPECT_FALSE(insight->isMissing());
    f.deviceFiles.setMissing(true, *seen);
    f.deviceFiles.setMissing(true, *unseen);
    f.state->reloadObjects();
    EXPECT_TRUE(insight->isMissing());
    EXPECT_EQ(f.insights->existingInsight(unseen->persistentModelID()), nullptr);
}

TEST(Reload, AFailedFetchKeepsTheCatalogueAndSaysSo)
{
    CatalogFixture f;
    f.add(QStringLiteral("A"));
    f.addLibrary(QStringLiteral("L"), {});
    f.addTag(QStringLiteral("T"));
    f.saveAndReload();
    const QList<Object3D*> before = f.state->objects();
    runSql(f, "DROP TABLE \"Object3D\"; DROP TABLE \"Library\"; DROP TABLE \"Tag\";");

    QSignalSpy errors(f.state.get(), &LibraryViewModel::lastErrorChanged);
    f.state->reloadAll();
    EXPECT_EQ(errors.count(), 3);
    ASSERT_TRUE(f.state->lastError());
    EXPECT_TRUE(f.state->lastError()->as<PersistenceError>());
    EXPECT_FALSE(f.state->lastError()->description().isEmpty());
    EXPECT_EQ(f.state->objects(), before);
    EXPECT_EQ(f.state->objectsByID().size(), 1);
    EXPECT_EQ(f.state->libraries().size(), 1);
    EXPECT_EQ(f.state->tagDefinitions().size(), 1);
    EXPECT_EQ(f.visibleNames(), QStringList{"A"});
}

TEST(Save, AFailedSaveIsShownAndItsChangesStayPending)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    runSql(f, "CREATE TRIGGER refuse BEFORE UPDATE ON \"Object3D\" BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    a->setRating(4);
    const qint64 revision = f.state->catalogRevision();
    EXPECT_FALSE(f.state->save(true));
    ASSERT_TRUE(f.state->lastError());
    EXPECT_EQ(f.state->lastError()->as<PersistenceError>()->kind, PersistenceError::Kind::saveFailed);
    EXPECT_EQ(f.state->catalogRevision(), revision + 1);
    EXPECT_TRUE(f.state->hasUnsavedChanges());
    EXPECT_TRUE(f.context().hasChanges());

    runSql(f, "DROP TRIGGER refuse;");
    f.state->setLastError(std::nullopt);
    EXPECT_TRUE(f.state->save(false));
    EXPECT_FALSE(f.state->lastError());
    EXPECT_FALSE(f.state->hasUnsavedChanges());
    EXPECT_EQ(f.state->catalogRevision(), revision + 1);
}

TEST(StartUp, ReloadsAroundTheSeedingThenReindexes)
{
    CatalogFixture f;
    f.add(QStringLiteral("Existant"));
    ASSERT_TRUE(f.context().save());
    qsizetype seenBySeeding = -1;
    f.state->startUp([&](LibraryViewModel& state) {
        seenBySeeding = state.objects().size();
        f.add(QStringLiteral("Exemple"));
        ASSERT_TRUE(f.context().save());
    });
    EXPECT_EQ(seenBySeeding, 1);
    EXPECT_EQ(f.names(f.state->objects()), (QStringList{"Exemple", "Existant"}));
    EXPECT_TRUE(f.searchIndex.reindexed.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !f.searchIndex.reindexed.isEmpty(); }, 3000));
    EXPECT_EQ(f.searchIndex.reindexed, QList<qsizetype>{2});
}

TEST(StartUp, TheCatalogueWindowRestoresWhatItSaved)
{
    CatalogFixture f;
    Object3D* b = f.add(QStringLiteral("B"));
    f.add(QStringLiteral("A"));
    f.saveAndReload();
    f.state->restoreWindowState(QStringLiteral(R"({"fileType":{"_0":"stl"}})"), b->searchIdentifier(), QStringLiteral("b"));
    EXPECT_EQ(f.state->selectedSidebarItem(), SidebarSelection::fileType(ModelFileFormat::stl));
    EXPECT_EQ(f.state->selectedObject(), b);
    EXPECT_EQ(f.state->selectedObjectIDs(), QSet<PersistentIdentifier>{b->persistentModelID()});
    EXPECT_EQ(f.state->lastSelectionAnchor(), b->persistentModelID());
    EXPECT_EQ(f.state->searchText(), QStringLiteral("b"));
    EXPECT_TRUE(f.state->isSearchPending());

    CatalogFixture other;
    other.state->restoreWindowState(QStringLiteral(R"({"fileType":{"_0":"nope"}})"), QStringLiteral("unknown"), {});
    EXPECT_EQ(other.state->selectedSidebarItem(), SidebarSelection::all());
    EXPECT_EQ(other.state->selectedObject(), nullptr);
    EXPECT_FALSE(other.state->isSearchPending());
}

TEST(Undo, OnlyTheCatalogueUndoReloads)
{
    CatalogFixture f;
    f.add(QStringLiteral("A"));
    f.saveAndReload();
    const qint64 revision = f.state->catalogRevision();
    QObject elsewhere;
    f.state->undoManagerDidChange(&elsewhere);
    EXPECT_EQ(f.state->catalogRevision(), revision);
    f.state->undoManagerDidChange(&f.undoManager);
    EXPECT_EQ(f.state->catalogRevision(), revision + 2);
}

TEST(Reload, TheObjectListIsFetchedAgainOnlyWhenItMayDiffer)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.saveAndReload();

    // A value edit keeps the list; a renaming reorders it.
    a->setNotes(QStringLiteral("note"));
    ASSERT_TRUE(f.context().save());
    f.state->reloadObjects();
    EXPECT_EQ(f.names(f.state->objects()), (QStringList{"A", "B"}));
    a->setName(QStringLiteral("C"));
    ASSERT_TRUE(f.context().save());
    f.state->reloadObjects();
    EXPECT_EQ(f.names(f.state->objects()), (QStringList{"B", "C"}));

    // Objects saved by another context of the store, and deletions, are seen.
    auto made = f.container->makeContext();
    ASSERT_TRUE(made);
    std::unique_ptr<ModelContext> worker = std::move(*made);
    worker->insert(new Object3D(QStringLiteral("0"), std::nullopt, QStringLiteral("stl"), 1, QStringLiteral("D"),
                                std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(worker->save());
    QCoreApplication::processEvents();
    f.state->reloadObjects();
    EXPECT_EQ(f.names(f.state->objects()), (QStringList{"0", "B", "C"}));
    f.context().deleteRecord(b);
    ASSERT_TRUE(f.context().save());
    f.state->reloadObjects();
    EXPECT_EQ(f.names(f.state->objects()), (QStringList{"0", "C"}));

    // What another connection wrote is seen by the full reload.
    runSql(f, "DELETE FROM \"Object3D\" WHERE \"name\" = '0';");
    f.state->reloadAll();
    EXPECT_EQ(f.names(f.state->objects()), QStringList{"C"});
}

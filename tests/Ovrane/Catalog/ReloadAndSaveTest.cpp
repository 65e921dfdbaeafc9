/*
 * Runs the catalogue's reload and save paths against a store file and checks what the snapshot,
 * the selection and the status show afterwards. A test fills its own fixture and saves and reloads
 * it to get a known list, then changes records through the fixture's context, a second context or
 * plain SQL. The usual order is change, save, reload, check. Failures are provoked in the database
 * itself, by dropped tables or a trigger that refuses updates, so the errors checked come out of
 * real fetches and saves.
 */
#include "CatalogFixture.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Runs SQL on the store file through a connection of its own.
void runSql(const CatalogFixture& f, const char* sql)
{
    // The name must be that of the store the fixture opened. The statements go past the fixture's
    // context, so its records in memory do not follow what they change.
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
    // One entry for one reload, holding the size of the list handed to the index. Comparing the
    // whole list also rules out a second indexing during setup.
    EXPECT_EQ(f.searchIndex.reindexed, QList<qsizetype>{3});

    // Counted from here because the setup has already reloaded once. Tags leave the revision
    // alone, while objects and libraries add one each.
    const qint64 start = f.state->snapshot().catalogRevision();
    f.state->snapshot().reloadTags();
    EXPECT_EQ(f.state->snapshot().catalogRevision(), start);
    f.state->snapshot().reloadObjects();
    EXPECT_EQ(f.state->snapshot().catalogRevision(), start + 1);
    f.state->snapshot().reloadLibraries();
    EXPECT_EQ(f.state->snapshot().catalogRevision(), start + 2);

    // B is made selected, focused and anchor at once, so that a single deletion shows how the
    // reload treats each of the three.
    f.state->selection().setSelectedObjectIDs({a->persistentModelID(), b->persistentModelID()});
    f.state->selection().setSelectedObject(b);
    f.state->selection().setLastSelectionAnchor(b->persistentModelID());
    f.context().deleteRecord(b);
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().reloadAll();
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), QSet<PersistentIdentifier>{a->persistentModelID()});
    // The focus is cleared, not handed on: A is now the only selected object and still does not
    // become the focused one.
    EXPECT_EQ(f.state->selection().selectedObject(), nullptr);
    EXPECT_TRUE(f.state->selection().lastSelectionAnchor()); // the anchor is left alone
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"A", "C"}));
    EXPECT_EQ(f.state->snapshot().objectsByID().size(), 2);
    EXPECT_EQ(f.state->snapshot().objectsByID().value(c->persistentModelID()), c);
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
    const ObjectsByIdentifier& table = f.state->snapshot().objectsByID();
    ASSERT_EQ(table.value(id), a);
    // Each of the first four rows alters one part of a valid identifier, so a hit would point at
    // the part the lookup ignores. The key plus one is free because the list holds a single
    // object. The last row is a default identifier.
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

// Whoever hears that the list changed finds the objects by identifier as the new list has them:
// a deleted record is no longer handed out, by a reload here or by the list read in the
// background.
TEST(Reload, TheObjectsByIdentifierFollowTheListBeforeItIsAnnounced)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.saveAndReload();
    // Both identifiers are copied before the deletion, so the checks need not ask a deleted record
    // for its own.
    const PersistentIdentifier gone = a->persistentModelID();
    const PersistentIdentifier kept = b->persistentModelID();
    ASSERT_TRUE(f.state->snapshot().objectsByID().contains(gone));
    QList<bool> heard; // whether the deleted object was still found, at each announcement
    // The slot runs inside the emission, so it sees the table exactly as a listener would. If the
    // table were rebuilt after the signal, the deleted object would still be found and true would
    // be recorded.
    QObject::connect(&f.state->snapshot(), &CatalogSnapshot::objectsChanged, &f.state->snapshot(), [&] {
        heard.append(f.state->snapshot().objectsByID().contains(gone));
        EXPECT_TRUE(f.state->snapshot().objectsByID().contains(kept));
    });
    f.context().deleteRecord(a);
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().reloadObjects();
    ASSERT_EQ(heard, QList<bool>{false});

    // C is added and deleted again, so the background read ends with B alone, the list already
    // held. It is announced all the same, which gives the second entry in heard.
    Object3D* c = f.add(QStringLiteral("C"));
    ASSERT_TRUE(f.context().save());
    f.context().deleteRecord(c);
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().loadObjectsInBackground();
    // The wait keeps the event loop running, which the worker's result needs in order to be
    // delivered to this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.state->snapshot().isLoadingObjects(); }, 10000));
    EXPECT_EQ(heard, (QList<bool>{false, false}));
}

TEST(Reload, MissingFlagsOfExistingInsightsOnly)
{
    CatalogFixture f;
    Object3D* seen = f.add(QStringLiteral("Vu"));
    Object3D* unseen = f.add(QStringLiteral("Jamais vu"));
    f.saveAndReload();
    // This call creates the insight if there is none, whereas existingInsight only looks one up.
    // From here on one object has an insight and the other has not.
    ObjectInsight* insight = f.insights->insight(*seen);
    EXPECT_FALSE(insight->isMissing());
    f.deviceFiles.setMissing(true, *seen);
    f.deviceFiles.setMissing(true, *unseen);
    f.state->snapshot().reloadObjects();
    EXPECT_TRUE(insight->isMissing());
    // The reload updates insights that exist and must not create one just to store a flag.
    EXPECT_EQ(f.insights->existingInsight(unseen->persistentModelID()), nullptr);
    // Counted alike: the object seen through its insight, the other through the device's flag.
    EXPECT_EQ(f.state->snapshot().counts().missing, 2);
    // Only the object without an insight is found again, so the count falls from 2 to 1 while the
    // other stays missing.
    f.deviceFiles.setMissing(false, *unseen);
    f.state->snapshot().reloadObjects();
    EXPECT_EQ(f.state->snapshot().counts().missing, 1);
    EXPECT_EQ(f.insights->existingInsight(unseen->persistentModelID()), nullptr);
}

TEST(Reload, AFailedFetchKeepsTheCatalogueAndSaysSo)
{
    CatalogFixture f;
    f.add(QStringLiteral("A"));
    f.addLibrary(QStringLiteral("L"), {});
    f.addTag(QStringLiteral("T"));
    f.saveAndReload();
    const QList<Object3D*> before = f.state->snapshot().objects();
    runSql(f, "DROP TABLE \"Object3D\"; DROP TABLE \"Library\"; DROP TABLE \"Tag\";");

    QSignalSpy errors(&f.state.get()->status(), &CatalogStatus::lastErrorChanged);
    f.state->snapshot().reloadAll();
    // One error each for objects, libraries and tags: a failed fetch does not stop the ones after
    // it.
    EXPECT_EQ(errors.count(), 3);
    ASSERT_TRUE(f.state->status().lastError());
    EXPECT_TRUE(f.state->status().lastError()->as<PersistenceError>());
    EXPECT_FALSE(f.state->status().lastError()->description().isEmpty());
    EXPECT_EQ(f.state->snapshot().objects(), before);
    // The table by identifier has to stay in step with the list that was kept.
    EXPECT_EQ(f.state->snapshot().objectsByID().size(), 1);
    EXPECT_EQ(f.state->snapshot().libraries().size(), 1);
    EXPECT_EQ(f.state->snapshot().tagDefinitions().size(), 1);
    EXPECT_EQ(f.visibleNames(), QStringList{"A"});
}

TEST(Save, AFailedSaveIsShownAndItsChangesStayPending)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    // The trigger refuses updates only, so it has to come after the setup, and the edit below must
    // change a row that is already stored.
    runSql(f, "CREATE TRIGGER refuse BEFORE UPDATE ON \"Object3D\" BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    a->setRating(4);
    const qint64 revision = f.state->snapshot().catalogRevision();
    EXPECT_FALSE(f.state->snapshot().save(true));
    ASSERT_TRUE(f.state->status().lastError());
    EXPECT_EQ(f.state->status().lastError()->as<PersistenceError>()->kind, PersistenceError::Kind::saveFailed);
    // The revision moves although the save failed, because true was passed: views must still show
    // the pending edit. The later save with false leaves it at the same value.
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision + 1);
    EXPECT_TRUE(f.state->snapshot().hasUnsavedChanges());
    EXPECT_TRUE(f.context().hasChanges());

    runSql(f, "DROP TRIGGER refuse;");
    // Cleared by hand, so that an error found below could only come from the second save.
    f.state->status().setLastError(std::nullopt);
    EXPECT_TRUE(f.state->snapshot().save(false));
    EXPECT_FALSE(f.state->status().lastError());
    EXPECT_FALSE(f.state->snapshot().hasUnsavedChanges());
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision + 1);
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
    f.state->snapshot().reloadObjects();
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"A", "B"}));
    a->setName(QStringLiteral("C"));
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().reloadObjects();
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"B", "C"}));

    // Objects saved by another context of the store, and deletions, are seen.
    auto made = f.container->makeContext();
    ASSERT_TRUE(made);
    std::unique_ptr<ModelContext> worker = std::move(*made);
    worker->insert(new Object3D(QStringLiteral("0"), std::nullopt, QStringLiteral("stl"), 1, QStringLiteral("D"),
                                std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(worker->save());
    // Lets anything the other context's save posted to this thread arrive before the list is asked
    // for again.
    QCoreApplication::processEvents();
    f.state->snapshot().reloadObjects();
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"0", "B", "C"}));
    f.context().deleteRecord(b);
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().reloadObjects();
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"0", "C"}));

    // What another connection wrote is seen by the full reload.
    runSql(f, "DELETE FROM \"Object3D\" WHERE \"name\" = '0';");
    // A raw SQL write is announced by no context, hence the full reload here where the steps above
    // needed only reloadObjects.
    f.state->snapshot().reloadAll();
    EXPECT_EQ(f.names(f.state->snapshot().objects()), QStringList{"C"});
}

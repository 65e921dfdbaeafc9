#include "CatalogFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

TEST(Search, BlankTextEndsTheSearchAtOnce)
{
    CatalogFixture f;
    f.state->snapshot().setSearchResultIdentifiers(QSet<QString>{QStringLiteral("x")});
    f.state->snapshot().updateSearch(QStringLiteral("  \n "));
    EXPECT_EQ(f.state->snapshot().searchText(), QStringLiteral("  \n "));
    EXPECT_FALSE(f.state->snapshot().searchResultIdentifiers());
    EXPECT_FALSE(f.state->snapshot().isSearchPending());
    QTest::qWait(CatalogSnapshot::searchDelayMilliseconds + 50);
    EXPECT_TRUE(f.searchIndex.queries.empty());
}

TEST(Search, QuickTypingRunsOneTrimmedQuery)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("Cube"));
    f.saveAndReload();
    f.searchIndex.answers.insert(QStringLiteral("cub"), {a->searchIdentifier()});
    QSignalSpy results(&f.state.get()->snapshot(), &CatalogSnapshot::searchResultIdentifiersChanged);

    QElapsedTimer clock;
    clock.start();
    f.state->snapshot().updateSearch(QStringLiteral("cu"));
    QTest::qWait(100);
    f.state->snapshot().updateSearch(QStringLiteral(" cub "));
    EXPECT_EQ(f.state->snapshot().searchText(), QStringLiteral(" cub "));
    EXPECT_TRUE(f.state->snapshot().isSearchPending());
    ASSERT_TRUE(waitUntil([&] { return !f.state->snapshot().isSearchPending(); }));
    EXPECT_GE(clock.elapsed(), 100 + CatalogSnapshot::searchDelayMilliseconds - 20);
    ASSERT_EQ(f.searchIndex.queries.size(), 1u);
    EXPECT_EQ(f.searchIndex.queries[0].text, QStringLiteral("cub"));
    EXPECT_EQ(results.count(), 1);
    EXPECT_EQ(f.state->snapshot().searchResultIdentifiers(), QSet<QString>{a->searchIdentifier()});
    EXPECT_EQ(f.visibleNames(), QStringList{"Cube"});

    // No match: a present, empty result and an empty list.
    f.state->snapshot().updateSearch(QStringLiteral("rien"));
    ASSERT_TRUE(waitUntil([&] { return !f.state->snapshot().isSearchPending(); }));
    EXPECT_EQ(f.state->snapshot().searchResultIdentifiers(), QSet<QString>{});
    EXPECT_TRUE(f.visibleNames().isEmpty());
}

TEST(Search, AnAnswerToAnOlderTextIsDropped)
{
    CatalogFixture f;
    f.searchIndex.answerAtOnce = false;
    f.state->snapshot().updateSearch(QStringLiteral("vase"));
    ASSERT_TRUE(waitUntil([&] { return f.searchIndex.queries.size() == 1; }));

    // Cleared while the query runs: its answer never lands.
    f.state->snapshot().updateSearch(QString());
    f.searchIndex.answer(0, {QStringLiteral("ID")});
    QTest::qWait(20);
    EXPECT_FALSE(f.state->snapshot().searchResultIdentifiers());

    // Replaced while the query runs: the previous result stays until the new answer.
    f.state->snapshot().setSearchResultIdentifiers(QSet<QString>{QStringLiteral("previous")});
    f.state->snapshot().updateSearch(QStringLiteral("bol"));
    ASSERT_TRUE(waitUntil([&] { return f.searchIndex.queries.size() == 2; }));
    f.state->snapshot().updateSearch(QStringLiteral("bols"));
    f.searchIndex.answer(1, {QStringLiteral("stale")});
    QTest::qWait(20);
    EXPECT_EQ(f.state->snapshot().searchResultIdentifiers(), QSet<QString>{QStringLiteral("previous")});
    ASSERT_TRUE(waitUntil([&] { return f.searchIndex.queries.size() == 3; }));
    f.searchIndex.answer(2, {QStringLiteral("fresh")});
    ASSERT_TRUE(waitUntil([&] { return !f.state->snapshot().isSearchPending(); }));
    EXPECT_EQ(f.state->snapshot().searchResultIdentifiers(), QSet<QString>{QStringLiteral("fresh")});
}

TEST(Counts, AllTagNamesKeepsExactTextsOnce)
{
    CatalogFixture f;
    f.addTag(QStringLiteral("PLA"));
    f.add(QStringLiteral("A"))->setTags({QStringLiteral("pla"), QStringLiteral("Bois")});
    f.add(QStringLiteral("B"))->setTags({QStringLiteral("Bois")});
    f.saveAndReload();
    QStringList names = f.state->snapshot().allTagNames();
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(names.first(), QStringLiteral("Bois"));
    EXPECT_TRUE(names.contains(QStringLiteral("PLA")) && names.contains(QStringLiteral("pla")));

    // Cached until tags or objects are reloaded.
    f.addTag(QStringLiteral("Acier"));
    ASSERT_TRUE(f.context().save());
    EXPECT_EQ(f.state->snapshot().allTagNames().size(), 3);
    f.state->snapshot().reloadTags();
    EXPECT_EQ(f.state->snapshot().allTagNames().first(), QStringLiteral("Acier"));
}

// The first load prepares the duplicates' order and the membership with the rows, off the GUI
// thread: its counts are those of a fetch made here, before and after an edit.
TEST(Counts, AFirstLoadInTheBackgroundCountsAsAFetchHere)
{
    CatalogFixture f;
    Object3D* cube = f.add(QStringLiteral("Cube"), QStringLiteral("STL"), 1234);
    Object3D* copy = f.add(QStringLiteral(" cube"), QStringLiteral("stl"), 1234);
    f.add(QStringLiteral("Bol"), QStringLiteral("3mf"), 1234);
    f.add(QStringLiteral("Bol"), QStringLiteral("3mf"), 1235);
    Object3D* vase = f.add(QStringLiteral("Vase"), QStringLiteral("obj"), 0);
    f.add(QStringLiteral("vase"), QStringLiteral("obj"), 0);
    Object3D* boat = f.add(QStringLiteral("Bateau"), QStringLiteral("stl"), 1234);
    Object3D* prow = f.add(QStringLiteral("Proue"), QStringLiteral("stl"), 1234);
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {cube, vase});
    ASSERT_TRUE(f.context().save());

    QSignalSpy loaded(&f.state->snapshot(), &CatalogSnapshot::objectsLoaded);
    f.state->snapshot().reloadLibraries();
    f.state->snapshot().loadObjectsInBackground();
    ASSERT_TRUE(loaded.wait(10000));
    const CatalogCounts background = f.state->snapshot().counts();
    EXPECT_EQ(background.probableDuplicates, (QSet<PersistentIdentifier>{cube->persistentModelID(), copy->persistentModelID()}));
    EXPECT_EQ(background.orphaned, 6);
    EXPECT_EQ(background.byLibrary.value(shelf->persistentModelID()), 2);

    f.state->snapshot().reloadAll(); // fetched here, every row copied from its record
    const CatalogCounts here = f.state->snapshot().counts();
    EXPECT_EQ(here.probableDuplicates, background.probableDuplicates);
    EXPECT_EQ(here.orphaned, background.orphaned);
    EXPECT_EQ(here.byLibrary, background.byLibrary);
    EXPECT_EQ(here.byFormat, background.byFormat);

    // An edit saved afterwards: one duplicate is gone, another came, the library grew.
    f.state->snapshot().loadObjectsInBackground();
    ASSERT_TRUE(loaded.wait(10000));
    copy->setName(QStringLiteral("Copie"));
    prow->setName(QStringLiteral("bateau "));
    shelf->setObjects({cube, vase, copy});
    ASSERT_TRUE(f.state->snapshot().saveEdit());
    const CatalogCounts edited = f.state->snapshot().counts();
    EXPECT_EQ(edited.probableDuplicates, (QSet<PersistentIdentifier>{boat->persistentModelID(), prow->persistentModelID()}));
    EXPECT_EQ(edited.orphaned, 5);
    EXPECT_EQ(edited.byLibrary.value(shelf->persistentModelID()), 3);
}

TEST(Counts, SectionsFormatsTagsAndDuplicates)
{
    CatalogFixture f;
    Object3D* cube = f.add(QStringLiteral("Cube"), QStringLiteral("STL"), 1234);
    Object3D* copy = f.add(QStringLiteral(" cube"), QStringLiteral("stl"), 1234);
    Object3D* empty1 = f.add(QStringLiteral("Vide"), QStringLiteral("obj"), 0);
    f.add(QStringLiteral("vide"), QStringLiteral("obj"), 0);
    f.add(QStringLiteral("Bol"), QStringLiteral("3mf"), 1234);
    f.add(QStringLiteral("Bol"), QStringLiteral("3mf"), 1235);
    Object3D* old = f.add(QStringLiteral("Vieux"), QStringLiteral("ply"), 1);
    cube->setTags({QStringLiteral("PLA"), QStringLiteral("pla"), QStringLiteral("Jouet")});
    copy->setTags({QStringLiteral("pla")});
    cube->setIsFavorite(true);
    old->setCreationDate(QDateTime::currentDateTime().addDays(-8));
    f.addTag(QStringLiteral("Inutilisé"));
    f.addLibrary(QStringLiteral("Étagère"), {empty1, old});
    f.saveAndReload();
    f.deviceFiles.setMissing(true, *old);
    EXPECT_EQ(f.insights->count(), 0);

    const CatalogCounts counts = f.state->snapshot().counts();
    EXPECT_EQ(counts.total, 7);
    EXPECT_EQ(counts.recent, 6);
    EXPECT_EQ(counts.favorites, 1);
    EXPECT_EQ(counts.orphaned, 5);
    EXPECT_EQ(counts.missing, 1);
    EXPECT_EQ(f.insights->count(), 0); // counting makes no insight: objects without one read the device's flag
    EXPECT_EQ(counts.formats, (QList<ModelFileFormat>{ModelFileFormat::stl, ModelFileFormat::obj, ModelFileFormat::ply,
                                                      ModelFileFormat::threeMF}));
    EXPECT_EQ(counts.byFormat.value(ModelFileFormat::stl), 2);
    EXPECT_EQ(counts.byFormat.size(), 4);
    EXPECT_EQ(counts.byTag, (QHash<QString, qsizetype>{{"pla", 2}, {"jouet", 1}}));
    // One row per tag whatever the case of its forms, as the badge counts them together.
    EXPECT_EQ(counts.tagsInUse, (QStringList{"Jouet", "PLA"}));
    EXPECT_EQ(counts.probableDuplicates, (QSet<PersistentIdentifier>{cube->persistentModelID(), copy->persistentModelID()}));

    // An object with an insight counts by the insight's flag (a probe found its file gone).
    f.insights->insight(*empty1)->setIsMissing(true);
    f.state->snapshot().bumpRevision();
    EXPECT_EQ(f.state->snapshot().counts().missing, 2);
}

// A tag listed once however its forms are written: named as its record when it has one (as the
// tags pane shows it), else by its form with capitals first, the same on every reload.
TEST(Counts, ATagInUseIsListedOnceUnderItsRecordsName)
{
    for (const bool withRecord : {false, true}) {
        CatalogFixture f;
        if (withRecord)
            f.addTag(QStringLiteral("pla"));
        f.add(QStringLiteral("A"))->setTags({QStringLiteral("PLA")});
        f.add(QStringLiteral("B"))->setTags({QStringLiteral("pla")});
        f.add(QStringLiteral("C"))->setTags({QStringLiteral("Pla"), QStringLiteral("bois")});
        f.saveAndReload();
        const CatalogCounts counts = f.state->snapshot().counts();
        EXPECT_EQ(counts.tagsInUse, (QStringList{"bois", withRecord ? "pla" : "PLA"})) << withRecord;
        EXPECT_EQ(counts.byTag.value(QStringLiteral("pla")), 3);
    }
}

TEST(Counts, CachedUnderRevisionAndTagCount)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    EXPECT_EQ(f.state->snapshot().counts().favorites, 0);
    a->setIsFavorite(true);
    EXPECT_EQ(f.state->snapshot().counts().favorites, 0); // same revision, same tag count
    f.addTag(QStringLiteral("Nouveau"));
    f.state->snapshot().setTagDefinitions(f.state->snapshot().tagDefinitions() + QList<Tag*>{f.context().fetch<Tag>()->first()});
    EXPECT_EQ(f.state->snapshot().counts().favorites, 1); // a tag more: recomputed without a revision change
    a->setIsFavorite(false);
    EXPECT_EQ(f.state->snapshot().counts().favorites, 1);
    f.state->snapshot().save(true);
    EXPECT_EQ(f.state->snapshot().counts().favorites, 0);
}

// Library membership (the orphaned count and each library's size) is read from the saved store
// while nothing is unsaved, and from the libraries themselves while an edit is pending.
TEST(Counts, LibraryMembershipSavedAndPending)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.add(QStringLiteral("C"));
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {a});
    Library* box = f.addLibrary(QStringLiteral("Boîte"), {});
    f.saveAndReload();

    CatalogCounts counts = f.state->snapshot().counts();
    EXPECT_EQ(counts.orphaned, 2);
    EXPECT_EQ(counts.byLibrary.value(shelf->persistentModelID(), -1), 1);
    EXPECT_EQ(counts.byLibrary.value(box->persistentModelID(), -1), 0);

    shelf->setObjects({a, b});
    box->setObjects({a});
    f.state->snapshot().bumpRevision();
    counts = f.state->snapshot().counts();
    EXPECT_EQ(counts.orphaned, 1);
    EXPECT_EQ(counts.byLibrary.value(shelf->persistentModelID(), -1), 2);
    EXPECT_EQ(counts.byLibrary.value(box->persistentModelID(), -1), 1);

    f.saveAndReload();
    counts = f.state->snapshot().counts();
    EXPECT_EQ(counts.orphaned, 1);
    EXPECT_EQ(counts.byLibrary.value(shelf->persistentModelID(), -1), 2);
}

// Edits another context saved (the cloud mirror's imports) reach the counts once taken in, on
// rows loaded in the background (their orders made on the worker): a value edit leaves the
// size order, the duplicates and the libraries' membership as they were read; a library's new
// member, a rename and a new size do not.
TEST(Counts, MergedEditsReachTheCounts)
{
    CatalogFixture f;
    Object3D* cube = f.add(QStringLiteral("Cube"), QStringLiteral("stl"), 1234);
    Object3D* copy = f.add(QStringLiteral(" cube"), QStringLiteral("stl"), 1234);
    Object3D* boat = f.add(QStringLiteral("Bateau"), QStringLiteral("stl"), 1234);
    Object3D* prow = f.add(QStringLiteral("Proue"), QStringLiteral("stl"), 1234);
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {cube});
    ASSERT_TRUE(f.context().save());
    CatalogSnapshot& snapshot = f.state->snapshot();
    QSignalSpy loaded(&snapshot, &CatalogSnapshot::objectsLoaded);
    snapshot.reloadLibraries();
    snapshot.loadObjectsInBackground();
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_EQ(snapshot.counts().orphaned, 3);

    auto writer = f.container->makeContext();
    ASSERT_TRUE(writer);
    auto objects = (*writer)->fetch<Object3D>();
    auto libraries = (*writer)->fetch<Library>();
    ASSERT_TRUE(objects && libraries && libraries->size() == 1);
    auto there = [&](const QString& name) {
        return *std::find_if(objects->cbegin(), objects->cend(), [&](Object3D* object) { return object->name() == name; });
    };
    auto land = [&] {
        const auto saved = (*writer)->save();
        ASSERT_TRUE(saved) << saved.error().description().toStdString();
        ASSERT_TRUE(snapshot.hasMergedChanges());
        snapshot.takeMergedChanges();
        // A rename fetches the list again on a worker: the counts follow once it is there.
        if (snapshot.isLoadingObjects()) {
            ASSERT_TRUE(loaded.wait(10000));
        }
    };

    there(QStringLiteral(" cube"))->setIsFavorite(true);
    land();
    CatalogCounts counts = snapshot.counts();
    EXPECT_EQ(counts.favorites, 1);
    EXPECT_EQ(counts.probableDuplicates, (QSet<PersistentIdentifier>{cube->persistentModelID(), copy->persistentModelID()}));
    EXPECT_EQ(counts.orphaned, 3);

    libraries->first()->setObjects({there(QStringLiteral("Cube")), there(QStringLiteral("Proue"))});
    land();
    counts = snapshot.counts();
    EXPECT_EQ(counts.orphaned, 2);
    EXPECT_EQ(counts.byLibrary.value(shelf->persistentModelID(), -1), 2);

    there(QStringLiteral("Proue"))->setName(QStringLiteral("bateau "));
    land();
    counts = snapshot.counts();
    EXPECT_EQ(counts.probableDuplicates, (QSet<PersistentIdentifier>{cube->persistentModelID(), copy->persistentModelID(),
                                                                     boat->persistentModelID(), prow->persistentModelID()}));
    EXPECT_EQ(counts.favorites, 1);

    // A new size, the list unchanged: the boat is no longer the prow's twin.
    there(QStringLiteral("Bateau"))->setFileSize(4321);
    land();
    EXPECT_EQ(snapshot.counts().probableDuplicates, (QSet<PersistentIdentifier>{cube->persistentModelID(), copy->persistentModelID()}));
}

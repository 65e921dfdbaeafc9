/*
 * Checks how the list of visible objects is derived: a sidebar scope picks the candidates, search
 * results and a format filter narrow them, a sort order arranges them, and the result is cached
 * until an input changes. The tests fill a fixture with records, call saveAndReload so that the
 * state knows them, then drive the snapshot through its setters and read names back. Editing a
 * record does not by itself refresh the list; that takes a new catalog revision, which comes from
 * a save or is set by hand. The sidebar's titles and the restoring of a selection are covered at
 * the end.
 */
#include "CatalogFixture.h"
#include "ImportExport/CatalogImporter.h"

namespace {

// Takes a fraction of a day, so limits can be approached closely: daysAgo(0.5) adds -43200
// seconds. The cast drops any part of a second.
QDateTime daysAgo(double days) { return QDateTime::currentDateTime().addSecs(qint64(-days * 86400)); }

} // namespace

TEST(VisibleList, NewStateShowsEveryObjectByNameInTheGrid)
{
    CatalogFixture f;
    f.add(QStringLiteral("Pièce 10"));
    f.add(QStringLiteral("pièce 2"));
    f.add(QStringLiteral("Pièce 1"));
    f.add(QStringLiteral("Arbre"));
    f.saveAndReload();
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::all());
    EXPECT_EQ(f.state->snapshot().sortOrder(), CatalogSortOrder::name);
    EXPECT_EQ(f.state->snapshot().displayMode(), CatalogDisplayMode::grid);
    EXPECT_FALSE(f.state->snapshot().selectedFormatFilter());
    EXPECT_FALSE(f.state->snapshot().searchResultIdentifiers());
    EXPECT_FALSE(f.state->imports().importer().isImporting());
    EXPECT_EQ(f.state->imports().importer().discoveredFileCount(), 0);
    EXPECT_TRUE(f.state->imports().importer().sourceName().isEmpty());
    // Numbers by value, letter case ignored.
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"Arbre", "Pièce 1", "pièce 2", "Pièce 10"}));
    // Comparing digits one by one would put "Pièce 10" ahead of "pièce 2"; taken as numbers, 2
    // comes before 10.
    EXPECT_EQ(f.visibleNames(), (QStringList{"Arbre", "Pièce 1", "pièce 2", "Pièce 10"}));
}

TEST(VisibleList, EveryScopeAdmitsItsObjects)
{
    CatalogFixture f;
    // The upper-case "STL" still has to land in the stl scope, next to the lower-case one of "
    // cube".
    Object3D* cube = f.add(QStringLiteral("Cube"), QStringLiteral("STL"), 1234);
    Object3D* vase = f.add(QStringLiteral("Vase"), QStringLiteral("3mf"));
    Object3D* old = f.add(QStringLiteral("Vieux"), QStringLiteral("obj"));
    // No format claims "xyz", so this object is the one found under the format other.
    Object3D* odd = f.add(QStringLiteral("Bizarre"), QStringLiteral("xyz"));
    // Differs from "Cube" by a leading space and letter case but shares the 1234, which is enough
    // for the two to be listed as probable duplicates.
    f.add(QStringLiteral(" cube"), QStringLiteral("stl"), 1234);
    cube->setTags({QStringLiteral("PLA"), QStringLiteral("Jouet")});
    vase->setTags({QStringLiteral("pla")});
    odd->setTags({QStringLiteral("Plà")});
    vase->setIsFavorite(true);
    // These two dates sit on either side of the seven-day limit of the recent scope. The older one
    // can only move further past it while the test runs, and the younger one has an hour left
    // before it would cross.
    old->setCreationDate(daysAgo(7.0 + 1.0 / 1440)); // seven days and a minute ago
    odd->setCreationDate(daysAgo(7.0 - 1.0 / 24));    // six days and 23 hours ago
    // Being on this shelf takes Vase and Vieux out of the orphaned scope, which leaves the other
    // three.
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {vase, old});
    f.saveAndReload();
    f.deviceFiles.setMissing(true, *old);

    // The scopes are applied in turn to one state, so each case also replaces the selection before
    // it. Library key 999 does not exist, and such a scope must give an empty list, not fall back
    // to the whole catalog. Expected names are in name order, the default sort.
    const struct {
        SidebarSelection scope;
        QStringList expected;
    } cases[] = {
        {SidebarSelection::all(), {" cube", "Bizarre", "Cube", "Vase", "Vieux"}},
        {SidebarSelection::recent(), {" cube", "Bizarre", "Cube", "Vase"}},
        {SidebarSelection::favorites(), {"Vase"}},
        {SidebarSelection::library(shelf->persistentModelID()), {"Vase", "Vieux"}},
        {SidebarSelection::library(PersistentIdentifier{f.container->storeIdentifier(), "Library", 999}), {}},
        {SidebarSelection::fileType(ModelFileFormat::stl), {" cube", "Cube"}},
        {SidebarSelection::fileType(ModelFileFormat::other), {"Bizarre"}},
        {SidebarSelection::tag(QStringLiteral("Pla")), {"Cube", "Vase"}}, // case ignored, accents not
        {SidebarSelection::orphaned(), {" cube", "Bizarre", "Cube"}},
        {SidebarSelection::missingFiles(), {"Vieux"}},
        {SidebarSelection::probableDuplicates(), {" cube", "Cube"}},
    };
    for (const auto& c : cases) {
        f.state->snapshot().setSelectedSidebarItem(c.scope);
        EXPECT_EQ(f.visibleNames(), c.expected) << c.scope.jsonString().toStdString();
    }
}

TEST(VisibleList, SearchAndFormatFilterNarrowTheScope)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"), QStringLiteral("stl"));
    Object3D* b = f.add(QStringLiteral("B"), QStringLiteral("obj"));
    f.add(QStringLiteral("C"), QStringLiteral("ply"));
    f.saveAndReload();

    // C is left out of the search results, so its format ply must also vanish from the formats on
    // offer.
    f.state->snapshot().setSearchResultIdentifiers(QSet<QString>{a->searchIdentifier(), b->searchIdentifier()});
    EXPECT_EQ(f.visibleNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(f.state->snapshot().availableFormats(), (QList<ModelFileFormat>{ModelFileFormat::stl, ModelFileFormat::obj}));
    f.state->snapshot().setSelectedFormatFilter(ModelFileFormat::obj);
    EXPECT_EQ(f.visibleNames(), QStringList{"B"});
    // The format filter itself never narrows what it can offer.
    EXPECT_EQ(f.state->snapshot().availableFormats(), (QList<ModelFileFormat>{ModelFileFormat::stl, ModelFileFormat::obj}));
    // A format that no candidate has is accepted as a filter and simply leaves nothing to show.
    f.state->snapshot().setSelectedFormatFilter(ModelFileFormat::fbx);
    EXPECT_TRUE(f.visibleNames().isEmpty());

    // Lifted first, since the fbx filter would empty the list by itself and hide what the empty
    // search result does.
    f.state->snapshot().setSelectedFormatFilter(std::nullopt);
    // An empty set and an absent one are different inputs: the first hides every object, the
    // second removes the restriction.
    f.state->snapshot().setSearchResultIdentifiers(QSet<QString>{}); // a search that found nothing
    EXPECT_TRUE(f.visibleNames().isEmpty());
    f.state->snapshot().setSearchResultIdentifiers(std::nullopt); // no search
    EXPECT_EQ(f.visibleNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(f.state->snapshot().availableFormats(),
              (QList<ModelFileFormat>{ModelFileFormat::stl, ModelFileFormat::obj, ModelFileFormat::ply}));
}

TEST(VisibleList, EachSortOrderWithItsTies)
{
    CatalogFixture f;
    // Made in this order; the objects list is by name, so equal names keep their store order.
    Object3D* zed = f.add(QStringLiteral("Zèbre"));
    Object3D* ant = f.add(QStringLiteral("Ant"));
    Object3D* twin1 = f.add(QStringLiteral("Twin"));
    Object3D* twin2 = f.add(QStringLiteral("twin"));
    Object3D* bee = f.add(QStringLiteral("Bee"));
    // Zèbre and Bee tie at 5 and the twins at 4, so the rating order depends on its tie rule: Bee,
    // Zèbre, Twin, twin, Ant.
    zed->setRating(5);
    bee->setRating(5);
    ant->setRating(3);
    twin1->setRating(4);
    twin2->setRating(4);
    // One shared base makes the offsets exact. Newest first, they read 60 (Ant), 30 and 30 (the
    // twins), 10 (Bee), 0 (Zèbre).
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    zed->setCreationDate(base);
    ant->setCreationDate(base.addSecs(60));
    twin1->setCreationDate(base.addSecs(30));
    twin2->setCreationDate(base.addSecs(30));
    bee->setCreationDate(base.addSecs(10));
    // This date is separate from the creation date above and drives dateCreated, while the other
    // drives dateAdded. Bee, one day before the base, is newer than Ant, three days before it; the
    // remaining objects have none set.
    ant->setFileCreationDate(base.addDays(-3));
    bee->setFileCreationDate(base.addDays(-1));
    zed->setTags({QStringLiteral("vert"), QStringLiteral("Bleu")}); // first tag: Bleu, whatever the stored order
    ant->setTags({QStringLiteral("rouge")});
    bee->setTags({QStringLiteral("bleu")}); // equal to "Bleu" in the standard order: by name
    f.saveAndReload();
    // The tie rules below start from this order, so the test stops here if it is wrong.
    ASSERT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"Ant", "Bee", "Twin", "twin", "Zèbre"}));

    const struct {
        CatalogSortOrder order;
        QStringList expected;
    } cases[] = {
        {CatalogSortOrder::name, {"Ant", "Bee", "Twin", "twin", "Zèbre"}},
        {CatalogSortOrder::rating, {"Bee", "Zèbre", "Twin", "twin", "Ant"}},
        {CatalogSortOrder::dateAdded, {"Ant", "Twin", "twin", "Bee", "Zèbre"}},
        {CatalogSortOrder::dateCreated, {"Bee", "Ant", "Twin", "twin", "Zèbre"}}, // undated last, in scope order
        {CatalogSortOrder::tags, {"Bee", "Zèbre", "Ant", "Twin", "twin"}},
    };
    for (const auto& c : cases) {
        f.state->snapshot().setSortOrder(c.order);
        EXPECT_EQ(f.visibleNames(), c.expected) << CatalogSortOrders::rawValue(c.order).toStdString();
    }
    // The tag comparison agrees with the tags order.
    EXPECT_TRUE(f.state->snapshot().isOrderedBeforeByTags(*bee, *zed));
    // "Bleu" sorts before "rouge", so the tag decides and the names Zèbre and Ant play no part.
    EXPECT_TRUE(f.state->snapshot().isOrderedBeforeByTags(*zed, *ant));
    // An object without tags comes after those that have some; the reversed call on the next line
    // must then be false.
    EXPECT_TRUE(f.state->snapshot().isOrderedBeforeByTags(*ant, *twin1));
    EXPECT_FALSE(f.state->snapshot().isOrderedBeforeByTags(*twin1, *ant));

    // Equal names keep the scope's order, whatever it is: a library lists its own order.
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {twin2, twin1});
    f.saveAndReload();
    f.state->snapshot().setSelectedSidebarItem(SidebarSelection::library(shelf->persistentModelID()));
    f.state->snapshot().setSortOrder(CatalogSortOrder::name);
    const QList<Object3D*> members = shelf->objects();
    // Compares the object pointers, not the names: "twin" and "Twin" are equal to the name order,
    // so the sort has to be stable and leave the shelf's own sequence alone.
    EXPECT_EQ(f.state->snapshot().filteredObjects(), members);
}

TEST(VisibleList, CacheFollowsItsFiveInputsAndNothingElse)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    // The obj format keeps B in the list through all the changes below. An empty list has no
    // buffer, so two of them could not be told apart by address.
    Object3D* b = f.add(QStringLiteral("B"), QStringLiteral("obj"));
    a->setRating(1);
    b->setRating(2);
    f.saveAndReload();
    f.state->snapshot().setSortOrder(CatalogSortOrder::rating);
    // Lists share their buffer when copied and constData does not detach, so two calls give the
    // same address when the cached list is handed out again.
    const auto cachedData = [&f] { return f.state->snapshot().filteredObjects().constData(); };
    const auto* first = cachedData();
    EXPECT_EQ(f.visibleNames(), (QStringList{"B", "A"}));

    // Not inputs: the list is the very same one.
    f.state->snapshot().setDisplayMode(CatalogDisplayMode::list);
    f.state->selection().selectOnly(a);
    // Blank text is not a search, so it must not put a result set in place.
    f.state->snapshot().updateSearch(QStringLiteral("   "));
    a->setRating(5); // unsaved: seen at the next revision only
    EXPECT_EQ(cachedData(), first);
    EXPECT_EQ(f.visibleNames(), (QStringList{"B", "A"}));

    // Each input makes a new list.
    f.state->snapshot().save(true);
    EXPECT_EQ(f.visibleNames(), (QStringList{"A", "B"}));
    // The changes pile up on one state, and each sets a value other than the current one. The last
    // only raises the revision, which must be enough to rebuild the list even though no record
    // differs.
    const std::function<void()> changes[] = {
        [&] { f.state->snapshot().setSortOrder(CatalogSortOrder::name); },
        [&] { f.state->snapshot().setSelectedSidebarItem(SidebarSelection::orphaned()); },
        [&] { f.state->snapshot().setSelectedFormatFilter(ModelFileFormat::obj); },
        [&] { f.state->snapshot().setSearchResultIdentifiers(QSet<QString>{b->searchIdentifier()}); },
        [&] { f.state->snapshot().setCatalogRevision(f.state->snapshot().catalogRevision() + 1); },
    };
    for (const auto& change : changes) {
        const auto* before = cachedData();
        change();
        EXPECT_NE(cachedData(), before);
        // Reading twice without a change must reuse the list that the first read built.
        EXPECT_EQ(cachedData(), cachedData());
    }
}

TEST(VisibleList, RenamedObjectsSortUnderTheirNewName)
{
    CatalogFixture f;
    f.add(QStringLiteral("B"));
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    EXPECT_EQ(f.visibleNames(), (QStringList{"A", "B"}));
    // The loaded list still has this object in front of B, as it was when called A. The visible
    // list must therefore compare current names and not rely on the loaded order.
    a->setName(QStringLiteral("C"));
    f.state->snapshot().save(true); // no reload: the objects list keeps its old order
    EXPECT_EQ(f.visibleNames(), (QStringList{"B", "C"}));
}

TEST(VisibleList, ChangesReachTheListWithTheNextRevisionWhereverTheyCameFrom)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.saveAndReload();
    f.state->snapshot().setSortOrder(CatalogSortOrder::rating);
    // Neither object is rated yet, so the tie leaves them in name order.
    EXPECT_EQ(f.visibleNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(f.state->snapshot().counts().favorites, 0);

    // Unsaved, then a revision bump (a failed save bumps it too).
    b->setRating(3);
    b->setIsFavorite(true);
    f.state->snapshot().setCatalogRevision(f.state->snapshot().catalogRevision() + 1);
    // The new revision is enough to bring in B's unsaved rating; no save has happened yet.
    EXPECT_EQ(f.visibleNames(), (QStringList{"B", "A"}));
    EXPECT_EQ(f.state->snapshot().counts().favorites, 1);
    // Settles the pending edits of B before a second context writes to the same store.
    ASSERT_TRUE(f.context().save());

    // Saved by a worker's context and merged into this one.
    auto worker = f.container->makeContext();
    ASSERT_TRUE(worker);
    // Uses the record if the worker's context already holds it and loads it by its identifier
    // otherwise, so that the edit is made on the worker's own instance and not on the one this
    // context owns.
    auto* workerA = (*worker)->registeredRecord<Object3D>(a->persistentModelID());
    if (!workerA)
        workerA = static_cast<Object3D*>((*worker)->record(a->persistentModelID()).value());
    workerA->setRating(5);
    workerA->setTags({QStringLiteral("Résine")});
    ASSERT_TRUE((*worker)->save());
    // Here a is this context's instance, which takes the new rating only once the worker's save
    // has been merged. Raising the revision before that would rebuild the list from the old
    // values.
    ASSERT_TRUE(waitUntil([&] { return a->rating() == 5; }));
    f.state->snapshot().setCatalogRevision(f.state->snapshot().catalogRevision() + 1);
    EXPECT_EQ(f.visibleNames(), (QStringList{"A", "B"}));
    // Tag counts are keyed in lower case, so "Résine" is found under "résine".
    EXPECT_EQ(f.state->snapshot().counts().byTag.value(QStringLiteral("résine")), 1);
}

TEST(VisibleList, ALibraryMemberNotLoadedYetIsListedByName)
{
    CatalogFixture f;
    Object3D* b = f.add(QStringLiteral("B"));
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {b});
    f.saveAndReload();
    Object3D* a = f.add(QStringLiteral("A")); // not saved, not in the loaded list
    // The shelf holds B before A, so the expected A, B shows that a member absent from the loaded
    // list is still placed by its name and not put at the end.
    shelf->setObjects({b, a});
    f.state->snapshot().setSelectedSidebarItem(SidebarSelection::library(shelf->persistentModelID()));
    f.state->snapshot().setCatalogRevision(f.state->snapshot().catalogRevision() + 1);
    EXPECT_EQ(f.visibleNames(), (QStringList{"A", "B"}));
    f.state->snapshot().setSortOrder(CatalogSortOrder::rating);
    b->setRating(2);
    f.state->snapshot().setCatalogRevision(f.state->snapshot().catalogRevision() + 1);
    // B, now rated 2, passes the unrated A; the unsaved object goes through the other sort orders
    // too.
    EXPECT_EQ(f.visibleNames(), (QStringList{"B", "A"}));
}

TEST(Sidebar, TitlesAndRestore)
{
    CatalogFixture f;
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {});
    f.saveAndReload();
    // A copy of the identifier, because it is needed after the library itself has been deleted.
    const PersistentIdentifier shelfID = shelf->persistentModelID();

    const struct {
        SidebarSelection selection;
        QString title;
    } titles[] = {
        {SidebarSelection::all(), "Tous les objets"},
        {SidebarSelection::recent(), "Importations récentes"},
        {SidebarSelection::favorites(), "Favoris"},
        {SidebarSelection::orphaned(), "Fichiers sans bibliothèque"},
        {SidebarSelection::missingFiles(), "Fichiers introuvables"},
        {SidebarSelection::probableDuplicates(), "Doublons probables"},
        {SidebarSelection::fileType(ModelFileFormat::stl), ModelFileFormat(ModelFileFormat::stl).displayName()},
        {SidebarSelection::tag(QStringLiteral("Résine UV")), "Résine UV"},
        {SidebarSelection::library(shelfID), "Étagère"},
    };
    for (const auto& t : titles) {
        f.state->snapshot().setSelectedSidebarItem(t.selection);
        EXPECT_EQ(f.state->snapshot().selectionTitle(), t.title);
    }

    // Restoring keeps tags and formats nobody uses, and a library only while it exists.
    f.state->snapshot().restoreSidebarSelection(SidebarSelection::tag(QStringLiteral("inutilisé")));
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::tag(QStringLiteral("inutilisé")));
    f.state->snapshot().restoreSidebarSelection(SidebarSelection::library(shelfID));
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::library(shelfID));

    f.context().deleteRecord(shelf);
    ASSERT_TRUE(f.context().save());
    // The setter accepts a library that no longer exists; it is reloadLibraries that notices and
    // falls back to the whole catalog.
    f.state->snapshot().setSelectedSidebarItem(SidebarSelection::library(shelfID));
    f.state->snapshot().reloadLibraries(); // the library is gone: the sidebar shows everything
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::all());
    f.state->snapshot().setSelectedSidebarItem(SidebarSelection::library(shelfID));
    // With the record gone there is no name to show, so a generic title stands in for "Étagère".
    EXPECT_EQ(f.state->snapshot().selectionTitle(), QStringLiteral("Bibliothèque"));
    // Unlike the plain setter, restoring looks the library up first and so ends on the whole
    // catalog.
    f.state->snapshot().restoreSidebarSelection(SidebarSelection::library(shelfID));
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::all());
}

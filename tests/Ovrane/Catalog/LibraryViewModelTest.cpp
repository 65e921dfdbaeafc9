// The window's catalogue state as a whole: the start-up every window runs, the reaction to an
// undo, and that every part signals only the changes it makes.

#include "CatalogFixture.h"
#include "Store/Library.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <thread>

TEST(StartUp, ReloadsAroundTheSeedingThenReindexes)
{
    CatalogFixture f;
    f.add(QStringLiteral("Existant"));
    ASSERT_TRUE(f.context().save());
    qsizetype seenBySeeding = -1;
    f.state->startUp([&](LibraryViewModel& state) {
        seenBySeeding = state.snapshot().objects().size();
        f.add(QStringLiteral("Exemple"));
        ASSERT_TRUE(f.context().save());
    });
    EXPECT_EQ(seenBySeeding, 1);
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"Exemple", "Existant"}));
    EXPECT_TRUE(f.searchIndex.reindexed.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !f.searchIndex.reindexed.isEmpty(); }));
    EXPECT_EQ(f.searchIndex.reindexed, QList<qsizetype>{2});
}

namespace {

Object3D* newObject(const QString& name)
{
    return new Object3D(name, std::nullopt, QStringLiteral("stl"), 100, QStringLiteral("Dossier"), std::nullopt, std::nullopt,
                        std::nullopt);
}

} // namespace

// The objects are read off the GUI thread at start-up, as at a launch (written by another
// context: the shared context has met none of them). What another context saves meanwhile is
// taken in, whether the worker read before or after it; the seeding runs once they are in.
TEST(StartUp, ObjectsFetchedInTheBackgroundTakeInWhatWasSavedMeanwhile)
{
    CatalogFixture f;
    auto writer = f.container->makeContext();
    ASSERT_TRUE(writer);
    QHash<QString, Object3D*> written;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        written.insert(QString::fromLatin1(name), newObject(QString::fromLatin1(name)));
        (*writer)->insert(written.value(QString::fromLatin1(name)));
    }
    auto* library = new Library(QStringLiteral("L"), QStringLiteral("folder"));
    (*writer)->insert(library);
    library->setObjects({written.value("a"), written.value("b")});
    ASSERT_TRUE((*writer)->save());
    const PersistentIdentifier b = written.value("b")->persistentModelID();

    QSignalSpy started(f.state.get(), &LibraryViewModel::started);
    qsizetype seenBySeeding = -1;
    f.state->startUpInBackground([&](LibraryViewModel& state) { seenBySeeding = state.snapshot().objects().size(); });
    // Not known yet, which is not the same as empty.
    EXPECT_TRUE(f.state->snapshot().isLoadingObjects());
    EXPECT_TRUE(f.state->snapshot().objects().isEmpty());
    EXPECT_FALSE(f.state->isStarted());

    // The worker has read the five rows by now (its answer waits for the event loop); the
    // changes land before the rows are taken in.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    written.value("b")->setName(QStringLiteral("g"));
    library->setObjects({written.value("a"), written.value("b"), written.value("d")});
    (*writer)->deleteRecord(written.value("c"));
    (*writer)->insert(newObject(QStringLiteral("f")));
    ASSERT_TRUE((*writer)->save());
    EXPECT_EQ(f.state->snapshot().counts().total, 0); // a view asks meanwhile

    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(seenBySeeding, 5);
    EXPECT_FALSE(f.state->snapshot().isLoadingObjects());
    EXPECT_EQ(f.names(f.state->snapshot().filteredObjects()), (QStringList{"a", "d", "e", "f", "g"}));
    EXPECT_EQ(f.state->snapshot().counts().total, 5);
    // The membership read with the rows was changed meanwhile: the store's own answer counts.
    EXPECT_EQ(f.state->snapshot().counts().orphaned, 2); // e and f
    EXPECT_EQ(f.state->snapshot().counts().byLibrary.value(library->persistentModelID()), 3);
    EXPECT_EQ(f.state->snapshot().objects().value(4), f.context().record(b).value());
    EXPECT_EQ(f.state->snapshot().objectsWithSearchIdentifier(f.state->snapshot().objects().value(4)->searchIdentifier()).size(), 1);
}

// A reload while the background fetch runs takes over: its list stays, the late answer is dropped.
TEST(StartUp, AReloadDuringTheBackgroundFetchTakesOver)
{
    CatalogFixture f;
    auto writer = f.container->makeContext();
    ASSERT_TRUE(writer);
    for (const char* name : {"x", "y"})
        (*writer)->insert(newObject(QString::fromLatin1(name)));
    ASSERT_TRUE((*writer)->save());
    QSignalSpy loaded(&f.state->snapshot(), &CatalogSnapshot::objectsLoaded);
    f.state->snapshot().loadObjectsInBackground();
    f.state->snapshot().reloadObjects();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(f.state->snapshot().isLoadingObjects());
    const QList<Object3D*> listed = f.state->snapshot().objects();
    EXPECT_EQ(f.names(listed), (QStringList{"x", "y"}));
    QTest::qWait(300); // the worker's answer comes and is dropped
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(f.state->snapshot().objects(), listed);
}

TEST(StartUp, TheCatalogueWindowRestoresWhatItSaved)
{
    CatalogFixture f;
    f.add(QStringLiteral("B"));
    f.add(QStringLiteral("A"));
    f.saveAndReload();
    f.state->restoreWindowState(QStringLiteral(R"({"fileType":{"_0":"stl"}})"), std::nullopt, QStringLiteral("b"));
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::fileType(ModelFileFormat::stl));
    EXPECT_EQ(f.state->snapshot().searchText(), QStringLiteral("b"));
    EXPECT_TRUE(f.state->snapshot().isSearchPending());
    // A window that opens for an object asked for from outside shows it: the saved search,
    // which could hide it, is left.
    CatalogFixture asked;
    Object3D* c = asked.add(QStringLiteral("C"));
    asked.saveAndReload();
    asked.state->restoreWindowState(QStringLiteral(R"({"fileType":{"_0":"stl"}})"), c->searchIdentifier(), QStringLiteral("b"));
    EXPECT_EQ(asked.state->snapshot().selectedSidebarItem(), SidebarSelection::fileType(ModelFileFormat::stl));
    EXPECT_EQ(asked.state->selection().selectedObject(), c);
    EXPECT_EQ(asked.state->selection().selectedObjectIDs(), QSet<PersistentIdentifier>{c->persistentModelID()});
    EXPECT_EQ(asked.state->selection().lastSelectionAnchor(), c->persistentModelID());
    EXPECT_TRUE(asked.state->snapshot().searchText().isEmpty());
    EXPECT_FALSE(asked.state->snapshot().isSearchPending());

    CatalogFixture other;
    other.state->restoreWindowState(QStringLiteral(R"({"fileType":{"_0":"nope"}})"), QStringLiteral("unknown"), {});
    EXPECT_EQ(other.state->snapshot().selectedSidebarItem(), SidebarSelection::all());
    EXPECT_EQ(other.state->selection().selectedObject(), nullptr);
    EXPECT_FALSE(other.state->snapshot().isSearchPending());
}

TEST(Undo, OnlyTheCatalogueUndoReloads)
{
    CatalogFixture f;
    f.add(QStringLiteral("A"));
    f.saveAndReload();
    const qint64 revision = f.state->snapshot().catalogRevision();
    QObject elsewhere;
    f.state->undoManagerDidChange(&elsewhere);
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision);
    f.state->undoManagerDidChange(&f.undoManager);
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision + 2);
}

TEST(CatalogState, OnlyRealChangesNotify)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    LibraryViewModel& s = *f.state;
    const PersistentIdentifier aID = a->persistentModelID();

    struct Setter {
        const char* name;
        std::function<std::unique_ptr<QSignalSpy>()> spy; // on the part that holds the field
        std::function<void()> write; // writes a new value, then the same one again
    };
    const auto on = [](auto& part, auto signal) {
        return [&part, signal] { return std::make_unique<QSignalSpy>(&part, signal); };
    };
    const Setter setters[] = {
        {"objects", on(s.snapshot(), &CatalogSnapshot::objectsChanged), [&] { s.snapshot().setObjects({}); s.snapshot().setObjects({}); }},
        {"libraries", on(s.snapshot(), &CatalogSnapshot::librariesChanged), [&] { s.snapshot().setLibraries(s.snapshot().libraries()); }},
        {"tagDefinitions", on(s.snapshot(), &CatalogSnapshot::tagDefinitionsChanged), [&] { s.snapshot().setTagDefinitions(s.snapshot().tagDefinitions()); }},
        {"objectsPendingRemoval", on(s.status(), &CatalogStatus::objectsPendingRemovalChanged), [&] { s.status().setObjectsPendingRemoval({a}); s.status().setObjectsPendingRemoval({a}); }},
        {"selectedSidebarItem", on(s.snapshot(), &CatalogSnapshot::selectedSidebarItemChanged), [&] { s.snapshot().setSelectedSidebarItem(SidebarSelection::tag("x")); s.snapshot().setSelectedSidebarItem(SidebarSelection::tag("x")); }},
        {"selectedObject", on(s.selection(), &CatalogSelection::selectedObjectChanged), [&] { s.selection().setSelectedObject(a); s.selection().setSelectedObject(a); }},
        {"selectedObjectIDs", on(s.selection(), &CatalogSelection::selectedObjectIDsChanged), [&] { s.selection().setSelectedObjectIDs({aID}); s.selection().setSelectedObjectIDs({aID}); }},
        {"classifyingObjectIDs", on(s.background(), &CatalogBackgroundWork::classifyingObjectIDsChanged), [&] { s.background().setClassifyingObjectIDs({aID}); s.background().setClassifyingObjectIDs({aID}); }},
        {"generatingSummaryObjectIDs", on(s.background(), &CatalogBackgroundWork::generatingSummaryObjectIDsChanged), [&] { s.background().setGeneratingSummaryObjectIDs({aID}); s.background().setGeneratingSummaryObjectIDs({aID}); }},
        {"lastSelectionAnchor", on(s.selection(), &CatalogSelection::lastSelectionAnchorChanged), [&] { s.selection().setLastSelectionAnchor(aID); s.selection().setLastSelectionAnchor(aID); }},
        {"searchText", on(s.snapshot(), &CatalogSnapshot::searchTextChanged), [&] { s.snapshot().setSearchText(" a "); s.snapshot().setSearchText(" a "); }},
        {"searchResultIdentifiers", on(s.snapshot(), &CatalogSnapshot::searchResultIdentifiersChanged), [&] { s.snapshot().setSearchResultIdentifiers(QSet<QString>{}); s.snapshot().setSearchResultIdentifiers(QSet<QString>{}); }},
        {"selectedFormatFilter", on(s.snapshot(), &CatalogSnapshot::selectedFormatFilterChanged), [&] { s.snapshot().setSelectedFormatFilter(ModelFileFormat::obj); s.snapshot().setSelectedFormatFilter(ModelFileFormat::obj); }},
        {"isAddingPrint", on(s.status(), &CatalogStatus::isAddingPrintChanged), [&] { s.status().setIsAddingPrint(true); s.status().setIsAddingPrint(true); }},
        {"sortOrder", on(s.snapshot(), &CatalogSnapshot::sortOrderChanged), [&] { s.snapshot().setSortOrder(CatalogSortOrder::tags); s.snapshot().setSortOrder(CatalogSortOrder::tags); }},
        {"displayMode", on(s.snapshot(), &CatalogSnapshot::displayModeChanged), [&] { s.snapshot().setDisplayMode(CatalogDisplayMode::list); s.snapshot().setDisplayMode(CatalogDisplayMode::list); }},
        {"catalogRevision", on(s.snapshot(), &CatalogSnapshot::catalogRevisionChanged), [&] { s.snapshot().setCatalogRevision(42); s.snapshot().setCatalogRevision(42); }},
    };
    const int expectedSignals[] = {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < std::size(setters); ++i) {
        const std::unique_ptr<QSignalSpy> spy = setters[i].spy();
        setters[i].write();
        EXPECT_EQ(spy->count(), expectedSignals[i]) << setters[i].name;
    }
    // An absent search result and an empty one differ.
    QSignalSpy results(&s.snapshot(), &CatalogSnapshot::searchResultIdentifiersChanged);
    s.snapshot().setSearchResultIdentifiers(std::nullopt);
    EXPECT_EQ(results.count(), 1);

    // No equality: every write shows again.
    QSignalSpy notices(&s.status(), &CatalogStatus::operationNoticeChanged);
    const OperationNotice notice{OperationNotice::Kind::importSkipped, QStringLiteral("2 fichier(s)…")};
    s.status().setOperationNotice(notice);
    s.status().setOperationNotice(notice);
    EXPECT_EQ(notices.count(), 2);
    QSignalSpy errors(&s.status(), &CatalogStatus::lastErrorChanged);
    s.status().setLastError(PersistenceError{});
    s.status().setLastError(PersistenceError{});
    s.status().setLastError(std::nullopt);
    EXPECT_EQ(errors.count(), 3);

    // No setter writes another field.
    QSignalSpy sidebar(&s.snapshot(), &CatalogSnapshot::selectedSidebarItemChanged);
    QSignalSpy selection(&s.selection(), &CatalogSelection::selectedObjectIDsChanged);
    s.snapshot().setSortOrder(CatalogSortOrder::name);
    s.snapshot().setSelectedFormatFilter(std::nullopt);
    s.snapshot().setSelectedSidebarItem(SidebarSelection::favorites());
    EXPECT_EQ(sidebar.count(), 1);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(s.selection().selectedObjectIDs(), QSet<PersistentIdentifier>{aID});
}

// Objects another context saved (the cloud mirror's import) are taken in without fetching the
// whole list on the GUI thread: read on a worker, the list shown staying until it comes; the
// other parts hear of it and the search index learns the new object once the list holds it.
TEST(CatalogState, MergedObjectsAreFetchedInTheBackground)
{
    CatalogFixture f;
    f.add(QStringLiteral("a"));
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().reloadObjects();
    auto writer = f.container->makeContext();
    ASSERT_TRUE(writer);
    (*writer)->insert(newObject(QStringLiteral("b")));
    ASSERT_TRUE((*writer)->save());
    ASSERT_TRUE(f.state->snapshot().hasMergedChanges());

    QSignalSpy loaded(&f.state->snapshot(), &CatalogSnapshot::objectsLoaded);
    QSignalSpy reloaded(&f.state->snapshot(), &CatalogSnapshot::reloaded);
    f.searchIndex.indexed.clear();
    f.state->snapshot().takeMergedChanges();
    EXPECT_TRUE(f.state->snapshot().isLoadingObjects());
    EXPECT_EQ(f.names(f.state->snapshot().objects()), QStringList{"a"});
    EXPECT_EQ(reloaded.count(), 0);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(f.names(f.state->snapshot().objects()), (QStringList{"a", "b"}));
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(f.searchIndex.indexed, QStringList{"b"});
}

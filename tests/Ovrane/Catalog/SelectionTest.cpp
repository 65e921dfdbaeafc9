/*
 * Drives the view model's selection and sidebar and checks the state that each call leaves. Three
 * values move together: the set of selected identifiers, the focused object and the anchor from
 * which a range is measured. Toggling, extending and selecting all leave a focused object only
 * when exactly one is selected, while the plain setters write one field and leave the others
 * alone. Identifiers may outlive their records, so the reading methods skip those no longer
 * listed. The last test checks which writes emit a change signal.
 */
#include "CatalogFixture.h"

#include <QSignalSpy>

namespace {

// Five listed objects addressed by position, so that a test can write ids({1, 3}) for B and D.
// Positions run from 0 to 4 and are not checked here.
struct SelectionFixture : CatalogFixture {
    QList<Object3D*> objects; // A, B, C, D, E
    SelectionFixture()
    {
        // Added in reverse, so that position 0 is A because the list is sorted and not because A
        // came first.
        for (const char* name : {"E", "D", "C", "B", "A"})
            add(QString::fromLatin1(name));
        saveAndReload();
        // Taken after the reload, since the positions are those of the list as shown. The copy
        // does not follow later changes of the list.
        objects = state->objects();
    }
    QSet<PersistentIdentifier> ids(std::initializer_list<int> positions) const
    {
        QSet<PersistentIdentifier> set;
        for (int i : positions)
            set.insert(objects[i]->persistentModelID());
        return set;
    }
    PersistentIdentifier id(int position) const { return objects[position]->persistentModelID(); }
};

} // namespace

TEST(Selection, ToggleKeepsTheFocusedObjectAndTheAnchor)
{
    SelectionFixture f;
    f.state->toggleSelection(f.objects[1]);
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({1}));
    // The first toggle on an empty selection acts as a plain selection: B is selected, focused and
    // made the anchor.
    EXPECT_EQ(f.state->selectedObject(), f.objects[1]);
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(1));

    f.state->toggleSelection(f.objects[3]);
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({1, 3}));
    // With B and D both selected there is no single object to focus, so the focus is cleared.
    EXPECT_EQ(f.state->selectedObject(), nullptr);
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(3));

    f.state->toggleSelection(f.objects[1]);
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({3}));
    // Removing B leaves D alone, and the focus goes to the one that remains, not to the one just
    // toggled.
    EXPECT_EQ(f.state->selectedObject(), f.objects[3]);
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(1)); // the toggled object, even when removed

    f.state->toggleSelection(f.objects[3]);
    EXPECT_TRUE(f.state->selectedObjectIDs().isEmpty());
    EXPECT_EQ(f.state->selectedObject(), nullptr);
    // Emptying the selection clears the focus but keeps the anchor, so a later range could still
    // start from D.
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(3));
}

TEST(Selection, RangeReplacesTheSelectionAndKeepsTheAnchor)
{
    SelectionFixture f;
    // The list is passed in because a range is made of neighbours in what is shown: the same two
    // ends cover other objects under another filter or order.
    const QList<Object3D*> list = f.state->filteredObjects();
    // No anchor: a plain selection of the target.
    f.state->extendSelection(f.objects[2], list);
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({2}));
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(2));

    // The anchor is at 2 and the target at 4, so both ends and position 3 between them are
    // selected. The anchor does not follow the target.
    f.state->extendSelection(f.objects[4], list);
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({2, 3, 4}));
    EXPECT_EQ(f.state->selectedObject(), nullptr);
    f.state->extendSelection(f.objects[0], list); // above the anchor: replaces, not extends
    // Measured again from the anchor at 2 up to 0. Positions 3 and 4 of the previous range are
    // dropped, which works only because the anchor stayed in place.
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({0, 1, 2}));
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(2));
    f.state->extendSelection(f.objects[2], list); // the anchor itself
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({2}));
    // A range of one object is focused like a plain selection.
    EXPECT_EQ(f.state->selectedObject(), f.objects[2]);
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(2));

    // The anchor filtered out of the list as shown: a plain selection that moves the anchor.
    const QList<Object3D*> without{f.objects[0], f.objects[1], f.objects[4]};
    // The anchor is still C, which this list of A, B and E lacks, so no range can be measured.
    f.state->extendSelection(f.objects[4], without);
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({4}));
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(4));
    // A target missing from the list: the same.
    f.state->extendSelection(f.objects[2], without);
    // Here the anchor E is in the list and the target C is not. C is selected all the same, and
    // the range between them is given up.
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({2}));
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(2));
}

TEST(Selection, SelectAllVisibleObjects)
{
    SelectionFixture f;
    f.state->selectAllVisibleObjects();
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({0, 1, 2, 3, 4}));
    EXPECT_EQ(f.state->selectedObject(), nullptr);
    // The anchor goes to the last visible object, so a range extended afterwards is measured from
    // the end of the list.
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(4));

    // Narrows the visible list to D through the search result, which holds search identifiers and
    // not persistent ones. Selecting all then behaves as selecting D alone.
    f.state->setSearchResultIdentifiers(QSet<QString>{f.objects[3]->searchIdentifier()});
    f.state->selectAllVisibleObjects();
    EXPECT_EQ(f.state->selectedObjectIDs(), f.ids({3}));
    EXPECT_EQ(f.state->selectedObject(), f.objects[3]);
    EXPECT_EQ(f.state->lastSelectionAnchor(), f.id(3));

    // A present but empty result hides everything, unlike an absent one, which means that no
    // search is active.
    f.state->setSearchResultIdentifiers(QSet<QString>{});
    f.state->selectAllVisibleObjects();
    EXPECT_TRUE(f.state->selectedObjectIDs().isEmpty());
    EXPECT_EQ(f.state->selectedObject(), nullptr);
    // With nothing visible the anchor is cleared too, whereas toggling the last object off keeps
    // it.
    EXPECT_FALSE(f.state->lastSelectionAnchor());
}

TEST(Selection, ActionTargetsAndSelectedObjectsSkipWhatIsGone)
{
    CatalogFixture f;
    // The names tell number order from text order: compared as plain text, 10 would come before 2.
    // They are also added in descending order, so insertion order cannot give the expected result.
    Object3D* p10 = f.add(QStringLiteral("Pièce 10"));
    Object3D* p2 = f.add(QStringLiteral("Pièce 2"));
    Object3D* gone = f.add(QStringLiteral("Pièce 1"));
    Object3D* other = f.add(QStringLiteral("Autre"));
    f.saveAndReload();

    f.state->setSelectedObjectIDs({p10->persistentModelID(), p2->persistentModelID(), gone->persistentModelID()});
    // The selection is a set without order, so the order 1, 2, 10 has to be made when the objects
    // are read.
    EXPECT_EQ(f.state->selectedObjects(), (QList<Object3D*>{gone, p2, p10}));
    // An action on a selected object applies to the whole selection. On an object outside it, as
    // in the next check, it applies to that object alone.
    EXPECT_EQ(f.state->actionTargets(p10), (QList<Object3D*>{gone, p2, p10}));
    EXPECT_EQ(f.state->actionTargets(other), QList<Object3D*>{other});
    f.state->setSelectedObjectIDs({p2->persistentModelID()});
    EXPECT_EQ(f.state->actionTargets(p2), QList<Object3D*>{p2});

    // Copied while the record still exists, because the identifier is used after the deletion.
    const PersistentIdentifier goneID = gone->persistentModelID();
    f.context().deleteRecord(gone);
    f.saveAndReload();
    // The setter accepts an identifier without looking for its object. It is the reading that
    // leaves out what is no longer listed.
    f.state->setSelectedObjectIDs({goneID});
    EXPECT_TRUE(f.state->selectedObjects().isEmpty());
    f.state->setSelectedObjectIDs({goneID, p10->persistentModelID(), p2->persistentModelID()});
    EXPECT_EQ(f.state->selectedObjects(), (QList<Object3D*>{p2, p10}));
}

TEST(Selection, TitlesAndSidebarRestore)
{
    CatalogFixture f;
    Library* shelf = f.addLibrary(QStringLiteral("Étagère"), {});
    f.saveAndReload();
    // Kept apart from the record, which is deleted further down while its identifier is still
    // tried.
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
        // The title is read from the selected item alone. A tag gives its own text, with no record
        // of it made here, while a library's name has to be looked up by identifier.
        f.state->setSelectedSidebarItem(t.selection);
        EXPECT_EQ(f.state->selectionTitle(), t.title);
    }

    // Restoring keeps tags and formats nobody uses, and a library only while it exists.
    f.state->restoreSidebarSelection(SidebarSelection::tag(QStringLiteral("inutilisé")));
    EXPECT_EQ(f.state->selectedSidebarItem(), SidebarSelection::tag(QStringLiteral("inutilisé")));
    f.state->restoreSidebarSelection(SidebarSelection::library(shelfID));
    EXPECT_EQ(f.state->selectedSidebarItem(), SidebarSelection::library(shelfID));

    // Deleted through the context, so the library list already loaded is not refreshed until
    // reloadLibraries is called below.
    f.context().deleteRecord(shelf);
    ASSERT_TRUE(f.context().save());
    f.state->setSelectedSidebarItem(SidebarSelection::library(shelfID));
    f.state->reloadLibraries(); // the library is gone: the sidebar shows everything
    EXPECT_EQ(f.state->selectedSidebarItem(), SidebarSelection::all());
    f.state->setSelectedSidebarItem(SidebarSelection::library(shelfID));
    // The plain setter takes the identifier of a library that is gone, and the title falls back to
    // a general word. Restoring the same selection does check, and shows everything instead.
    EXPECT_EQ(f.state->selectionTitle(), QStringLiteral("Bibliothèque"));
    f.state->restoreSidebarSelection(SidebarSelection::library(shelfID));
    EXPECT_EQ(f.state->selectedSidebarItem(), SidebarSelection::all());
}

TEST(Selection, OnlyRealChangesNotify)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    LibraryViewModel& s = *f.state;
    const PersistentIdentifier aID = a->persistentModelID();

    struct Setter {
        const char* name;
        void (LibraryViewModel::*signal)();
        std::function<void()> write; // writes a new value, then the same one again
    };
    // The rows run in this order on one view model and leave their values behind: the object list
    // stays empty, and the checks after the loop rely on the last identifiers and search result
    // written.
    const Setter setters[] = {
        {"objects", &LibraryViewModel::objectsChanged, [&] { s.setObjects({}); s.setObjects({}); }},
        {"libraries", &LibraryViewModel::librariesChanged, [&] { s.setLibraries(s.libraries()); }},
        {"tagDefinitions", &LibraryViewModel::tagDefinitionsChanged, [&] { s.setTagDefinitions(s.tagDefinitions()); }},
        {"objectsPendingRemoval", &LibraryViewModel::objectsPendingRemovalChanged, [&] { s.setObjectsPendingRemoval({a}); s.setObjectsPendingRemoval({a}); }},
        {"selectedSidebarItem", &LibraryViewModel::selectedSidebarItemChanged, [&] { s.setSelectedSidebarItem(SidebarSelection::tag("x")); s.setSelectedSidebarItem(SidebarSelection::tag("x")); }},
        {"selectedObject", &LibraryViewModel::selectedObjectChanged, [&] { s.setSelectedObject(a); s.setSelectedObject(a); }},
        {"selectedObjectIDs", &LibraryViewModel::selectedObjectIDsChanged, [&] { s.setSelectedObjectIDs({aID}); s.setSelectedObjectIDs({aID}); }},
        {"classifyingObjectIDs", &LibraryViewModel::classifyingObjectIDsChanged, [&] { s.setClassifyingObjectIDs({aID}); s.setClassifyingObjectIDs({aID}); }},
        {"generatingSummaryObjectIDs", &LibraryViewModel::generatingSummaryObjectIDsChanged, [&] { s.setGeneratingSummaryObjectIDs({aID}); s.setGeneratingSummaryObjectIDs({aID}); }},
        {"lastSelectionAnchor", &LibraryViewModel::lastSelectionAnchorChanged, [&] { s.setLastSelectionAnchor(aID); s.setLastSelectionAnchor(aID); }},
        {"searchText", &LibraryViewModel::searchTextChanged, [&] { s.setSearchText(" a "); s.setSearchText(" a "); }},
        {"searchResultIdentifiers", &LibraryViewModel::searchResultIdentifiersChanged, [&] { s.setSearchResultIdentifiers(QSet<QString>{}); s.setSearchResultIdentifiers(QSet<QString>{}); }},
        {"selectedFormatFilter", &LibraryViewModel::selectedFormatFilterChanged, [&] { s.setSelectedFormatFilter(ModelFileFormat::obj); s.setSelectedFormatFilter(ModelFileFormat::obj); }},
        {"isAddingPrint", &LibraryViewModel::isAddingPrintChanged, [&] { s.setIsAddingPrint(true); s.setIsAddingPrint(true); }},
        {"sortOrder", &LibraryViewModel::sortOrderChanged, [&] { s.setSortOrder(CatalogSortOrder::tags); s.setSortOrder(CatalogSortOrder::tags); }},
        {"displayMode", &LibraryViewModel::displayModeChanged, [&] { s.setDisplayMode(CatalogDisplayMode::list); s.setDisplayMode(CatalogDisplayMode::list); }},
        {"catalogRevision", &LibraryViewModel::catalogRevisionChanged, [&] { s.setCatalogRevision(42); s.setCatalogRevision(42); }},
    };
    // Matched to the rows by index, so a new row needs its count at the same place. The two zeros
    // belong to libraries and tagDefinitions, whose rows write back the value already held.
    const int expectedSignals[] = {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < std::size(setters); ++i) {
        // A new spy for each row, so that signals from earlier rows are not counted.
        QSignalSpy spy(&s, setters[i].signal);
        setters[i].write();
        EXPECT_EQ(spy.count(), expectedSignals[i]) << setters[i].name;
    }
    // An absent search result and an empty one differ.
    QSignalSpy results(&s, &LibraryViewModel::searchResultIdentifiersChanged);
    // The loop left a present, empty result, so writing an absent one is a real change and signals
    // once.
    s.setSearchResultIdentifiers(std::nullopt);
    EXPECT_EQ(results.count(), 1);

    // No equality: every write shows again.
    QSignalSpy notices(&s, &LibraryViewModel::operationNoticeChanged);
    const OperationNotice notice{OperationNotice::Kind::importSkipped, QStringLiteral("2 fichier(s)…")};
    s.setOperationNotice(notice);
    s.setOperationNotice(notice);
    EXPECT_EQ(notices.count(), 2);
    QSignalSpy errors(&s, &LibraryViewModel::lastErrorChanged);
    s.setLastError(PersistenceError{});
    s.setLastError(PersistenceError{});
    s.setLastError(std::nullopt);
    // Two for the equal errors and one for the clearing.
    EXPECT_EQ(errors.count(), 3);

    // No setter writes another field.
    QSignalSpy sidebar(&s, &LibraryViewModel::selectedSidebarItemChanged);
    QSignalSpy selection(&s, &LibraryViewModel::selectedObjectIDsChanged);
    s.setSortOrder(CatalogSortOrder::name);
    s.setSelectedFormatFilter(std::nullopt);
    // The loop left a tag selected, so this is one real change. The object selection written in
    // the loop must survive it.
    s.setSelectedSidebarItem(SidebarSelection::favorites());
    EXPECT_EQ(sidebar.count(), 1);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(s.selectedObjectIDs(), QSet<PersistentIdentifier>{aID});
}

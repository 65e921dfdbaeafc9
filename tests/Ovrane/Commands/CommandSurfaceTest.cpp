/*
 * Checks which commands are offered for a catalogue state and what they do when run. Each test
 * arranges a selection, flags or edits through the fixture, then takes a set of commands built
 * from that state; an empty command is one that is not offered. Running a command shows either in
 * the fixture's list of calls, for what is asked of the window, or in the state and its objects. A
 * set keeps the selection and values of its build, so a test builds another to see a later change.
 */
#include "CommandsFixture.h"

#include "Insights/ObjectInsight.h"

#include <QSignalSpy>

TEST(CommandSurface, NothingSelectedOffersOnlyTheWindowCommands)
{
    CommandsFixture f;
    const CatalogWindowCommands c = f.commands();
    EXPECT_FALSE(c.addSelection);
    EXPECT_FALSE(c.removeSelection);
    EXPECT_FALSE(c.addSelectionToNewLibrary);
    EXPECT_FALSE(c.revealSelectionInFileManager);
    EXPECT_FALSE(c.sendSelectionToSlicer);
    EXPECT_FALSE(c.convertSelection);
    EXPECT_FALSE(c.repairSelection);
    EXPECT_FALSE(c.addPrintToSelection);
    EXPECT_TRUE(c.convertibleFormats.isEmpty());
    // An empty optional means that there is no selection to speak of, which differs from a
    // selection that is not a favourite or has rating 0.
    EXPECT_FALSE(c.selectionIsFavorite.has_value());
    EXPECT_FALSE(c.selectionRating.has_value());
    EXPECT_FALSE(c.removalMenuTitle.has_value());
    EXPECT_FALSE(c.canOpenSelectionInWindow);
    EXPECT_FALSE(c.relocateMissingFiles);
    EXPECT_EQ(c.libraries.size(), 2);
    EXPECT_EQ(c.visibleObjectCount, 4);
    EXPECT_TRUE(c.isInspectorPresented);
    // Commands whose preconditions do not hold do nothing.
    c.requestRemoveSelection();
    c.openSelectionInWindow();
    c.cancelImport();
    EXPECT_TRUE(f.state->status().objectsPendingRemoval().isEmpty());
    EXPECT_TRUE(f.calls.isEmpty());
    // The window commands reach the window.
    c.presentFolderImporter();
    c.requestNewLibrary();
    c.toggleInspector();
    // The entry ends in a space because no object names follow: the library is requested without a
    // selection. The inspector leaves no entry and is checked by its state.
    EXPECT_EQ(f.calls, (QStringList{"folder", "new library "}));
    EXPECT_FALSE(f.inspectorShown());
}

TEST(CommandSurface, SeveralSelectedActOnTheSelectionOfTheirBuild)
{
    CommandsFixture f;
    // Selected in the order B, A, while the names come back as A, B further down.
    f.select({1, 0});
    const CatalogWindowCommands c = f.commands();
    EXPECT_EQ(c.removalMenuTitle, QStringLiteral("Retirer ces 2 objets du catalogue…"));
    EXPECT_TRUE(c.sendSelectionToSlicer && c.addSelection && c.removeSelection && c.addSelectionToNewLibrary);
    // These need exactly one object, so a selection of two leaves them out.
    EXPECT_FALSE(c.revealSelectionInFileManager || c.convertSelection || c.repairSelection || c.addPrintToSelection);
    EXPECT_FALSE(c.canOpenSelectionInWindow);
    // Of the two libraries, only the shelf holds both A and B.
    ASSERT_EQ(c.librariesOfSelection.size(), 1);
    EXPECT_EQ(c.librariesOfSelection.first(), f.shelf);

    // The selection changes afterwards: the earlier commands keep theirs.
    f.select({3});
    c.addSelection(f.box);
    c.requestRemoveSelection();
    c.addSelectionToNewLibrary();
    // Adding to a library and asking for the removal act on the state, so the new library is the
    // one request that reached the window.
    EXPECT_EQ(f.calls, (QStringList{"new library A,B"}));
    EXPECT_EQ(f.members(f.box), (QStringList{"A", "B"}));
    EXPECT_EQ(f.names(f.state->status().objectsPendingRemoval()), (QStringList{"A", "B"}));
}

TEST(CommandSurface, OneSelectedObjectOffersRevealOrRepairNeverBoth)
{
    CommandsFixture f;
    f.select({2});
    CatalogWindowCommands c = f.commands();
    EXPECT_EQ(c.removalMenuTitle, QStringLiteral("Retirer « C » du catalogue…"));
    EXPECT_TRUE(c.revealSelectionInFileManager && c.convertSelection && c.addPrintToSelection);
    EXPECT_FALSE(c.repairSelection);
    EXPECT_FALSE(c.convertibleFormats.isEmpty());
    EXPECT_TRUE(c.canOpenSelectionInWindow);
    c.openSelectionInWindow();
    c.addPrintToSelection();
    // Adding a print is not a request in this list; it shows in the state, with the inspector
    // visible.
    EXPECT_EQ(f.calls, (QStringList{"open C"}));
    EXPECT_TRUE(f.inspectorShown());
    EXPECT_TRUE(f.state->status().isAddingPrint());

    f.markMissing(2);
    // Built again, because the set made before the file went missing still offers to reveal it.
    c = f.commands();
    EXPECT_TRUE(c.repairSelection && c.sendSelectionToSlicer && c.addPrintToSelection);
    EXPECT_FALSE(c.revealSelectionInFileManager || c.convertSelection);
    EXPECT_TRUE(c.convertibleFormats.isEmpty());
    // A missing file anywhere offers the search for missing files, even without a selection.
    f.select({});
    EXPECT_TRUE(f.commands().relocateMissingFiles);
}

TEST(CommandSurface, ReadingMakesNoInsight)
{
    CommandsFixture f;
    f.select({2});
    // The builder must judge a file from what is already known; making an insight on each read
    // would raise this count.
    const qsizetype before = f.insights->count();
    (void)f.commands();
    EXPECT_EQ(CatalogWindowCommandsBuilder::availableSingleSelection(*f.state), f.objects[2]);
    EXPECT_EQ(CatalogWindowCommandsBuilder::missingSingleSelection(*f.state), nullptr);
    EXPECT_EQ(f.insights->count(), before);

    // An insight once made decides over the device's flag.
    f.insights->insight(*f.objects[2])->setIsMissing(true);
    EXPECT_EQ(CatalogWindowCommandsBuilder::missingSingleSelection(*f.state), f.objects[2]);
}

TEST(CommandSurface, FavouriteAndRatingOfTheSelection)
{
    struct Case {
        std::vector<int> ratings;
        std::vector<bool> favorites;
        // The rating shared by the whole selection, or 0 when they differ: 3 and 5 give 0, 4 and 4
        // give 4.
        int rating;
        // True only if every selected object is a favourite; one true and one false give false.
        bool isFavorite;
        // A mixed selection becomes all favourites, and only a selection of favourites alone is
        // cleared.
        bool favoriteAfterToggle; // what the toggle then makes of every selected object
    };
    const Case cases[] = {
        {{3, 5}, {true, true}, 0, true, false},
        {{4, 4}, {true, false}, 4, false, true},
        {{0, 0, 0}, {true, true, true}, 0, true, false},
        {{2}, {false}, 2, false, true},
    };
    for (const Case& test : cases) {
        CommandsFixture f;
        QSet<PersistentIdentifier> ids;
        for (size_t i = 0; i < test.ratings.size(); ++i) {
            f.objects[i]->setRating(test.ratings[i]);
            f.objects[i]->setIsFavorite(test.favorites[i]);
            ids.insert(f.objects[i]->persistentModelID());
        }
        f.state->selection().setSelectedObjectIDs(ids);
        // The single selected object goes with a selection of one; with several it is null.
        f.state->selection().setSelectedObject(ids.size() == 1 ? f.objects[0] : nullptr);
        const CatalogWindowCommands c = f.commands();
        EXPECT_EQ(c.selectionRating, test.rating);
        EXPECT_EQ(c.selectionIsFavorite, test.isFavorite);
        c.toggleSelectionFavorite();
        // Run from the same set after the toggle, so a command must still work once another has
        // changed the objects.
        c.setSelectionRating(5);
        for (size_t i = 0; i < test.ratings.size(); ++i) {
            EXPECT_EQ(f.objects[i]->isFavorite(), test.favoriteAfterToggle);
            EXPECT_EQ(f.objects[i]->rating(), 5);
        }
        // The largest case selects three objects, so the fourth is outside in each of them.
        EXPECT_EQ(f.objects[3]->rating(), 0); // outside the selection
    }
}

TEST(CommandSurface, UnchangedValuesNotifyNoObserver)
{
    CommandsFixture f;
    const CatalogWindowCommands c = f.commands();
    QSignalSpy filter(&f.state.get()->snapshot(), &CatalogSnapshot::selectedFormatFilterChanged);
    QSignalSpy mode(&f.state.get()->snapshot(), &CatalogSnapshot::displayModeChanged);
    QSignalSpy sort(&f.state.get()->snapshot(), &CatalogSnapshot::sortOrderChanged);
    // These three set what the state already has: no filter, the grid and sorting by name.
    c.setFormatFilter(std::nullopt);
    c.showGrid();
    c.setSortOrder(CatalogSortOrder::name);
    // Checked before the real changes below, which would add to the counts.
    EXPECT_EQ(filter.count() + mode.count() + sort.count(), 0);
    c.showList();
    c.setSortOrder(CatalogSortOrder::rating);
    c.setFormatFilter(ModelFileFormat::stl);
    EXPECT_EQ(f.state->snapshot().displayMode(), CatalogDisplayMode::list);
    EXPECT_EQ(f.state->snapshot().sortOrder(), CatalogSortOrder::rating);
    EXPECT_EQ(f.state->snapshot().selectedFormatFilter(), ModelFileFormat(ModelFileFormat::stl));
    // The snapshot stays what it was when built.
    EXPECT_EQ(c.displayMode, CatalogDisplayMode::grid);
    EXPECT_EQ(f.commands().displayMode, CatalogDisplayMode::list);
}

// A window that answers no request (a bare state) offers only what acts on the state.
TEST(CommandSurface, UnofferedRequestsLeaveTheirCommandsOut)
{
    CommandsFixture f;
    // The selected object has its file and another one is missing, so that in a full window
    // converting and the search for missing files would both be offered; here the lack of requests
    // alone leaves them out.
    f.select({2});
    f.markMissing(0);
    // No request is filled in, and the builder is called directly because the fixture's own
    // commands come with a window that answers.
    CatalogWindowRequests bare;
    CatalogWindowCommands c = CatalogWindowCommandsBuilder::makeWindowCommands(*f.state, bare);
    EXPECT_FALSE(c.sendSelectionToSlicer || c.toggleInspector || c.toggleSidebar || c.presentFolderImporter
                 || c.presentFileImporter || c.requestExportLibraries || c.requestNewLibrary || c.addSelectionToNewLibrary
                 || c.convertSelection || c.addPrintToSelection || c.relocateMissingFiles);
    EXPECT_FALSE(c.canOpenSelectionInWindow);
    // With no window to ask, the inspector counts as hidden.
    EXPECT_FALSE(c.isInspectorPresented);
    EXPECT_TRUE(c.revealSelectionInFileManager && c.requestRemoveSelection && c.showGrid && c.setSortOrder);
    c.openSelectionInWindow();

    // The catalogue edits are the state's own: always offered.
    f.select({0, 1});
    c = CatalogWindowCommandsBuilder::makeWindowCommands(*f.state, bare);
    EXPECT_FALSE(c.repairSelection);
    ASSERT_TRUE(c.addSelection && c.removeSelection && c.setSelectionRating && c.toggleSelectionFavorite);
    EXPECT_EQ(c.librariesOfSelection, QList<Library*>{f.shelf});
    c.removeSelection(f.shelf);
    // The shelf held just A and B, so removing the selection empties it.
    EXPECT_TRUE(f.shelf->objects().isEmpty());
    EXPECT_TRUE(f.calls.isEmpty());
}

// The surface is built on every read (each menu, the toolbar, every change): what it derives
// from the selection is made again only when the selection or the catalogue revision changed.
TEST(CommandSurface, SelectionDerivedStateIsMadeOncePerChange)
{
    CommandsFixture f;
    // All four objects; no library holds them all, which is why the common libraries start out
    // empty.
    f.state->selection().selectAllVisibleObjects();
    const CatalogWindowCommands first = f.commands();
    // The derived part is reached through a pointer that sets of commands share, so equal pointers
    // below mean that the work was reused.
    ASSERT_TRUE(first.selection);
    // Already filled in by the first read, so the next step replaces a finished result.
    ASSERT_TRUE(first.selection->commonLibraries);
    EXPECT_TRUE(first.librariesOfSelection.isEmpty());
    // A later read takes the libraries the first made: one planted in their place shows.
    first.selection->commonLibraries = QList<Library*>{f.box};
    const CatalogWindowCommands second = f.commands();
    EXPECT_EQ(second.librariesOfSelection, QList<Library*>{f.box});
    EXPECT_EQ(first.selection, second.selection);
    EXPECT_EQ(second.removalMenuTitle, QStringLiteral("Retirer ces 4 objets du catalogue…"));
    EXPECT_EQ(second.selectionIsFavorite, false);

    // A value edit reaches the surface with the revision bump that announces it.
    for (Object3D* object : f.objects)
        object->setIsFavorite(true);
    // The selection is unchanged here, so the new revision is what tells the surface that its
    // derived values are out of date.
    f.state->snapshot().bumpRevision();
    const CatalogWindowCommands edited = f.commands();
    EXPECT_NE(edited.selection, second.selection);
    EXPECT_EQ(edited.selectionIsFavorite, true);
    // The planted box is gone, which shows that the libraries were worked out anew along with the
    // favourite flag.
    EXPECT_TRUE(edited.librariesOfSelection.isEmpty());

    // Another selection: made again once.
    f.select({0, 1});
    const CatalogWindowCommands narrowed = f.commands();
    EXPECT_EQ(narrowed.librariesOfSelection, QList<Library*>{f.shelf});
    // The same marker again, to show that the new selection is also worked out once and then
    // reused.
    narrowed.selection->commonLibraries = QList<Library*>{f.box};
    EXPECT_EQ(f.commands().librariesOfSelection, QList<Library*>{f.box});
    // Its commands still hand the objects on in name order.
    narrowed.sendSelectionToSlicer();
    EXPECT_EQ(f.calls, (QStringList{"slicer A,B"}));
}

// The search for missing files is offered when any loaded object is known missing: its
// insight's flag when it has one, else the device's; an object no longer loaded counts not.
TEST(CommandSurface, MissingFilesAnywhereJudgedLikeEachObject)
{
    struct Case {
        const char* name;
        bool deviceMissing;
        // Three states: an insight that says the file is present must be told apart from no
        // insight at all.
        std::optional<bool> insightMissing; // none: no insight made
        bool removedFromTheList;
        bool offered;
    };
    const Case cases[] = {
        {"nothing flagged", false, std::nullopt, false, false},
        {"device flag, no insight", true, std::nullopt, false, true},
        {"device flag, insight says present", true, false, false, false},
        {"insight flag alone", false, true, false, true},
        {"flagged object no longer loaded", true, true, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CommandsFixture f;
        Object3D* object = f.objects[1];
        if (test.deviceMissing)
            f.deviceFiles.setMissing(true, *object);
        // The insight is made only when the case has one, since making it would already hide the
        // device flag. With the device flag set and an insight of false, the search is not
        // offered.
        if (test.insightMissing)
            f.insights->insight(*object)->setIsMissing(*test.insightMissing);
        if (test.removedFromTheList) {
            // The object stays flagged in both places, but after the reload it is no longer in the
            // list that is searched. Its pointer is not used after this.
            f.context().deleteRecord(object);
            f.saveAndReload();
        }
        // An explicit conversion, since the command is a callable and is compared here with a
        // plain flag.
        EXPECT_EQ(bool(f.commands().relocateMissingFiles), test.offered);
    }
}

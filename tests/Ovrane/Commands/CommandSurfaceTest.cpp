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
    EXPECT_EQ(f.calls, (QStringList{"folder", "new library "}));
    EXPECT_FALSE(f.inspectorShown);
}

TEST(CommandSurface, SeveralSelectedActOnTheSelectionOfTheirBuild)
{
    CommandsFixture f;
    f.select({1, 0});
    const CatalogWindowCommands c = f.commands();
    EXPECT_EQ(c.removalMenuTitle, QStringLiteral("Retirer ces 2 objets du catalogue…"));
    EXPECT_TRUE(c.sendSelectionToSlicer && c.addSelection && c.removeSelection && c.addSelectionToNewLibrary);
    EXPECT_FALSE(c.revealSelectionInFileManager || c.convertSelection || c.repairSelection || c.addPrintToSelection);
    EXPECT_FALSE(c.canOpenSelectionInWindow);
    ASSERT_EQ(c.librariesOfSelection.size(), 1);
    EXPECT_EQ(c.librariesOfSelection.first(), f.shelf);

    // The selection changes afterwards: the earlier commands keep theirs.
    f.select({3});
    c.addSelection(f.box);
    c.requestRemoveSelection();
    c.addSelectionToNewLibrary();
    EXPECT_EQ(f.calls, (QStringList{"add A,B to Boîte", "new library A,B"}));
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
    EXPECT_EQ(f.calls, (QStringList{"open C"}));
    EXPECT_TRUE(f.inspectorShown);
    EXPECT_TRUE(f.state->status().isAddingPrint());

    f.markMissing(2);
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
        int rating;
        bool isFavorite;
        const char* toggle; // what the toggle then asks
    };
    const Case cases[] = {
        {{3, 5}, {true, true}, 0, true, "favorite A,B off"},
        {{4, 4}, {true, false}, 4, false, "favorite A,B on"},
        {{0, 0, 0}, {true, true, true}, 0, true, "favorite A,B,C off"},
        {{2}, {false}, 2, false, "favorite A on"},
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
        f.state->selection().setSelectedObject(ids.size() == 1 ? f.objects[0] : nullptr);
        const CatalogWindowCommands c = f.commands();
        EXPECT_EQ(c.selectionRating, test.rating);
        EXPECT_EQ(c.selectionIsFavorite, test.isFavorite);
        c.toggleSelectionFavorite();
        c.setSelectionRating(5);
        ASSERT_EQ(f.calls.size(), 2);
        EXPECT_EQ(f.calls[0], QString::fromUtf8(test.toggle));
        EXPECT_TRUE(f.calls[1].startsWith(QStringLiteral("rate ")) && f.calls[1].endsWith(QStringLiteral(" 5")));
    }
}

TEST(CommandSurface, UnchangedValuesNotifyNoObserver)
{
    CommandsFixture f;
    const CatalogWindowCommands c = f.commands();
    QSignalSpy filter(&f.state.get()->snapshot(), &CatalogSnapshot::selectedFormatFilterChanged);
    QSignalSpy mode(&f.state.get()->snapshot(), &CatalogSnapshot::displayModeChanged);
    QSignalSpy sort(&f.state.get()->snapshot(), &CatalogSnapshot::sortOrderChanged);
    c.setFormatFilter(std::nullopt);
    c.showGrid();
    c.setSortOrder(CatalogSortOrder::name);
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

TEST(CommandSurface, AbsentHooksLeaveTheirCommandsOut)
{
    CommandsFixture f;
    f.select({0, 1});
    f.hooks = CatalogWindowCommandsBuilder::defaultHooks(*f.state);
    const CatalogWindowCommands c = f.commands();
    EXPECT_FALSE(c.addSelection || c.sendSelectionToSlicer || c.toggleInspector || c.presentFolderImporter);
    EXPECT_TRUE(c.requestRemoveSelection && c.showGrid && c.setSortOrder);
    EXPECT_EQ(c.librariesOfSelection.size(), 1); // the default common-libraries rule
}

// The surface is built on every read (each menu, the toolbar, every change): what it derives
// from the selection is made again only when the selection or the catalogue revision changed.
TEST(CommandSurface, SelectionDerivedStateIsMadeOncePerChange)
{
    CommandsFixture f;
    int commonLibraryQueries = 0;
    const auto common = f.hooks.commonLibraries;
    f.hooks.commonLibraries = [&](const QList<Object3D*>& objects) {
        ++commonLibraryQueries;
        return common(objects);
    };
    f.state->selection().selectAllVisibleObjects();
    const CatalogWindowCommands first = f.commands();
    const CatalogWindowCommands second = f.commands();
    EXPECT_EQ(commonLibraryQueries, 1);
    ASSERT_TRUE(first.selection);
    EXPECT_EQ(first.selection, second.selection);
    EXPECT_EQ(second.removalMenuTitle, QStringLiteral("Retirer ces 4 objets du catalogue…"));
    EXPECT_EQ(second.selectionIsFavorite, false);

    // A value edit reaches the surface with the revision bump that announces it.
    for (Object3D* object : f.objects)
        object->setIsFavorite(true);
    f.state->snapshot().bumpRevision();
    const CatalogWindowCommands edited = f.commands();
    EXPECT_NE(edited.selection, second.selection);
    EXPECT_EQ(edited.selectionIsFavorite, true);
    EXPECT_EQ(commonLibraryQueries, 2);

    // Another selection: made again once.
    f.select({0, 1});
    const CatalogWindowCommands narrowed = f.commands();
    f.commands();
    EXPECT_EQ(commonLibraryQueries, 3);
    ASSERT_EQ(narrowed.librariesOfSelection.size(), 1);
    EXPECT_EQ(narrowed.librariesOfSelection.first(), f.shelf);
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
        if (test.insightMissing)
            f.insights->insight(*object)->setIsMissing(*test.insightMissing);
        if (test.removedFromTheList) {
            f.context().deleteRecord(object);
            f.saveAndReload();
        }
        EXPECT_EQ(bool(f.commands().relocateMissingFiles), test.offered);
    }
}

/*
 * Checks how the state of the menus is worked out from three optional inputs: a catalogue window's
 * commands, a preview's values and the visibility of an object inspector. The result is plain
 * data, with a title, an enabled flag and a check mark per item, plus the checked sort order,
 * rating and format, so no window or menu is created here. Inputs are filled in step by step, from
 * none at all to a window with a selection, and then to a preview alone. When commands and an
 * object inspector are both given, the commands decide the inspector item.
 */
#include "Commands/CatalogMenuState.h"

#include <gtest/gtest.h>

using enum CatalogMenuItem;

namespace {

// Turns each index back into an item, which needs the enumerators to run from zero without gaps up
// to the count. The result is in enumerator order, so an expected list must be written in that
// order too.
std::vector<CatalogMenuItem> enabledItems(const CatalogMenuState& state)
{
    std::vector<CatalogMenuItem> items;
    for (std::size_t i = 0; i < catalogMenuItemCount; ++i)
        if (state.items[i].enabled)
            items.push_back(CatalogMenuItem(i));
    return items;
}

} // namespace

TEST(MenuState, WithoutAWindowEveryItemIsDisabled)
{
    const CatalogMenuState state = CatalogMenuStates::make(nullptr, std::nullopt, std::nullopt);
    const std::vector<CatalogMenuItem> rotations{rotateLeft, rotateRight, rotateUp, rotateDown};
    EXPECT_EQ(enabledItems(state), rotations); // only through their disabled submenu
    EXPECT_FALSE(state[rotate].enabled);
    // With nothing to show or hide, the title falls back to the "Afficher" form and the item stays
    // disabled.
    EXPECT_EQ(state[toggleInspector].title, QStringLiteral("Afficher l'inspecteur"));
    EXPECT_EQ(state[removeFromCatalog].title, QStringLiteral("Retirer du catalogue…"));
    for (CatalogMenuItem item : {showGrid, showList, wireframe, boundingBox, neutralBackground, statistics, clipping,
                                 measuring, favorite})
        EXPECT_FALSE(state[item].checked);
    // These are the fallback values when there is no window: sorting by name and a rating of 0.
    EXPECT_EQ(state.checkedSortOrder, CatalogSortOrder::name);
    EXPECT_EQ(state.checkedRating, 0);
    EXPECT_TRUE(state.formatRows.isEmpty());
}

TEST(MenuState, FollowsTheWindowsCommands)
{
    const auto nothing = [] {};
    CatalogWindowCommands empty; // a catalogue window with nothing selected
    empty.displayMode = CatalogDisplayMode::list;
    empty.sortOrder = CatalogSortOrder::rating;
    empty.availableFormats = {ModelFileFormat::stl, ModelFileFormat::obj};
    empty.formatFilter = ModelFileFormat::obj;
    empty.isInspectorPresented = true;
    // Having a callback is what makes this item available; the one assigned here does nothing.
    empty.relocateMissingFiles = nothing;

    // The last argument says that an object inspector is hidden, which by itself would give
    // "Afficher l'inspecteur". The commands say theirs is shown, and they win.
    CatalogMenuState state = CatalogMenuStates::make(&empty, std::nullopt, false);
    for (CatalogMenuItem item : {removeFromCatalog, stopImport, openInWindow, addToLibrary, removeFromLibrary,
                                 revealInFileManager, sendToSlicer, convertTo, repair, favorite, rating, addPrint})
        EXPECT_FALSE(state[item].enabled) << int(item);
    // Apart from the search for missing files, these items get no callback in this test: a
    // catalogue window is enough to enable them.
    for (CatalogMenuItem item : {importFolder, importFiles, newLibrary, exportLibraries, importLibrary, showGrid,
                                 showList, sortBy, filterByFormat, toggleInspector, relocateMissingFiles})
        EXPECT_TRUE(state[item].enabled) << int(item);
    EXPECT_FALSE(state[showGrid].checked);
    EXPECT_TRUE(state[showList].checked);
    EXPECT_EQ(state.checkedSortOrder, CatalogSortOrder::rating);
    EXPECT_EQ(state.checkedFormat, ModelFileFormat(ModelFileFormat::obj));
    EXPECT_EQ(state.formatRows, empty.availableFormats);
    // The catalogue window decides the inspector item, even beside an object inspector.
    EXPECT_EQ(state[toggleInspector].title, QStringLiteral("Masquer l'inspecteur"));

    // Starts from the copy above, so list mode, the rating sort and the format filter carry over
    // and only what a selection adds is set.
    CatalogWindowCommands selected = empty;
    selected.isImporting = true;
    selected.removalMenuTitle = QStringLiteral("Retirer « A » du catalogue…");
    selected.canOpenSelectionInWindow = true;
    selected.addSelection = [](Library*) {};
    // This callback alone does not enable the removal submenu; it also takes a library that holds
    // the selection, and none is given.
    selected.removeSelection = [](Library*) {};
    selected.revealSelectionInFileManager = nothing;
    selected.sendSelectionToSlicer = nothing;
    selected.slicerMenuTitle = QStringLiteral("Envoyer vers Trancheur…");
    // False means the selection is not a favourite, not that the item is unavailable: it is
    // enabled and unchecked.
    selected.selectionIsFavorite = false;
    selected.toggleSelectionFavorite = nothing;
    selected.selectionRating = 3;
    selected.setSelectionRating = [](int) {};
    state = CatalogMenuStates::make(&selected, std::nullopt, std::nullopt);
    // Compares the whole item at once: its title, then enabled, then checked.
    EXPECT_EQ(state[removeFromCatalog], (MenuItemState{QStringLiteral("Retirer « A » du catalogue…"), true, false}));
    EXPECT_TRUE(state[stopImport].enabled);
    EXPECT_TRUE(state[importFolder].enabled); // imports stay available during an import
    EXPECT_TRUE(state[addToLibrary].enabled);
    EXPECT_FALSE(state[removeFromLibrary].enabled); // no library holds the whole selection
    EXPECT_FALSE(state[convertTo].enabled);         // nothing to convert to
    EXPECT_EQ(state[sendToSlicer].title, QStringLiteral("Envoyer vers Trancheur…"));
    EXPECT_TRUE(state[favorite].enabled);
    EXPECT_FALSE(state[favorite].checked);
    EXPECT_TRUE(state[rating].enabled);
    EXPECT_EQ(state.checkedRating, 3);
}

TEST(MenuState, PreviewAndObjectInspectorWithoutCatalogue)
{
    PreviewMenuValues preview;
    // Both switches are set to the opposite of their defaults, so a state built from default
    // options instead of this preview would fail below.
    preview.displayOptions.showBoundingBox = false;
    preview.displayOptions.showWireframe = true;
    preview.isMeasuring = true;
    // Without catalogue commands, the last argument decides the inspector item: true means shown,
    // so the title offers to hide it.
    const CatalogMenuState state = CatalogMenuStates::make(nullptr, preview, true);
    for (CatalogMenuItem item : {wireframe, boundingBox, neutralBackground, statistics, clipping, measuring, zoomIn,
                                 zoomOut, resetCamera, rotate, toggleInspector})
        EXPECT_TRUE(state[item].enabled) << int(item);
    EXPECT_TRUE(state[wireframe].checked);
    EXPECT_FALSE(state[boundingBox].checked);
    EXPECT_TRUE(state[measuring].checked);
    EXPECT_FALSE(state[clipping].checked);
    EXPECT_EQ(state[toggleInspector].title, QStringLiteral("Masquer l'inspecteur"));
    EXPECT_FALSE(state[importFiles].enabled);
    EXPECT_FALSE(state[showGrid].checked);
}

TEST(MenuState, RatingRows)
{
    // The row shows one star per point, and the accessible name gives the same rating in words,
    // for readers that cannot make sense of a run of stars.
    EXPECT_EQ(CatalogMenuStates::ratingRowTitle(3), QString::fromUtf8("★★★"));
    EXPECT_EQ(CatalogMenuStates::ratingRowAccessibleName(3), QStringLiteral("3 sur 5"));
}

TEST(MenuState, SidebarItemTitleFollowsItsVisibility)
{
    const CatalogMenuState none = CatalogMenuStates::make(nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(none[toggleSidebar], (MenuItemState{QStringLiteral("Afficher la barre latérale"), false, false}));

    // The title depends on whether the sidebar is shown and the enabled flag on whether there is a
    // callback, independently of each other. The third case has a shown sidebar and no callback,
    // giving "Masquer la barre latérale", disabled.
    struct Case {
        bool presented;
        bool canToggle;
        MenuItemState expected;
    };
    const Case cases[] = {
        {true, true, {QStringLiteral("Masquer la barre latérale"), true, false}},
        {false, true, {QStringLiteral("Afficher la barre latérale"), true, false}},
        {true, false, {QStringLiteral("Masquer la barre latérale"), false, false}}, // a window without the column
    };
    for (const Case& test : cases) {
        CatalogWindowCommands commands;
        commands.isSidebarPresented = test.presented;
        // Without this assignment the callback stays empty, which is how a window says that its
        // sidebar cannot be toggled.
        if (test.canToggle)
            commands.toggleSidebar = [] {};
        EXPECT_EQ(CatalogMenuStates::make(&commands, std::nullopt, std::nullopt)[toggleSidebar], test.expected)
            << test.presented << test.canToggle;
    }
}

#pragma once

#include "Catalog/CatalogSortOrder.h"
#include "Commands/CatalogWindowCommands.h"
#include "Preview/SceneDisplayOptions.h"

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// Every item of the catalogue's menus (Édition, Fichier, Présentation and Objet) that has a
// state of its own; separators and the rows of the pickers are not items here.
enum class CatalogMenuItem {
    removeFromCatalog,
    importFolder,
    importFiles,
    stopImport,
    newLibrary,
    exportLibraries,
    importLibrary,
    showGrid,
    showList,
    sortBy,
    filterByFormat,
    toggleSidebar,
    toggleInspector,
    wireframe,
    boundingBox,
    neutralBackground,
    statistics,
    clipping,
    measuring,
    zoomIn,
    zoomOut,
    resetCamera,
    rotate,
    rotateLeft,
    rotateRight,
    rotateUp,
    rotateDown,
    openInWindow,
    addToLibrary,
    removeFromLibrary,
    revealInFileManager,
    sendToSlicer,
    convertTo,
    repair,
    relocateMissingFiles,
    favorite,
    rating,
    addPrint,
};
inline constexpr std::size_t catalogMenuItemCount = std::size_t(CatalogMenuItem::addPrint) + 1;

struct MenuItemState {
    QString title;
    bool enabled = false;
    bool checked = false; // only meaningful for toggles
    friend bool operator==(const MenuItemState&, const MenuItemState&) = default;
};

// What the focused preview shows, as its menu items need it.
struct PreviewMenuValues {
    SceneDisplayOptions displayOptions;
    bool isClipping = false;
    bool isMeasuring = false;
};

// The state of every catalogue menu item for what the active window publishes.
struct CatalogMenuState {
    std::array<MenuItemState, catalogMenuItemCount> items;
    // The pickers: the checked sort order, the checked format row (none: "Tous les formats"),
    // the format rows after "Tous les formats", and the checked rating row (0: "Sans note").
    CatalogSortOrder checkedSortOrder = CatalogSortOrder::name;
    std::optional<ModelFileFormat> checkedFormat;
    QList<ModelFileFormat> formatRows;
    int checkedRating = 0;

    const MenuItemState& operator[](CatalogMenuItem item) const { return items[std::size_t(item)]; }
    MenuItemState& operator[](CatalogMenuItem item) { return items[std::size_t(item)]; }
};

namespace CatalogMenuStates {

// A pure function of the three values a window may publish: its catalogue commands, its
// focused preview's values and an object viewer's inspector visibility (each possibly absent).
CatalogMenuState make(const CatalogWindowCommands* commands, const std::optional<PreviewMenuValues>& preview,
                      std::optional<bool> objectInspectorPresented);

// The inspector item's title for a visibility.
QString inspectorTitle(bool presented);
// The sidebar item's title for a visibility.
QString sidebarTitle(bool presented);
// The title of the star row n of the rating picker (n copies of "★") and its accessible name.
QString ratingRowTitle(int stars);
QString ratingRowAccessibleName(int stars);

} // namespace CatalogMenuStates

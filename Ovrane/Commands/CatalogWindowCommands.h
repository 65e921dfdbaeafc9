#pragma once

#include "Catalog/CatalogDisplayMode.h"
#include "Catalog/CatalogSortOrder.h"
#include "Formats/ModelFileFormat.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Library;
struct SelectionSummary;

// What one catalogue window offers the menu bar: snapshots of its state (display mode, sort
// order, what is selected) and the commands that act in that window. An empty callable stands
// for a command that does not apply (its menu item is disabled). A value is built afresh from
// the window's state whenever the menus need it (CatalogWindowCommandsBuilder); callables of an
// earlier build keep acting on the selection of that build.
struct CatalogWindowCommands {
    // What the surface read of the selection (shared by every build until the selection or
    // the catalogue revision changes); none in a surface not built from a window's state.
    std::shared_ptr<const SelectionSummary> selection;
    std::function<void()> presentFolderImporter;
    std::function<void()> presentFileImporter;
    std::function<void()> requestNewLibrary;
    std::function<void()> requestExportLibraries;
    std::function<void()> presentLibraryPackageImporter;
    std::function<void()> toggleInspector;
    std::function<void()> toggleSidebar;
    std::function<void()> showGrid;
    std::function<void()> showList;
    std::function<void()> cancelImport;
    CatalogDisplayMode displayMode = CatalogDisplayMode::grid;
    CatalogSortOrder sortOrder = CatalogSortOrder::name;
    std::function<void(CatalogSortOrder)> setSortOrder;
    std::optional<ModelFileFormat> formatFilter; // none: every format
    QList<ModelFileFormat> availableFormats;
    std::function<void(std::optional<ModelFileFormat>)> setFormatFilter;
    QList<Library*> libraries;
    QList<Library*> librariesOfSelection; // the libraries holding every selected object
    std::function<void(Library*)> addSelection;          // empty without a selection
    std::function<void(Library*)> removeSelection;       // empty without a selection
    std::function<void()> addSelectionToNewLibrary;      // empty without a selection
    std::function<void()> revealSelectionInFileManager;       // empty without one present selected file
    std::function<void()> sendSelectionToSlicer;         // empty without a selection
    QString slicerMenuTitle;
    QList<ModelFileFormat> convertibleFormats;           // empty without one present selected file
    std::function<void(ModelFileFormat)> convertSelection; // empty without one present selected file
    std::function<void()> repairSelection;               // empty without one missing selected file
    std::function<void()> relocateMissingFiles;          // empty while no file is missing
    std::optional<bool> selectionIsFavorite;             // none without a selection
    std::optional<int> selectionRating;                  // none without a selection; 0 when ratings differ
    std::function<void(int)> setSelectionRating;
    std::function<void()> addPrintToSelection;           // empty unless exactly one object is selected
    std::function<void()> toggleSelectionFavorite;
    std::function<void()> requestRemoveSelection;
    std::function<void()> openSelectionInWindow;
    bool canOpenSelectionInWindow = false;
    std::optional<QString> removalMenuTitle;             // none without a selection
    bool isInspectorPresented = false;
    bool isSidebarPresented = false;
    qsizetype visibleObjectCount = 0;
    bool isImporting = false;
};

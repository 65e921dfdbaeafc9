#include "Commands/CatalogWindowCommandsBuilder.h"

#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileStore.h"
#include "ImportExport/CatalogImporter.h"
#include "ImportExport/ImportManager.h"
#include "Insights/ObjectInsightsStore.h"
#include "ModelFiles/ModelConverter.h"
#include "Resources/AppResources.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QPointer>

#include <algorithm>

namespace CatalogWindowCommandsBuilder {

namespace {

Object3D* onlySelectedObject(const LibraryViewModel& state)
{
    return state.selectedObjectIDs().size() == 1 ? state.selectedObject() : nullptr;
}

} // namespace

bool isKnownMissing(const LibraryViewModel& state, const Object3D& object)
{
    if (const ObjectInsight* insight = state.insights().existingInsight(object.persistentModelID()))
        return insight->isMissing();
    return state.deviceFiles().isMissing(object);
}

Object3D* availableSingleSelection(const LibraryViewModel& state)
{
    Object3D* object = onlySelectedObject(state);
    return object && !isKnownMissing(state, *object) ? object : nullptr;
}

Object3D* missingSingleSelection(const LibraryViewModel& state)
{
    Object3D* object = onlySelectedObject(state);
    return object && isKnownMissing(state, *object) ? object : nullptr;
}

std::optional<QString> removalMenuTitle(const QList<Object3D*>& objects)
{
    if (objects.isEmpty())
        return std::nullopt;
    if (objects.size() == 1)
        return AppResources::text("Retirer « %1 » du catalogue…").arg(objects.first()->name());
    return AppResources::text("Retirer ces %1 objets du catalogue…").arg(objects.size());
}

void openSelectedObjectWindow(LibraryViewModel& state, const CatalogCommandHooks& hooks)
{
    if (Object3D* object = onlySelectedObject(state); object && hooks.openInIndependentWindow)
        hooks.openInIndependentWindow(object);
}

CatalogCommandHooks defaultHooks(LibraryViewModel& state)
{
    CatalogCommandHooks hooks;
    QPointer<LibraryViewModel> guarded(&state);
    hooks.revealInFileManager = [guarded](Object3D* object) {
        if (!guarded || !object)
            return;
        const auto revealed = ImportManager::revealInFileManager(*object, guarded->deviceFiles());
        if (!revealed)
            guarded->setLastError(revealed.error());
    };
    hooks.commonLibraries = [guarded](const QList<Object3D*>& objects) {
        return guarded ? guarded->commonLibraries(objects) : QList<Library*>{};
    };
    return hooks;
}

CatalogWindowCommands makeWindowCommands(LibraryViewModel& state, const CatalogCommandHooks& hooks)
{
    CatalogWindowCommands commands;
    QPointer<LibraryViewModel> vm(&state);
    const QList<Object3D*> selected = state.selectedObjects();

    // Members that act on the window or on the state alone.
    commands.presentFolderImporter = hooks.presentFolderImporter;
    commands.presentFileImporter = hooks.presentFileImporter;
    commands.presentLibraryPackageImporter = hooks.presentLibraryPackageImporter;
    commands.requestExportLibraries = hooks.requestExportLibraries;
    if (hooks.beginNewLibrary)
        commands.requestNewLibrary = [begin = hooks.beginNewLibrary] { begin({}); };
    if (hooks.isInspectorPresented && hooks.setInspectorPresented)
        commands.toggleInspector = [is = hooks.isInspectorPresented, set = hooks.setInspectorPresented] { set(!is()); };
    if (hooks.isSidebarPresented && hooks.setSidebarPresented)
        commands.toggleSidebar = [is = hooks.isSidebarPresented, set = hooks.setSidebarPresented] { set(!is()); };
    commands.showGrid = [vm] {
        if (vm)
            vm->setDisplayMode(CatalogDisplayMode::grid);
    };
    commands.showList = [vm] {
        if (vm)
            vm->setDisplayMode(CatalogDisplayMode::list);
    };
    commands.cancelImport = [vm] {
        if (vm)
            vm->importer().cancel();
    };

    commands.displayMode = state.displayMode();
    commands.sortOrder = state.sortOrder();
    commands.setSortOrder = [vm](CatalogSortOrder order) {
        if (vm)
            vm->setSortOrder(order);
    };
    commands.formatFilter = state.selectedFormatFilter();
    commands.availableFormats = state.availableFormats();
    commands.setFormatFilter = [vm](std::optional<ModelFileFormat> format) {
        if (vm)
            vm->setSelectedFormatFilter(format);
    };
    commands.libraries = state.libraries();
    if (hooks.commonLibraries)
        commands.librariesOfSelection = hooks.commonLibraries(selected);

    if (!selected.isEmpty()) {
        if (hooks.addObjects)
            commands.addSelection = [add = hooks.addObjects, selected](Library* library) { add(selected, library); };
        if (hooks.removeObjects)
            commands.removeSelection = [remove = hooks.removeObjects, selected](Library* library) {
                remove(selected, library);
            };
        if (hooks.beginNewLibrary)
            commands.addSelectionToNewLibrary = [begin = hooks.beginNewLibrary, selected] { begin(selected); };
        if (hooks.sendToSlicer)
            commands.sendSelectionToSlicer = [send = hooks.sendToSlicer, selected] { send(selected); };
    }
    if (hooks.slicerMenuTitle)
        commands.slicerMenuTitle = hooks.slicerMenuTitle();

    if (Object3D* available = availableSingleSelection(state)) {
        if (hooks.revealInFileManager)
            commands.revealSelectionInFileManager = [reveal = hooks.revealInFileManager, available] { reveal(available); };
        for (ModelFileFormat format : ModelConverter::exportFormats(available->fileFormat()))
            commands.convertibleFormats.append(format);
        if (hooks.convert)
            commands.convertSelection = [convert = hooks.convert, available](ModelFileFormat format) {
                convert(available, format);
            };
    }
    if (Object3D* missing = missingSingleSelection(state); missing && hooks.relocateMissingFile)
        commands.repairSelection = [relocate = hooks.relocateMissingFile, missing] { relocate(missing); };
    // Whether any file is known missing, judged like the sidebar's count but without making
    // the insights that count makes.
    const QList<Object3D*>& objects = state.objects();
    if (std::any_of(objects.cbegin(), objects.cend(),
                    [&state](const Object3D* object) { return isKnownMissing(state, *object); }))
        commands.relocateMissingFiles = hooks.chooseMissingFilesSearchFolder;

    if (!selected.isEmpty()) {
        commands.selectionIsFavorite = std::all_of(selected.cbegin(), selected.cend(),
                                                   [](const Object3D* object) { return object->isFavorite(); });
        const qint64 first = selected.first()->rating();
        const bool same = std::all_of(selected.cbegin(), selected.cend(),
                                      [first](const Object3D* object) { return object->rating() == first; });
        commands.selectionRating = same ? int(first) : 0;
    }
    if (hooks.setRating)
        commands.setSelectionRating = [rate = hooks.setRating, selected](int rating) { rate(rating, selected); };
    if (selected.size() == 1 && hooks.setInspectorPresented)
        commands.addPrintToSelection = [vm, show = hooks.setInspectorPresented] {
            show(true);
            if (vm)
                vm->setIsAddingPrint(true);
        };
    if (hooks.setFavorite)
        commands.toggleSelectionFavorite = [favorite = hooks.setFavorite, selected] {
            // Decided when it runs: all favourites (or none selected) clear, else all become.
            const bool flag = std::any_of(selected.cbegin(), selected.cend(),
                                          [](const Object3D* object) { return !object->isFavorite(); });
            favorite(flag, selected);
        };
    commands.requestRemoveSelection = [vm, selected] {
        if (vm && !selected.isEmpty())
            vm->setObjectsPendingRemoval(selected);
    };
    commands.openSelectionInWindow = [vm, hooks] {
        if (vm)
            openSelectedObjectWindow(*vm, hooks);
    };
    commands.canOpenSelectionInWindow = onlySelectedObject(state) != nullptr && bool(hooks.openInIndependentWindow);
    commands.removalMenuTitle = removalMenuTitle(selected);
    commands.isInspectorPresented = hooks.isInspectorPresented && hooks.isInspectorPresented();
    commands.isSidebarPresented = hooks.isSidebarPresented && hooks.isSidebarPresented();
    commands.visibleObjectCount = state.filteredObjects().size();
    commands.isImporting = state.importer().isImporting();
    return commands;
}

} // namespace CatalogWindowCommandsBuilder

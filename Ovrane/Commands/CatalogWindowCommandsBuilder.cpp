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
    return state.selection().selectedObjectIDs().size() == 1 ? state.selection().selectedObject() : nullptr;
}

} // namespace

bool isKnownMissing(const LibraryViewModel& state, const Object3D& object)
{
    if (const ObjectInsight* insight = state.insights().existingInsight(object.persistentModelID()))
        return insight->isMissing();
    return state.deviceFiles().isMissing(object);
}

bool anyKnownMissing(const LibraryViewModel& state)
{
    // Only the few objects flagged are looked at, never the whole catalogue: a flagged insight
    // of a loaded object, or the device's flag of a loaded object that has no insight.
    const CatalogSnapshot& snapshot = state.snapshot();
    const QList<PersistentIdentifier> flagged = state.insights().missingIdentifiers();
    if (std::any_of(flagged.cbegin(), flagged.cend(),
                    [&snapshot](const PersistentIdentifier& identifier) { return snapshot.objectsByID().contains(identifier); }))
        return true;
    for (const QString& identifier : state.deviceFiles().missingSearchIdentifiers()) {
        for (const Object3D* object : snapshot.objectsWithSearchIdentifier(identifier)) {
            if (!state.insights().existingInsight(object->persistentModelID()))
                return true;
        }
    }
    return false;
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

std::optional<QString> removalMenuTitle(const SelectionSummary& selection)
{
    if (selection.isEmpty())
        return std::nullopt;
    if (selection.count() == 1)
        return AppResources::text("Retirer « %1 » du catalogue…").arg(selection.objects.first()->name());
    return AppResources::text("Retirer ces %1 objets du catalogue…").arg(selection.count());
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
            guarded->status().setLastError(revealed.error());
    };
    hooks.commonLibraries = [guarded](const QList<Object3D*>& objects) {
        return guarded ? guarded->edits().commonLibraries(objects) : QList<Library*>{};
    };
    return hooks;
}

CatalogWindowCommands makeWindowCommands(LibraryViewModel& state, const CatalogCommandHooks& hooks)
{
    CatalogWindowCommands commands;
    QPointer<LibraryViewModel> vm(&state);
    // Built on every read of the surface: what it needs of the selection is the selection's
    // summary, made once per change; the name order the hooks get is made only when a command
    // runs.
    const std::shared_ptr<const SelectionSummary> selection = state.selection().summary();
    commands.selection = selection;
    const auto ordered = [vm, selection] {
        return vm ? vm->selection().inNameOrder(selection->objects) : QList<Object3D*>{};
    };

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
            vm->snapshot().setDisplayMode(CatalogDisplayMode::grid);
    };
    commands.showList = [vm] {
        if (vm)
            vm->snapshot().setDisplayMode(CatalogDisplayMode::list);
    };
    commands.cancelImport = [vm] {
        if (vm)
            vm->imports().importer().cancel();
    };

    commands.displayMode = state.snapshot().displayMode();
    commands.sortOrder = state.snapshot().sortOrder();
    commands.setSortOrder = [vm](CatalogSortOrder order) {
        if (vm)
            vm->snapshot().setSortOrder(order);
    };
    commands.formatFilter = state.snapshot().selectedFormatFilter();
    commands.availableFormats = state.snapshot().availableFormats();
    commands.setFormatFilter = [vm](std::optional<ModelFileFormat> format) {
        if (vm)
            vm->snapshot().setSelectedFormatFilter(format);
    };
    commands.libraries = state.snapshot().libraries();
    if (hooks.commonLibraries) {
        if (!selection->commonLibraries)
            selection->commonLibraries = hooks.commonLibraries(selection->objects);
        commands.librariesOfSelection = *selection->commonLibraries;
    }

    if (!selection->isEmpty()) {
        if (hooks.addObjects)
            commands.addSelection = [add = hooks.addObjects, ordered](Library* library) { add(ordered(), library); };
        if (hooks.removeObjects)
            commands.removeSelection = [remove = hooks.removeObjects, ordered](Library* library) {
                remove(ordered(), library);
            };
        if (hooks.beginNewLibrary)
            commands.addSelectionToNewLibrary = [begin = hooks.beginNewLibrary, ordered] { begin(ordered()); };
        if (hooks.sendToSlicer)
            commands.sendSelectionToSlicer = [send = hooks.sendToSlicer, ordered] { send(ordered()); };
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
    if (anyKnownMissing(state))
        commands.relocateMissingFiles = hooks.chooseMissingFilesSearchFolder;

    if (!selection->isEmpty()) {
        commands.selectionIsFavorite = selection->allFavorite;
        commands.selectionRating = selection->commonRating;
    }
    if (hooks.setRating)
        commands.setSelectionRating = [rate = hooks.setRating, ordered](int rating) { rate(rating, ordered()); };
    if (selection->count() == 1 && hooks.setInspectorPresented)
        commands.addPrintToSelection = [vm, show = hooks.setInspectorPresented] {
            show(true);
            if (vm)
                vm->status().setIsAddingPrint(true);
        };
    if (hooks.setFavorite)
        commands.toggleSelectionFavorite = [favorite = hooks.setFavorite, ordered] {
            const QList<Object3D*> selected = ordered();
            // Decided when it runs: all favourites (or none selected) clear, else all become.
            const bool flag = std::any_of(selected.cbegin(), selected.cend(),
                                          [](const Object3D* object) { return !object->isFavorite(); });
            favorite(flag, selected);
        };
    commands.requestRemoveSelection = [vm, ordered] {
        if (!vm)
            return;
        if (const QList<Object3D*> selected = ordered(); !selected.isEmpty())
            vm->status().setObjectsPendingRemoval(selected);
    };
    commands.openSelectionInWindow = [vm, hooks] {
        if (vm)
            openSelectedObjectWindow(*vm, hooks);
    };
    commands.canOpenSelectionInWindow = onlySelectedObject(state) != nullptr && bool(hooks.openInIndependentWindow);
    commands.removalMenuTitle = removalMenuTitle(*selection);
    commands.isInspectorPresented = hooks.isInspectorPresented && hooks.isInspectorPresented();
    commands.isSidebarPresented = hooks.isSidebarPresented && hooks.isSidebarPresented();
    commands.visibleObjectCount = state.snapshot().filteredObjects().size();
    commands.isImporting = state.imports().importer().isImporting();
    return commands;
}

} // namespace CatalogWindowCommandsBuilder

/*
 * Turns the live state and the window's offers into one CatalogWindowCommands value. Plain fields
 * are read while building; callables keep guarded pointers and do their work when a menu or button
 * runs them. Changes to the catalogue go through the view model, while what the window has to
 * answer goes out as signals of CatalogWindowRequests. Selection commands share one summary and
 * put its objects in name order only on use. The missing-file rules choose between the commands
 * for a present file and those for a missing one.
 */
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

// The focused object may be null even with one identifier selected, so callers must test the
// result.
Object3D* onlySelectedObject(const LibraryViewModel& state)
{
    return state.selection().selectedObjectIDs().size() == 1 ? state.selection().selectedObject() : nullptr;
}

} // namespace

// An existing insight has the last word: if it says present, the result is false even when the
// device store has the file flagged. The device flag counts only for an object without an insight.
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
    // A flagged identifier may belong to an object outside the snapshot, so it counts only if the
    // snapshot holds it.
    if (std::any_of(flagged.cbegin(), flagged.cend(),
                    [&snapshot](const PersistentIdentifier& identifier) { return snapshot.objectsByID().contains(identifier); }))
        return true;
    for (const QString& identifier : state.deviceFiles().missingSearchIdentifiers()) {
        // One search identifier can match several objects. One that has an insight is skipped,
        // because there the insight decides, as in isKnownMissing().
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

// Makes both tests itself at call time, because openSelectionInWindow is set even when they fail.
void openSelectedObjectWindow(LibraryViewModel& state, CatalogWindowRequests& requests)
{
    if (Object3D* object = onlySelectedObject(state); object && requests.offers(CatalogWindowRequests::independentWindow))
        emit requests.independentWindowRequested(object);
}

void revealInFileManager(LibraryViewModel& state, Object3D* object)
{
    if (!object)
        return;
    const auto revealed = ImportManager::revealInFileManager(*object, state.deviceFiles());
    if (!revealed)
        state.status().setLastError(revealed.error());
}

CatalogWindowCommands makeWindowCommands(LibraryViewModel& state, CatalogWindowRequests& requests)
{
    using Window = CatalogWindowRequests;
    CatalogWindowCommands commands;
    // These become null when the view model or the requests object is destroyed, so a callable
    // kept past that point does nothing.
    QPointer<LibraryViewModel> vm(&state);
    QPointer<CatalogWindowRequests> answering(&requests);
    // Built on every read of the surface: what it needs of the selection is the selection's
    // summary, made once per change; the name order handed on is made only when a command
    // runs.
    const std::shared_ptr<const SelectionSummary> selection = state.selection().summary();
    commands.selection = selection;
    // Capturing the shared summary fixes the objects to those selected at this build, even if the
    // selection changes before the command runs. The list is empty once the view model is gone.
    const auto ordered = [vm, selection] {
        return vm ? vm->selection().inNameOrder(selection->objects) : QList<Object3D*>{};
    };
    // A request of the window, when it answers it; the command asks it for as long as the
    // window lives.
    const auto request = [&requests, answering](Window::Request kind, auto ask) -> std::function<void()> {
        // The offer is tested now and the pointer later, when the command runs. A request offered
        // after this build therefore shows up only in the next one.
        if (!requests.offers(kind))
            return {};
        return [answering, ask] {
            if (answering)
                ask(*answering);
        };
    };

    // Members that act on the window or on the state alone.
    commands.presentFolderImporter = request(Window::folderImport, [](Window& w) { emit w.folderImportRequested(); });
    commands.presentFileImporter = request(Window::fileImport, [](Window& w) { emit w.fileImportRequested(); });
    commands.presentLibraryPackageImporter =
        request(Window::libraryPackageImport, [](Window& w) { emit w.libraryPackageImportRequested(); });
    commands.requestExportLibraries = request(Window::libraryExport, [](Window& w) { emit w.libraryExportRequested(); });
    commands.requestNewLibrary = request(Window::newLibrary, [](Window& w) { emit w.newLibraryRequested({}); });
    // The shown state is read when the command runs, not when it is built: with the inspector
    // shown, it asks for false.
    commands.toggleInspector = request(Window::inspector, [](Window& w) {
        emit w.inspectorPresentationRequested(!w.isInspectorPresented());
    });
    commands.toggleSidebar = request(Window::sidebar, [](Window& w) {
        emit w.sidebarPresentationRequested(!w.isSidebarPresented());
    });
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
    // The result is kept in the shared summary, so later builds with the same summary reuse it. It
    // has to be filled before the dereference below.
    if (!selection->commonLibraries)
        selection->commonLibraries = state.edits().commonLibraries(selection->objects);
    commands.librariesOfSelection = *selection->commonLibraries;

    if (!selection->isEmpty()) {
        commands.addSelection = [vm, ordered](Library* library) {
            if (vm)
                vm->edits().addObjects(ordered(), library);
        };
        commands.removeSelection = [vm, ordered](Library* library) {
            if (vm)
                vm->edits().removeObjects(ordered(), library);
        };
        // The same request as requestNewLibrary, which passes an empty list instead of the
        // selected objects.
        commands.addSelectionToNewLibrary =
            request(Window::newLibrary, [ordered](Window& w) { emit w.newLibraryRequested(ordered()); });
        commands.sendSelectionToSlicer = request(Window::slicer, [ordered](Window& w) { emit w.slicerRequested(ordered()); });
    }
    commands.slicerMenuTitle = requests.slicerMenuTitle();

    if (Object3D* available = availableSingleSelection(state)) {
        commands.revealSelectionInFileManager = [vm, available] {
            if (vm)
                revealInFileManager(*vm, available);
        };
        // The formats are listed even when conversion is not offered; convertSelection then stays
        // empty.
        for (ModelFileFormat format : ModelConverter::exportFormats(available->fileFormat()))
            commands.convertibleFormats.append(format);
        if (requests.offers(Window::conversion))
            commands.convertSelection = [answering, available](ModelFileFormat format) {
                if (answering)
                    emit answering->conversionRequested(available, format);
            };
    }
    // For one selected object exactly one of the two tests succeeds, so reveal and repair are
    // never both set.
    if (Object3D* missing = missingSingleSelection(state))
        commands.repairSelection = request(Window::repair, [missing](Window& w) { emit w.repairRequested(missing); });
    if (anyKnownMissing(state))
        commands.relocateMissingFiles =
            request(Window::missingFilesSearch, [](Window& w) { emit w.missingFilesSearchRequested(); });

    if (!selection->isEmpty()) {
        commands.selectionIsFavorite = selection->allFavorite;
        commands.selectionRating = selection->commonRating;
    }
    // Set even without a selection; ordered() then hands on an empty list.
    commands.setSelectionRating = [vm, ordered](int rating) {
        if (vm)
            vm->edits().setRating(rating, ordered());
    };
    // Asks for true rather than toggling, so an inspector already shown is not asked to close.
    if (selection->count() == 1)
        commands.addPrintToSelection = request(Window::inspector, [vm](Window& w) {
            emit w.inspectorPresentationRequested(true);
            if (vm)
                vm->status().setIsAddingPrint(true);
        });
    // With three objects of which two are favourites, flag is true and all three are set; run
    // again, no object is left unset, so flag is false and all three are cleared.
    commands.toggleSelectionFavorite = [vm, ordered] {
        if (!vm)
            return;
        const QList<Object3D*> selected = ordered();
        // Decided when it runs: all favourites (or none selected) clear, else all become.
        const bool flag = std::any_of(selected.cbegin(), selected.cend(),
                                      [](const Object3D* object) { return !object->isFavorite(); });
        vm->edits().setFavorite(flag, selected);
    };
    // Removes nothing by itself: it records the objects as pending in the status, and an empty
    // list is not recorded.
    commands.requestRemoveSelection = [vm, ordered] {
        if (!vm)
            return;
        if (const QList<Object3D*> selected = ordered(); !selected.isEmpty())
            vm->status().setObjectsPendingRemoval(selected);
    };
    // Unlike the commands built on ordered(), this one takes the selection as it stands when it
    // runs.
    commands.openSelectionInWindow = [vm, answering] {
        if (vm && answering)
            openSelectedObjectWindow(*vm, *answering);
    };
    // The same two conditions openSelectedObjectWindow() tests, as they stand at this build.
    commands.canOpenSelectionInWindow =
        onlySelectedObject(state) != nullptr && requests.offers(Window::independentWindow);
    commands.removalMenuTitle = removalMenuTitle(*selection);
    // The offer is tested too because the presented flags start as true, even for a window that
    // does not offer the column.
    commands.isInspectorPresented = requests.offers(Window::inspector) && requests.isInspectorPresented();
    commands.isSidebarPresented = requests.offers(Window::sidebar) && requests.isSidebarPresented();
    commands.visibleObjectCount = state.snapshot().filteredObjects().size();
    commands.isImporting = state.imports().importer().isImporting();
    return commands;
}

} // namespace CatalogWindowCommandsBuilder

#include "App/CatalogCommandsWiring.h"

#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogWindowHooks.h"
#include "Commands/CatalogMenuCommands.h"
#include "Commands/CatalogNotificationBridge.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CatalogWindowCommandsBuilder.h"
#include "Commands/CommandTargets.h"
#include "Commands/DraggedObjectIDs.h"
#include "Commands/ObjectContextMenu.h"
#include "Shared/CommandRouter.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"

#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace CatalogCommandsWiring {

namespace {

std::function<void(CatalogWindowContent&, CatalogCommandHooks&)>& windowHooksProvider()
{
    static std::function<void(CatalogWindowContent&, CatalogCommandHooks&)> provider;
    return provider;
}
QPointer<DuplicateMerger> s_merger;
QPointer<CatalogMenuCommands> s_menus;
CatalogueEdits s_edits;

// An edit of the application bound to one state.
template <class... Args>
std::function<void(Args...)> bound(const std::function<void(LibraryViewModel&, Args...)>& edit, LibraryViewModel& state)
{
    if (!edit)
        return {};
    QPointer<LibraryViewModel> guarded(&state);
    return [edit, guarded](Args... args) {
        if (guarded)
            edit(*guarded, args...);
    };
}
} // namespace

void setCatalogueEdits(CatalogueEdits edits)
{
    s_edits = std::move(edits);
}

void installApplication(AppController& controller, DuplicateMerger::Operations mergeOperations, CatalogueEdits edits)
{
    setCatalogueEdits(std::move(edits));
    s_menus = CatalogMenuCommands::install(controller.router());
    s_merger = new DuplicateMerger(std::move(mergeOperations),
                                   DuplicateMerger::protectiveCopy(controller.environment().sharedBackupCoordinator()),
                                   &controller);
}

DuplicateMerger* merger()
{
    return s_merger;
}

CatalogMenuCommands* menus()
{
    return s_menus;
}

CatalogCommandHooks completed(CatalogCommandHooks hooks, LibraryViewModel& state)
{
    const CatalogCommandHooks defaults = CatalogWindowCommandsBuilder::defaultHooks(state);
    if (!hooks.revealInFileManager)
        hooks.revealInFileManager = defaults.revealInFileManager;
    if (!hooks.commonLibraries)
        hooks.commonLibraries = defaults.commonLibraries;
    if (!hooks.openInIndependentWindow)
        // Every viewer is a window of its own here: one per object, brought back when open.
        hooks.openInIndependentWindow = [](Object3D* object) {
            if (AppController* controller = AppController::instance())
                controller->windows().openObjectViewer(object->persistentModelID().toText());
        };
    if (!hooks.addObjects)
        hooks.addObjects = bound(s_edits.addObjects, state);
    if (!hooks.removeObjects)
        hooks.removeObjects = bound(s_edits.removeObjects, state);
    if (!hooks.setRating)
        hooks.setRating = bound(s_edits.setRating, state);
    if (!hooks.setFavorite)
        hooks.setFavorite = bound(s_edits.setFavorite, state);
    return hooks;
}

WindowCommands attachToWindow(QMainWindow& window, LibraryViewModel& state, CatalogCommandHooks hooks)
{
    hooks = completed(std::move(hooks), state);

    WindowCommands made;
    made.hooks = hooks;
    QPointer<LibraryViewModel> guarded(&state);
    made.source = new CatalogCommandsSource(
        [guarded, hooks] {
            return guarded ? CatalogWindowCommandsBuilder::makeWindowCommands(*guarded, hooks) : CatalogWindowCommands{};
        },
        &window);
    made.source->watch(state);
    CommandRouter::publish(&window, CommandRouter::catalogWindowCommandsKey, made.source);

    CatalogNotificationBridge::Hooks bridgeHooks;
    bridgeHooks.clearPendingOpenObject = [] {
        if (AppController* controller = AppController::instance())
            controller->takePendingOpenObjectIdentifier();
    };
    bridgeHooks.merger = s_merger;
    made.bridge = new CatalogNotificationBridge(state, std::move(bridgeHooks), NotificationHub::shared(), &window);

    made.toolbar = new CatalogToolbar(*made.source, &window);
    window.addToolBar(Qt::TopToolBarArea, made.toolbar);
    return made;
}

void plugInto(CatalogWindowHooks& windowHooks)
{
    windowHooks.objectContextMenu = [](QMenu& menu, Object3D& object, LibraryViewModel& state) {
        ObjectContextMenu::populate(menu, state, completed({}, state), &object);
    };
    windowHooks.dragPayload = [](const QList<Object3D*>& objects) {
        return DraggedObjectIDs::of(objects).toMimeData().release();
    };
    windowHooks.acceptsObjectDrop = [](const QMimeData& data) {
        return DraggedObjectIDs::fromMimeData(&data).has_value();
    };
    windowHooks.dropObjectsOnLibrary = [](const QMimeData& data, Library& library, LibraryViewModel& state) {
        const std::optional<DraggedObjectIDs> payload = DraggedObjectIDs::fromMimeData(&data);
        return payload && DroppedObjects::addToLibrary(*payload, &library, state, completed({}, state).addObjects);
    };
    windowHooks.catalogueBuilt = [](CatalogWindowContent& content) { attachToCatalogWindow(content); };
}

WindowCommands attachToCatalogWindow(CatalogWindowContent& content)
{
    auto* window = qobject_cast<QMainWindow*>(content.window());
    if (!window || !content.viewModel())
        return {};
    QPointer<CatalogWindowContent> guarded(&content);
    // The commands read the inspector's and the sidebar's visibility: their changes are
    // announced to them.
    auto source = std::make_shared<QPointer<CatalogCommandsSource>>();
    CatalogCommandHooks hooks;
    const auto announcing = [guarded, source](void (CatalogWindowContent::*set)(bool)) {
        return [guarded, source, set](bool presented) {
            if (guarded)
                (guarded->*set)(presented);
            if (*source)
                (*source)->notifyChanged();
        };
    };
    hooks.isInspectorPresented = [guarded] { return guarded && guarded->isInspectorPresented(); };
    hooks.setInspectorPresented = announcing(&CatalogWindowContent::setInspectorPresented);
    hooks.isSidebarPresented = [guarded] { return guarded && guarded->isSidebarPresented(); };
    hooks.setSidebarPresented = announcing(&CatalogWindowContent::setSidebarPresented);
    if (windowHooksProvider())
        windowHooksProvider()(content, hooks);
    WindowCommands made = attachToWindow(*window, *content.viewModel(), std::move(hooks));
    *source = made.source;
    return made;
}

void setWindowHooksProvider(std::function<void(CatalogWindowContent&, CatalogCommandHooks&)> provider)
{
    windowHooksProvider() = std::move(provider);
}

} // namespace CatalogCommandsWiring

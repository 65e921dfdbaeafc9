#include "App/CatalogCommandsWiring.h"

#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogGridView.h"
#include "Commands/CatalogMenuCommands.h"
#include "Commands/CatalogNotificationBridge.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CatalogWindowCommandsBuilder.h"
#include "Commands/CommandTargets.h"
#include "Commands/ObjectContextMenu.h"
#include "Shared/CommandRouter.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>

namespace CatalogCommandsWiring {

namespace {

QPointer<DuplicateMerger> s_merger;
QPointer<CatalogMenuCommands> s_menus;

// An edit of the state's edits, for as long as the state lives.
template <class... Args>
std::function<void(Args...)> bound(void (CatalogEdits::*edit)(Args...), LibraryViewModel& state)
{
    QPointer<LibraryViewModel> guarded(&state);
    return [edit, guarded](Args... args) {
        if (guarded)
            (guarded->edits().*edit)(args...);
    };
}
} // namespace

void installApplication(AppController& controller, DuplicateMerger::Operations mergeOperations)
{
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
        // One viewer per object, brought back when open, in a window no other viewer joins.
        hooks.openInIndependentWindow = [](Object3D* object) {
            if (AppController* controller = AppController::instance())
                controller->windows().openObjectViewer(object->persistentModelID().toText(),
                                                       WindowManager::ViewerTabbing::disallowed);
        };
    if (!hooks.addObjects)
        hooks.addObjects = bound(&CatalogEdits::addObjects, state);
    if (!hooks.removeObjects)
        hooks.removeObjects = bound(&CatalogEdits::removeObjects, state);
    if (!hooks.setRating)
        hooks.setRating = bound(&CatalogEdits::setRating, state);
    if (!hooks.setFavorite)
        hooks.setFavorite = bound(&CatalogEdits::setFavorite, state);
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

    made.bridge = new CatalogNotificationBridge(state, s_merger, NotificationHub::shared(), &window);
    QObject::connect(made.bridge, &CatalogNotificationBridge::openObjectTaken, made.bridge, [] {
        if (AppController* controller = AppController::instance())
            controller->takePendingOpenObjectIdentifier();
    });

    made.toolbar = new CatalogToolbar(*made.source, &window);
    window.addToolBar(Qt::TopToolBarArea, made.toolbar);
    return made;
}

WindowCommands attachToCatalogWindow(CatalogWindowContent& content, CatalogCommandHooks hooks)
{
    auto* window = qobject_cast<QMainWindow*>(content.window());
    if (!window || !content.viewModel())
        return {};
    QPointer<CatalogWindowContent> guarded(&content);
    // The grid's context menu of an object: the commands on it and on the selection it belongs to.
    LibraryViewModel* state = content.viewModel();
    QObject::connect(content.grid(), &CatalogGridView::objectContextMenuRequested, state,
                     [state](QMenu* menu, Object3D* object) { ObjectContextMenu::populate(*menu, *state, completed({}, *state), object); });
    // The commands read the inspector's and the sidebar's visibility: their changes are
    // announced to them.
    auto source = std::make_shared<QPointer<CatalogCommandsSource>>();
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
    WindowCommands made = attachToWindow(*window, *content.viewModel(), std::move(hooks));
    *source = made.source;
    return made;
}

} // namespace CatalogCommandsWiring

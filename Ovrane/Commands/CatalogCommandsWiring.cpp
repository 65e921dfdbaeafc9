/*
 * Connects the catalogue commands at two levels. installApplication() creates the menus and the
 * duplicate merger that the whole application shares, and attachToWindow() gives one window its
 * command source, notification bridge and toolbar. The first must run before the second, because
 * the bridge receives the merger as it stands when the window is attached.
 */
#include "Commands/CatalogCommandsWiring.h"

#include "App/AppController.h"
#include "App/CommandRouter.h"
#include "App/LaunchEnvironment.h"
#include "App/NotificationHub.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "Commands/CatalogMenuCommands.h"
#include "Commands/CatalogNotificationBridge.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CatalogWindowCommandsBuilder.h"
#include "Commands/CommandTargets.h"
#include "Store/Object3D.h"

#include <QMainWindow>
#include <QPointer>

namespace CatalogCommandsWiring {

namespace {
// Guarded pointers: merger() and menus() return null before installation and again once the
// objects are destroyed.
QPointer<DuplicateMerger> s_merger;
QPointer<CatalogMenuCommands> s_menus;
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

// Works on its own copy of the hooks and fills only three of them when empty. The others stay
// empty, which leaves their commands unavailable.
WindowCommands attachToWindow(QMainWindow& window, LibraryViewModel& state, CatalogCommandHooks hooks)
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

    WindowCommands made;
    made.hooks = hooks;
    // The source may ask for its commands after the state is gone; it then gets an empty set
    // rather than a dangling reference.
    QPointer<LibraryViewModel> guarded(&state);
    made.source = new CatalogCommandsSource(
        [guarded, hooks] {
            return guarded ? CatalogWindowCommandsBuilder::makeWindowCommands(*guarded, hooks) : CatalogWindowCommands{};
        },
        &window);
    made.source->watch(state);
    CommandRouter::publish(&window, CommandRouter::catalogWindowCommandsKey, made.source);

    CatalogNotificationBridge::Hooks bridgeHooks;
    // Finds the controller when called, not now, and does nothing if there is none.
    bridgeHooks.clearPendingOpenObject = [] {
        if (AppController* controller = AppController::instance())
            controller->takePendingOpenObjectIdentifier();
    };
    bridgeHooks.merger = s_merger;
    made.bridge = new CatalogNotificationBridge(state, std::move(bridgeHooks), NotificationHub::shared(), &window);

    // Built after the source because it takes a reference to it.
    made.toolbar = new CatalogToolbar(*made.source, &window);
    window.addToolBar(Qt::TopToolBarArea, made.toolbar);
    return made;
}

} // namespace CatalogCommandsWiring

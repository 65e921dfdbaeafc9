/*
 * Ties the catalogue commands to the application at two levels: one set of menus for the run, made
 * over the controller's router, and for each window a command source and a toolbar built from it.
 * attachToCatalogWindow wires what a catalogue window has of its own, the grid's context menu, the
 * inspector and the sidebar, then ends in attachToWindow, which makes and publishes the source.
 * The source works out its commands when asked, from the state and the requests, so changes only
 * have to notify it.
 */
#include "App/CatalogCommandsWiring.h"

#include "App/AppController.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/CatalogGridView.h"
#include "Commands/CatalogMenuCommands.h"
#include "Commands/CatalogToolbar.h"
#include "Commands/CatalogWindowCommandsBuilder.h"
#include "Commands/CatalogWindowRequests.h"
#include "Commands/CommandTargets.h"
#include "Commands/ObjectContextMenu.h"
#include "Shared/CommandRouter.h"
#include "Store/Object3D.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>

namespace CatalogCommandsWiring {

namespace {

// A guarded pointer, so menus() answers null again if the menus are destroyed.
QPointer<CatalogMenuCommands> s_menus;

} // namespace

void installApplication(AppController& controller)
{
    s_menus = CatalogMenuCommands::install(controller.router());
}

CatalogMenuCommands* menus()
{
    return s_menus;
}

WindowCommands attachToWindow(QMainWindow& window, LibraryViewModel& state, CatalogWindowRequests& requests)
{
    requests.offer(CatalogWindowRequests::independentWindow);
    QObject::connect(&requests, &CatalogWindowRequests::independentWindowRequested, &requests, [](Object3D* object) {
        // The controller is looked up when the request arrives, so the connection holds no pointer
        // to it. Without a controller, or with a null object, the request does nothing.
        if (AppController* controller = AppController::instance(); controller && object)
            controller->windows().openObjectViewer(object->persistentModelID().toText(),
                                                   WindowManager::ViewerTabbing::disallowed);
    });

    WindowCommands made;
    QPointer<LibraryViewModel> guarded(&state);
    QPointer<CatalogWindowRequests> answering(&requests);
    made.source = new CatalogCommandsSource(
        [guarded, answering] {
            // The source belongs to the window and can be asked after the state or the requests
            // are gone: it then answers with empty commands.
            return guarded && answering ? CatalogWindowCommandsBuilder::makeWindowCommands(*guarded, *answering)
                                        : CatalogWindowCommands{};
        },
        &window);
    made.source->watch(state);
    QObject::connect(&requests, &CatalogWindowRequests::changed, made.source, &CatalogCommandsSource::notifyChanged);
    CommandRouter::publish(&window, CommandRouter::catalogWindowCommandsKey, made.source);

    made.toolbar = new CatalogToolbar(*made.source, &window);
    window.addToolBar(Qt::TopToolBarArea, made.toolbar);
    return made;
}

WindowCommands attachToCatalogWindow(CatalogWindowContent& content, CatalogWindowRequests& requests)
{
    // Both the window and the state must exist by now. Otherwise nothing is connected and the
    // result holds two null pointers.
    auto* window = qobject_cast<QMainWindow*>(content.window());
    if (!window || !content.viewModel())
        return {};
    // The grid's context menu of an object: the commands on it and on the selection it belongs to.
    LibraryViewModel* state = content.viewModel();
    QPointer<CatalogWindowRequests> answering(&requests);
    QObject::connect(content.grid(), &CatalogGridView::objectContextMenuRequested, state,
                     [state, answering](QMenu* menu, Object3D* object) {
                         if (answering)
                             ObjectContextMenu::populate(*menu, *state, *answering, object);
                     });
    // The commands toggle the inspector and the sidebar, and read back what the window shows.
    requests.offer(CatalogWindowRequests::inspector | CatalogWindowRequests::sidebar);
    // The starting values are copied by hand, as the changed signals below tell only of later
    // changes.
    requests.setInspectorPresented(content.isInspectorPresented());
    requests.setSidebarPresented(content.isSidebarPresented());
    QObject::connect(&requests, &CatalogWindowRequests::inspectorPresentationRequested, &content,
                     &CatalogWindowContent::setInspectorPresented);
    QObject::connect(&requests, &CatalogWindowRequests::sidebarPresentationRequested, &content,
                     &CatalogWindowContent::setSidebarPresented);
    QObject::connect(&content, &CatalogWindowContent::inspectorPresentedChanged, &requests,
                     &CatalogWindowRequests::setInspectorPresented);
    QObject::connect(&content, &CatalogWindowContent::sidebarPresentedChanged, &requests,
                     &CatalogWindowRequests::setSidebarPresented);
    // Comes last, so the source and the toolbar are made with the visibility already set.
    return attachToWindow(*window, *state, requests);
}

} // namespace CatalogCommandsWiring

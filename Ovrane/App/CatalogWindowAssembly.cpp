/*
 * Connects one catalogue window's content to the settings, the viewer windows, the import panels,
 * the sheets, the file actions and the command menus. connectContent takes the signals that can
 * come before there is a catalogue; the grid, the sidebar and the menu requests wait for
 * catalogueBuilt, as their handlers need the view model. The state can arrive first through the
 * prepared signal, catalogueBuilt or the welcome, and attachState hands it to the intake the first
 * time only. The preview and the inspector come from the panes.
 */
#include "App/CatalogWindowAssembly.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogCommandsWiring.h"
#include "App/CatalogWindowIntake.h"
#include "App/LaunchEnvironment.h"
#include "App/MetadataPanelWiring.h"
#include "App/ObjectPaneAssembly.h"
#include "App/WindowManager.h"
#include "Catalog/CatalogEdits.h"
#include "Catalog/CatalogSnapshot.h"
#include "Catalog/LibraryViewModel.h"
#include "Catalog/SidebarSelection.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/SidebarView.h"
#include "Commands/CatalogWindowRequests.h"
#include "FileActions/ObjectFileActions.h"
#include "Intake/FileIntake.h"
#include "Intake/SidebarLibraryActions.h"
#include "Intake/ViewModelLibraryOperations.h"
#include "Intents/IntentNames.h"
#include "Onboarding/OnboardingView.h"
#include "Resources/AppResources.h"
#include "Settings/SettingsPresenter.h"
#include "Sheets/ContentSheets.h"
#include "Store/Object3D.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>

namespace {

// The menus' import panels, sheets and file actions act on the window they were chosen in.
void answerRequests(CatalogWindowRequests& requests, CatalogWindowIntake& intake, LibraryViewModel& viewModel,
                    LaunchEnvironment& environment)
{
    using Request = CatalogWindowRequests;
    CatalogWindowIntake* windowIntake = &intake;
    QObject::connect(&requests, &Request::folderImportRequested, &requests,
                     [windowIntake] { windowIntake->intake().presentFolderImporter(); });
    QObject::connect(&requests, &Request::fileImportRequested, &requests,
                     [windowIntake] { windowIntake->intake().presentFileImporter(); });
    QObject::connect(&requests, &Request::libraryPackageImportRequested, &requests,
                     [windowIntake] { windowIntake->intake().presentLibraryPackageImporter(); });
    QObject::connect(&requests, &Request::libraryExportRequested, &requests, [windowIntake] {
        // The sheets are asked for at each request, not kept. When the intake has none, the
        // request is dropped.
        if (ContentSheets* sheets = windowIntake->sheets())
            sheets->presentExportLibraries();
    });
    QObject::connect(&requests, &Request::newLibraryRequested, &requests, [windowIntake](const QList<Object3D*>& objects) {
        if (ContentSheets* sheets = windowIntake->sheets())
            sheets->requestNewLibrary(objects);
    });
    LibraryViewModel* state = &viewModel;
    // From here the handlers use the state, so it is the connection's context: Qt drops the
    // connection when the state is destroyed, and the plain pointer is not used afterwards. The
    // environment is captured by reference and must outlive the state.
    QObject::connect(&requests, &Request::slicerRequested, state, [state, &environment](const QList<Object3D*>& objects) {
        ObjectFileActions::sendToSlicer(MetadataPanelWiring::fileActions(*state, environment), objects);
    });
    QObject::connect(&requests, &Request::conversionRequested, state,
                     [state, &environment](Object3D* object, ModelFileFormat format) {
                         // The request carries a pointer but the action takes a reference, so a
                         // null object has to stop here.
                         if (object)
                             ObjectFileActions::exportWithSavePanel(MetadataPanelWiring::fileActions(*state, environment), *object, format);
                     });
    QObject::connect(&requests, &Request::repairRequested, state, [state, &environment](Object3D* object) {
        if (object)
            ObjectFileActions::relocateMissingFile(MetadataPanelWiring::fileActions(*state, environment), *object);
    });
    QObject::connect(&requests, &Request::missingFilesSearchRequested, state, [state, &environment] {
        ObjectFileActions::chooseMissingFilesSearchFolder(MetadataPanelWiring::fileActions(*state, environment));
    });
    // Offered once the handlers are connected, so nothing is offered before it can be answered.
    // The nine flags match the nine signals connected above: a new request needs both its handler
    // and its flag.
    requests.offer(Request::folderImport | Request::fileImport | Request::libraryPackageImport | Request::libraryExport
                   | Request::newLibrary | Request::slicer | Request::conversion | Request::repair
                   | Request::missingFilesSearch);

    // The slicer item is named after the slicer chosen in the settings.
    MetadataPanelWiring::followSlicerTitle(environment.appDefaults(), &requests,
                                       [requests = &requests](const QString& title) { requests->setSlicerMenuTitle(title); });
}

} // namespace

// The intake and the panes are made at once, before there is a view model, as the welcome may be
// asked for without one. The window owns this object as its parent; the controller and the
// settings are held by reference and must outlive it.
CatalogWindowAssembly::CatalogWindowAssembly(QMainWindow* window, AppController& controller, ObjectInsightsStore& insights,
                                             AppServices& services, SettingsPresenter& settings)
    : QObject(window), m_controller(controller), m_settings(settings), m_intake(new CatalogWindowIntake(window, controller)),
      m_panes(new ObjectPaneAssembly(CatalogNotificationBridge::Window::catalogue, window, controller, insights, services,
                                     settings))
{
}

CatalogWindowAssembly::~CatalogWindowAssembly() = default;

// Must run before the content emits catalogueBuilt or prepared: Qt does not replay a signal to a
// connection made later.
void CatalogWindowAssembly::connectContent(CatalogWindowContent& content)
{
    // The store banner's "Réglages…" and the backup notice's link.
    SettingsPresenter* settings = &m_settings;
    connect(&content, &CatalogWindowContent::databaseSettingsRequested, this,
            [settings] { settings->showSettings(SettingsPane::database); });
    connect(&content, &CatalogWindowContent::backupSettingsRequested, this,
            [settings] { settings->showSettings(SettingsPane::backups); });
    connect(&content, &CatalogWindowContent::relaunchRequested, this, [this] { m_controller.relaunch(); });
    connect(&content, &CatalogWindowContent::catalogueBuilt, this, [this, &content] { catalogueBuilt(content); });
    connect(&m_controller, &AppController::placeRequested, this,
            [this, &content](QMainWindow* window, const QString& place, const QString& searchText) {
                // The signal names the window it is meant for, and this assembly answers only for
                // the one its content is in. With two catalogue windows open, a place asked for in
                // the second is ignored by the first.
                if (window == content.window())
                    showPlace(content, place, searchText);
            });
    // Files opened from outside that wait for a window are imported once it has its state.
    connect(&content, &CatalogWindowContent::prepared, this, [this, &content] {
        // The intake gets its state before the waiting files are drained into it. Without a view
        // model nothing is drained here.
        if (content.viewModel()) {
            attachState(*content.viewModel());
            m_intake->intake().drainPendingExternalURLs();
        }
    });
}

// Needs the view model, the grid and the sidebar to exist, as it uses them without a check.
void CatalogWindowAssembly::catalogueBuilt(CatalogWindowContent& content)
{
    LibraryViewModel& viewModel = *content.viewModel();
    attachState(viewModel);
    LaunchEnvironment& environment = m_controller.environment();

    CatalogGridView* grid = content.grid();
    AppController* controller = &m_controller;
    // The viewer is asked for by the object's identifier as text, not by its pointer. Only the
    // independent window mode forbids tabs; otherwise the viewer may join others.
    connect(grid, &CatalogGridView::openObjectRequested, this, [controller](Object3D* object, CatalogGridView::OpenMode mode) {
        controller->windows().openObjectViewer(object->persistentModelID().toText(),
                                               mode == CatalogGridView::OpenMode::independentWindow
                                                   ? WindowManager::ViewerTabbing::disallowed
                                                   : WindowManager::ViewerTabbing::allowed);
    });
    connect(grid, &CatalogGridView::importFolderRequested, this, [this] { m_intake->intake().presentFolderImporter(); });
    connect(grid, &CatalogGridView::importFilesRequested, this, [this] { m_intake->intake().presentFileImporter(); });
    // A cell coming on screen checks its file (its thumbnail comes through the grid's queue).
    LibraryViewModel* state = &viewModel;
    // The state is the context here, so the check is no longer called once the state is destroyed.
    connect(grid, &CatalogGridView::itemCameOnScreen, state, [state](Object3D* object) { state->background().refreshAvailability(object); });
    // An object opened from outside: the window's keys and commands act on it.
    if (CatalogNotificationBridge* bridge = m_panes->bridge())
        connect(bridge, &CatalogNotificationBridge::objectOpened, grid, [grid](Object3D* object) {
            // A null object leaves the grid's focus where it was.
            if (object)
                grid->focusObject(*object);
        });

    SidebarView* sidebar = content.sidebar();
    connect(sidebar, &SidebarView::libraryContextMenuRequested, this, [this, sidebar](QMenu* menu, Library* library) {
        // Asked for as the menu opens, with the window the sidebar is in at that moment. Without
        // actions the menu stays as the sidebar passed it.
        if (SidebarLibraryActions* actions = m_intake->sidebarActions(sidebar->window()))
            actions->fillContextMenu(*menu, library);
    });
    connect(sidebar, &SidebarView::missingFilesSearchFolderRequested, state, [state, &environment] {
        ObjectFileActions::chooseMissingFilesSearchFolder(MetadataPanelWiring::fileActions(*state, environment));
    });

    // The order matters: the handlers are connected and offered first, then attachToCatalogWindow
    // adds its own and builds the source and the toolbar over the complete set.
    auto* requests = new CatalogWindowRequests({}, content.window());
    answerRequests(*requests, *m_intake, viewModel, environment);
    CatalogCommandsWiring::attachToCatalogWindow(content, *requests);
}

// Goes by what each place needs: the folder importer works without a state and is handled first,
// while the missing files and the search need the snapshot. An unknown place changes nothing.
void CatalogWindowAssembly::showPlace(CatalogWindowContent& content, const QString& place, const QString& searchText)
{
    namespace Place = IntentNames::Place;
    if (place == QLatin1String(Place::importFolder)) {
        m_intake->intake().presentFolderImporter();
        return;
    }
    LibraryViewModel* state = content.viewModel();
    if (!state) {
        // The window is still loading its catalogue: the place is shown once it is built.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&content, &CatalogWindowContent::catalogueBuilt, this, [this, &content, place, searchText, once] {
            // Runs once: the connection is cut before the place is shown, so a later
            // catalogueBuilt does not bring it back. The handle is shared because connect returns
            // it only after the lambda has taken its copy. The second call finds the view model
            // and goes past this branch. Two places asked for during loading are shown in the
            // order they came, so the last one stays.
            disconnect(*once);
            showPlace(content, place, searchText);
        });
        return;
    }
    CatalogSnapshot& snapshot = state->snapshot();
    if (place == QLatin1String(Place::missingFiles)) {
        // A search left from before would hide them ("Aucun résultat").
        if (!snapshot.searchText().isEmpty())
            snapshot.updateSearch(QString());
        // A format filter would hide the missing files of the other formats in the same way.
        snapshot.setSelectedFormatFilter(std::nullopt);
        snapshot.setSelectedSidebarItem(SidebarSelection::missingFiles());
        return;
    }
    if (place != QLatin1String(Place::search))
        return;
    // Words searched for from outside search the whole catalogue, as the desktop did: a
    // section or a format filter left in the window would answer "Aucun résultat".
    if (!searchText.isEmpty())
        snapshot.searchWholeCatalogue(searchText);
    // With an empty text the current search, section and filter are kept, and only the field gets
    // the focus. Its text is selected, so typing replaces it.
    if (CatalogGridView* grid = content.grid()) {
        QLineEdit* field = grid->searchField();
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

// May be called again at no cost: once the intake has a state, later calls do nothing, even with
// another view model.
void CatalogWindowAssembly::attachState(LibraryViewModel& viewModel)
{
    // The state's operations are made once, with the state (which owns them).
    if (!m_intake->hasState())
        m_intake->attachState(viewModel, *new ViewModelLibraryOperations(viewModel));
}

// The preview, the inspector and the start of the state go to the same panes object, which also
// holds the bridge catalogueBuilt listens to.
QWidget* CatalogWindowAssembly::makePreview(LibraryViewModel& viewModel, QWidget* parent)
{
    return m_panes->makePreview(viewModel, parent);
}

QWidget* CatalogWindowAssembly::makeInspector(LibraryViewModel& viewModel, QWidget* parent)
{
    return m_panes->makeInspector(viewModel, parent);
}

// Tells the panes only: the intake gets the state through attachState.
void CatalogWindowAssembly::stateStarted(LibraryViewModel& viewModel)
{
    m_panes->stateStarted(viewModel);
}

QWidget* CatalogWindowAssembly::makeWelcome(LibraryViewModel* viewModel, std::function<void()> continueAction, QWidget* parent)
{
    // Without a state yet, the welcome has no first-library page.
    if (viewModel)
        attachState(*viewModel);
    // The state is attached before this call, as the intake builds the pages from what it holds by
    // then.
    return m_intake->makeWelcome(std::move(continueAction), parent);
}

#include "App/CatalogWindowAssembly.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogCommandsWiring.h"
#include "App/CatalogWindowIntake.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Catalog/CatalogEdits.h"
#include "Catalog/CatalogSnapshot.h"
#include "Catalog/SidebarSelection.h"
#include "Catalog/CatalogWorkHooks.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "CatalogWindow/SidebarView.h"
#include "Commands/CatalogWindowRequests.h"
#include "Concurrency/BackgroundTask.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "FileActions/FilePanels.h"
#include "FileActions/ObjectFileActions.h"
#include "FileActions/SlicerAppManager.h"
#include "Insights/ObjectInsightsStore.h"
#include "Intents/IntentNames.h"
#include "Intake/FileIntake.h"
#include "Intake/SidebarLibraryActions.h"
#include "Intake/ViewModelLibraryOperations.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Onboarding/AccessibilityAnnouncer.h"
#include "Onboarding/OnboardingView.h"
#include "Preview/PreviewPane.h"
#include "Printing/IdentificationSections.h"
#include "Resources/AppResources.h"
#include "Services/DescriptionGenerator.h"
#include "Services/ObjectAnalysisService.h"
#include "Services/ObjectClassifier.h"
#include "Settings/SettingsPresenter.h"
#include "Sheets/ContentSheets.h"
#include "Store/Object3D.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>

namespace {

// How many 3MF packages a window reads ahead.
constexpr int threeMFPrefetchLimit = 10;

// What the state's background work calls on the services of the application.
CatalogWorkHooks workHooks(ObjectAnalysisService& analysis, const DeviceFileStore& deviceFiles)
{
    CatalogWorkHooks hooks;
    QPointer<ObjectAnalysisService> service(&analysis);
    // Cancelling the read-ahead (the window asks for another) stops it between two packages.
    hooks.prefetchThreeMFDetails = [service](const QList<Object3D*>& objects) {
        if (!service)
            return BackgroundTask::done();
        return BackgroundTask::runSteps<void>(service, [&](const CancellationToken& cancellation, auto finish) {
            service->prefetchThreeMFDetails(objects, cancellation, std::move(finish));
        });
    };
    hooks.classifyObject = [&deviceFiles](Object3D& object) { return ObjectClassifier::classifyObject(object, deviceFiles); };
    hooks.generateObjectDescription = [](Object3D& object) { return DescriptionGenerator::generateObjectDescription(object); };
    return hooks;
}

// The actions on an object's file, acting on the window's catalogue state.
ObjectFileActions::Context fileActions(LibraryViewModel& viewModel, LaunchEnvironment& environment)
{
    QPointer<LibraryViewModel> state(&viewModel);
    return ObjectFileActions::Context{
        viewModel,
        {environment.appDefaults(), environment.sharedDeviceFileAccess(), FileDialogPanels::shared()},
        [state](Object3D& object, const QString& path) {
            if (state)
                state->imports().relocate(&object, path);
        },
        [state](Object3D& object, ModelFileFormat format, const QString& destination) {
            return state ? state->imports().convertObject(&object, format, destination) : BackgroundTask::done();
        },
        [state](const QString& folder) { return state ? state->imports().relocateMissingFiles(folder) : BackgroundTask::done(); },
        [](const QString& text) { AccessibilityAnnouncer::announce(text); }};
}

// The inspector's controls and operations: the catalogue state's edits, the identification
// sections, the tag editor, the star control and the file actions.
ObjectPanelHooks inspectorHooks(LaunchEnvironment& environment, LibraryViewModel& viewModel, SettingsPresenter& settings)
{
    ObjectPanelHooks hooks;
    // "Décrire une imprimante ou une bobine…"
    hooks.openSettings = [&settings] { settings.showSettings(SettingsPane::printing); };
    hooks.sendToSlicer = [&viewModel, &environment](const QList<Object3D*>& objects) {
        ObjectFileActions::sendToSlicer(fileActions(viewModel, environment), objects);
    };
    hooks.slicerMenuTitle = [&environment] { return ObjectFileActions::slicerMenuTitle(environment.appDefaults()); };
    hooks.relocateMissingFile = [&viewModel, &environment](Object3D& object) {
        ObjectFileActions::relocateMissingFile(fileActions(viewModel, environment), object);
    };
    hooks.exportWithSavePanel = [&viewModel, &environment](Object3D& object, ModelFileFormat format) {
        ObjectFileActions::exportWithSavePanel(fileActions(viewModel, environment), object, format);
    };
    hooks.removeCloudCopy = [&viewModel](Object3D& object) { viewModel.edits().restoreToOriginalLocation(&object); };
    hooks.identificationSections = [](Object3D& object, LibraryViewModel& viewModel, QWidget* parent) -> QWidget* {
        QPointer<LibraryViewModel> state(&viewModel);
        IdentificationSections::Actions actions;
        actions.classify = [state](Object3D& o) { if (state) state->background().classify(&o); };
        actions.generateSummary = [state](Object3D& o) { if (state) state->background().generateSummary(&o); };
        actions.restorePreviousSummary = [state](Object3D& o) { if (state) state->background().restorePreviousSummary(&o); };
        actions.noteObjectEdited = [state](Object3D& o) { if (state) state->background().noteObjectEdited(&o); };
        actions.announce = [](const QString& text) { AccessibilityAnnouncer::announce(text); };
        auto* sections = new IdentificationSections(viewModel, std::move(actions), parent);
        sections->setObject(&object);
        return sections;
    };
    return hooks;
}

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
        if (ContentSheets* sheets = windowIntake->sheets())
            sheets->presentExportLibraries();
    });
    QObject::connect(&requests, &Request::newLibraryRequested, &requests, [windowIntake](const QList<Object3D*>& objects) {
        if (ContentSheets* sheets = windowIntake->sheets())
            sheets->requestNewLibrary(objects);
    });
    LibraryViewModel* state = &viewModel;
    QObject::connect(&requests, &Request::slicerRequested, state, [state, &environment](const QList<Object3D*>& objects) {
        ObjectFileActions::sendToSlicer(fileActions(*state, environment), objects);
    });
    QObject::connect(&requests, &Request::conversionRequested, state,
                     [state, &environment](Object3D* object, ModelFileFormat format) {
                         if (object)
                             ObjectFileActions::exportWithSavePanel(fileActions(*state, environment), *object, format);
                     });
    QObject::connect(&requests, &Request::repairRequested, state, [state, &environment](Object3D* object) {
        if (object)
            ObjectFileActions::relocateMissingFile(fileActions(*state, environment), *object);
    });
    QObject::connect(&requests, &Request::missingFilesSearchRequested, state, [state, &environment] {
        ObjectFileActions::chooseMissingFilesSearchFolder(fileActions(*state, environment));
    });
    requests.offer(Request::folderImport | Request::fileImport | Request::libraryPackageImport | Request::libraryExport
                   | Request::newLibrary | Request::slicer | Request::conversion | Request::repair
                   | Request::missingFilesSearch);

    // The slicer item is named after the slicer chosen in the settings.
    UserDefaults& defaults = environment.appDefaults();
    requests.setSlicerMenuTitle(ObjectFileActions::slicerMenuTitle(defaults));
    QObject::connect(&defaults, &UserDefaults::valueChanged, &requests, [&requests, &defaults](const QString& key) {
        if (key == QLatin1String(SlicerAppManager::displayNameKey))
            requests.setSlicerMenuTitle(ObjectFileActions::slicerMenuTitle(defaults));
    });
}

} // namespace

CatalogWindowAssembly::CatalogWindowAssembly(QMainWindow* window, AppController& controller, ObjectInsightsStore& insights,
                                             AppServices& services, SettingsPresenter& settings)
    : QObject(window), m_controller(controller), m_insights(insights), m_services(services), m_settings(settings),
      m_intake(new CatalogWindowIntake(window, controller))
{
}

CatalogWindowAssembly::~CatalogWindowAssembly() = default;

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
                if (window == content.window())
                    showPlace(content, place, searchText);
            });
    // Files opened from outside that wait for a window are imported once it has its state.
    connect(&content, &CatalogWindowContent::prepared, this, [this, &content] {
        if (content.viewModel()) {
            attachState(*content.viewModel());
            m_intake->intake().drainPendingExternalURLs();
        }
    });
}

void CatalogWindowAssembly::catalogueBuilt(CatalogWindowContent& content)
{
    LibraryViewModel& viewModel = *content.viewModel();
    attachState(viewModel);
    LaunchEnvironment& environment = m_controller.environment();

    // The state's background work reaches the analysis, the classifier and the description
    // generator.
    viewModel.setWorkHooks(workHooks(analysisFor(viewModel), environment.sharedDeviceFileAccess()));
    // The first 3MF packages' details are read ahead, so their inspector opens at once.
    viewModel.background().scheduleThreeMFPrefetch(threeMFPrefetchLimit);

    CatalogGridView* grid = content.grid();
    AppController* controller = &m_controller;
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
    connect(grid, &CatalogGridView::itemCameOnScreen, state, [state](Object3D* object) { state->background().refreshAvailability(object); });

    SidebarView* sidebar = content.sidebar();
    connect(sidebar, &SidebarView::libraryContextMenuRequested, this, [this, sidebar](QMenu* menu, Library* library) {
        if (SidebarLibraryActions* actions = m_intake->sidebarActions(sidebar->window()))
            actions->fillContextMenu(*menu, library);
    });
    connect(sidebar, &SidebarView::missingFilesSearchFolderRequested, state, [state, &environment] {
        ObjectFileActions::chooseMissingFilesSearchFolder(fileActions(*state, environment));
    });

    auto* requests = new CatalogWindowRequests({}, content.window());
    answerRequests(*requests, *m_intake, viewModel, environment);
    CatalogCommandsWiring::attachToCatalogWindow(content, *requests);
}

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
        snapshot.setSelectedFormatFilter(std::nullopt);
        snapshot.setSelectedSidebarItem(SidebarSelection::missingFiles());
        return;
    }
    if (place != QLatin1String(Place::search))
        return;
    if (!searchText.isEmpty())
        snapshot.updateSearch(searchText);
    if (CatalogGridView* grid = content.grid()) {
        QLineEdit* field = grid->searchField();
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

void CatalogWindowAssembly::attachState(LibraryViewModel& viewModel)
{
    // The state's operations are made once, with the state (which owns them).
    if (!m_intake->hasState())
        m_intake->attachState(viewModel, *new ViewModelLibraryOperations(viewModel));
}

ObjectAnalysisService& CatalogWindowAssembly::analysisFor(LibraryViewModel& viewModel)
{
    if (!m_analysis)
        m_analysis = new ObjectAnalysisService(m_insights, m_services.analyzers, m_controller.environment().sharedDeviceFileAccess(),
                                               ObjectAnalysisService::defaultAnalysisDelay, AnalysisClock::system(), &viewModel);
    return *m_analysis;
}

QWidget* CatalogWindowAssembly::makePreview(LibraryViewModel& viewModel, QWidget* parent)
{
    return new PreviewPane(viewModel, analysisFor(viewModel), &m_controller.reviewPrompt(), parent);
}

QWidget* CatalogWindowAssembly::makeInspector(LibraryViewModel& viewModel, QWidget* parent)
{
    auto* inspector = new MetadataPanelView(viewModel, analysisFor(viewModel),
                                            inspectorHooks(m_controller.environment(), viewModel, m_settings), parent);
    QObject::connect(inspector, &MetadataPanelView::cloudCopyRequested, &viewModel.edits(), &CatalogEdits::copyToCloudFolder);
    return inspector;
}

QWidget* CatalogWindowAssembly::makeWelcome(LibraryViewModel* viewModel, std::function<void()> continueAction, QWidget* parent)
{
    // Without a state yet, the welcome has no first-library page.
    if (viewModel)
        attachState(*viewModel);
    return m_intake->makeWelcome(std::move(continueAction), parent);
}

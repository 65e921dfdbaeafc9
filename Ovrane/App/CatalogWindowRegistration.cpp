#include "App/CatalogWindowRegistration.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/CatalogCommandsWiring.h"
#include "App/CatalogWindowIntake.h"
#include "App/ExampleSeeding.h"
#include "App/LaunchEnvironment.h"
#include "App/WindowManager.h"
#include "Catalog/CatalogEdits.h"
#include "Catalog/CatalogWorkHooks.h"
#include "Catalog/CloudStorageHooks.h"
#include "Catalog/DuplicateMergePlan.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "Commands/CatalogCommandHooks.h"
#include "Concurrency/BackgroundTask.h"
#include "Controls/StarRatingView.h"
#include "Controls/TagsFieldView.h"
#include "FileAccess/DeviceFileAccess.h"
#include "FileActions/FilePanels.h"
#include "FileActions/ObjectFileActions.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Insights/ObjectInsightsStore.h"
#include "Intake/FileIntake.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Onboarding/AccessibilityAnnouncer.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Preview/PreviewPane.h"
#include "Printing/IdentificationSections.h"
#include "Resources/AppResources.h"
#include "Services/DescriptionGenerator.h"
#include "Services/ObjectAnalysisService.h"
#include "Services/ObjectClassifier.h"
#include "Shared/CatalogUndo.h"
#include "Settings/SettingsPresenter.h"
#include "Sheets/ContentSheets.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QMainWindow>
#include <QPointer>
#include <QPromise>

namespace CatalogWindowRegistration {

namespace {

// How many 3MF packages a window reads ahead.
constexpr int threeMFPrefetchLimit = 10;

// What the state's background work calls on the services of the application.
CatalogWorkHooks workHooks(ObjectAnalysisService& analysis, const DeviceFileStore& deviceFiles, CloudStorageService& cloud)
{
    CatalogWorkHooks hooks;
    CloudStorageHooks::fill(hooks, cloud);
    QPointer<ObjectAnalysisService> service(&analysis);
    hooks.prefetchThreeMFDetails = [service](const QList<Object3D*>& objects) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> future = promise->future();
        if (!service) {
            promise->finish();
            return future;
        }
        service->prefetchThreeMFDetails(objects, {}, [promise] { promise->finish(); });
        return future;
    };
    hooks.classifyObject = [&deviceFiles](Object3D& object) { return ObjectClassifier::classifyObject(object, deviceFiles); };
    hooks.generateObjectDescription = [](Object3D& object) { return DescriptionGenerator::generateObjectDescription(object); };
    hooks.planDuplicates = DuplicateMergePlan::make;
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
ObjectPanelHooks inspectorHooks(AppController& controller, LibraryViewModel& viewModel, SettingsPresenter& settings)
{
    ObjectPanelHooks hooks;
    LaunchEnvironment& environment = controller.environment();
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
    hooks.tagsField = [](const QStringList& tags, const QStringList& suggestions, std::function<void(const QStringList&)> commit,
                         QWidget* parent) -> QWidget* {
        auto* field = new TagsFieldView(parent);
        field->setTags(tags);
        field->setSuggestions(suggestions);
        QObject::connect(field, &TagsFieldView::tagsEdited, field, [commit](const QStringList& edited) { commit(edited); });
        return field;
    };
    hooks.starRating = [](int rating, std::function<void(int)> commit, QWidget* parent) -> QWidget* {
        auto* stars = new StarRatingView(5, AppResources::text("Note"), parent);
        stars->setRating(rating);
        QObject::connect(stars, &StarRatingView::ratingEdited, stars, [commit](int edited) { commit(edited); });
        return stars;
    };
    return hooks;
}

} // namespace

void install(AppController& controller, ObjectInsightsStore& sharedInsights, AppServices& services,
             SettingsPresenter& settings)
{
    LaunchEnvironment& environment = controller.environment();
    ObjectInsightsStore* insights = &sharedInsights;

    // The menus' import panels, sheets and file actions act on the window they were chosen in.
    CatalogCommandsWiring::setWindowHooksProvider([&environment](CatalogWindowContent& content, CatalogCommandHooks& hooks) {
        QPointer<CatalogWindowContent> guarded(&content);
        const auto intake = [guarded] { return guarded ? CatalogWindowIntake::of(guarded->window()) : nullptr; };
        hooks.presentFolderImporter = [intake] { if (auto* i = intake()) i->intake().presentFolderImporter(); };
        hooks.presentFileImporter = [intake] { if (auto* i = intake()) i->intake().presentFileImporter(); };
        hooks.presentLibraryPackageImporter = [intake] { if (auto* i = intake()) i->intake().presentLibraryPackageImporter(); };
        hooks.requestExportLibraries = [intake] {
            if (auto* i = intake(); i && i->sheets())
                i->sheets()->presentExportLibraries();
        };
        hooks.beginNewLibrary = [intake](const QList<Object3D*>& objects) {
            if (auto* i = intake(); i && i->sheets())
                i->sheets()->requestNewLibrary(objects);
        };
        LibraryViewModel* viewModel = content.viewModel();
        if (!viewModel)
            return;
        QPointer<LibraryViewModel> state(viewModel);
        hooks.sendToSlicer = [state, &environment](const QList<Object3D*>& objects) {
            if (state)
                ObjectFileActions::sendToSlicer(fileActions(*state, environment), objects);
        };
        hooks.slicerMenuTitle = [&environment] { return ObjectFileActions::slicerMenuTitle(environment.appDefaults()); };
        hooks.convert = [state, &environment](Object3D* object, ModelFileFormat format) {
            if (state && object)
                ObjectFileActions::exportWithSavePanel(fileActions(*state, environment), *object, format);
        };
        hooks.relocateMissingFile = [state, &environment](Object3D* object) {
            if (state && object)
                ObjectFileActions::relocateMissingFile(fileActions(*state, environment), *object);
        };
        hooks.chooseMissingFilesSearchFolder = [state, &environment] {
            if (state)
                ObjectFileActions::chooseMissingFilesSearchFolder(fileActions(*state, environment));
        };
    });
    controller.windows().setMainContentFactory([&controller, &environment, insights, &services, &settings](QMainWindow* window) -> QWidget* {
        ModelContext& context = environment.sharedModelContainer().mainContext();
        CatalogWindowEnvironment made;
        made.modelContext = &context;
        made.insights = insights;
        made.services = {&services.searchIndex, &services.thumbnails, &environment.sharedDeviceFileAccess(), &environment.sharedCatalogUndo(),
                         &environment.appDefaults()};
        made.defaults = &environment.appDefaults();
        made.undo = &environment.sharedCatalogUndo();
        made.backups = environment.sharedBackupCoordinator();
        made.isUITesting = environment.isUITesting();
        if (OvraneDataController* store = environment.dataController()) {
            made.isStoreDegraded = store->isDegraded();
            made.isStoreInMemory = store->isInMemory();
            made.storeProblem = store->storeProblem();
        }
        const CatalogAccess access{&context, &environment.sharedDeviceFileAccess(), &environment.appDefaults()};
        const QString examples = ExampleLibrarySeeder::exampleModelsFolder(environment.uiTestingScratchDirectory());
        made.seedExampleLibrary = ExampleSeeding::forStates(access, examples);
        made.takePendingOpenObjectIdentifier = [&controller] { return controller.takePendingOpenObjectIdentifier(); };
        made.isQuitting = [&controller] { return controller.isQuitting(); };
        made.hooks.openObject = [&controller](Object3D& object, CatalogWindowHooks::OpenMode mode) {
            controller.windows().openObjectViewer(object.persistentModelID().toText(),
                                                  mode == CatalogWindowHooks::OpenMode::independentWindow
                                                      ? WindowManager::ViewerTabbing::disallowed
                                                      : WindowManager::ViewerTabbing::allowed);
        };
        // The store banner's "Réglages…" and the backup notice's link.
        made.hooks.openSettings = [&settings] { settings.showSettings(SettingsPane::database); };
        made.hooks.openBackupSettings = [&settings] { settings.showSettings(SettingsPane::backups); };
        made.hooks.openDatabaseSettings = [&settings] { settings.showSettings(SettingsPane::database); };
        // The preview and the inspector of a window share its analysis service, made with the
        // first of them and owned by the window's state.
        const auto analysisOf = [insights, &environment, &services](LibraryViewModel& viewModel) {
            if (auto* made = viewModel.findChild<ObjectAnalysisService*>(QString(), Qt::FindDirectChildrenOnly))
                return made;
            return new ObjectAnalysisService(*insights, services.analyzers, environment.sharedDeviceFileAccess(),
                                             ObjectAnalysisService::defaultAnalysisDelay, AnalysisClock::system(), &viewModel);
        };
        // A cell coming on screen checks its file (its thumbnail comes through the grid's queue).
        made.hooks.startItemWork = [](Object3D& object, LibraryViewModel& viewModel) {
            viewModel.background().refreshAvailability(&object);
        };
        made.hooks.chooseMissingFilesSearchFolder = [&environment](LibraryViewModel& viewModel) {
            ObjectFileActions::chooseMissingFilesSearchFolder(fileActions(viewModel, environment));
        };
        made.hooks.makePreview = [analysisOf, &controller](LibraryViewModel& viewModel, QWidget* parent) -> QWidget* {
            return new PreviewPane(viewModel, *analysisOf(viewModel), &controller.reviewPrompt(), parent);
        };
        made.hooks.makeInspector = [analysisOf, &controller, &settings](LibraryViewModel& viewModel, QWidget* parent) -> QWidget* {
            auto* inspector = new MetadataPanelView(viewModel, *analysisOf(viewModel), inspectorHooks(controller, viewModel, settings), parent);
            QObject::connect(inspector, &MetadataPanelView::cloudCopyRequested, &viewModel.edits(), &CatalogEdits::copyToCloudFolder);
            return inspector;
        };
        made.hooks.relaunch = [&controller] { controller.relaunch(); };
        CatalogWindowIntake::installHooks(made.hooks, window, controller);
        CatalogCommandsWiring::plugInto(made.hooks);
        // The state's background work reaches the analysis, the classifier, the description
        // generator and the deduplicator once the state is built.
        made.hooks.catalogueBuilt = [built = made.hooks.catalogueBuilt, analysisOf, &environment](CatalogWindowContent& content) {
            if (LibraryViewModel* viewModel = content.viewModel()) {
                viewModel->setWorkHooks(
                    workHooks(*analysisOf(*viewModel), environment.sharedDeviceFileAccess(), environment.sharedCloudStorage()));
                // The first 3MF packages' details are read ahead, so their inspector opens at once.
                viewModel->background().scheduleThreeMFPrefetch(threeMFPrefetchLimit);
            }
            if (built)
                built(content);
        };
        return new CatalogWindowContent(std::move(made), window);
    });
}

void restoreOtherWindows(AppController& controller)
{
    for (int left = CatalogSceneStorage::unclaimedCount(controller.environment().appDefaults()); left > 0; --left)
        controller.windows().openMainWindow();
}

} // namespace CatalogWindowRegistration

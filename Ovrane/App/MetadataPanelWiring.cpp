/*
 * Connects an inspector's request signals to the file actions, and packs a window's catalogue
 * state into the callbacks those actions and the background work call. A request goes from the
 * inspector to a handler, which builds a fresh context with `fileActions` and hands it to
 * ObjectFileActions; the context's callbacks then lead back to the state's imports. The callbacks
 * hold the state and the analysis service through QPointer, whereas the environment, preferences,
 * device files and settings are held by reference and must outlive their use.
 */
#include "App/MetadataPanelWiring.h"

#include "App/LaunchEnvironment.h"
#include "Catalog/LibraryViewModel.h"
#include "Concurrency/BackgroundTask.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "FileActions/FilePanels.h"
#include "FileActions/SlicerAppManager.h"
#include "ObjectPanel/MetadataPanelRequests.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Services/DescriptionGenerator.h"
#include "Services/ObjectAnalysisService.h"
#include "Services/ObjectClassifier.h"
#include "Settings/SettingsPresenter.h"
#include "Store/Object3D.h"
#include "Widgets/AccessibilityAnnouncer.h"

#include <QPointer>

namespace MetadataPanelWiring {

ObjectFileActions::Context fileActions(LibraryViewModel& viewModel, LaunchEnvironment& environment)
{
    // The callbacks may be called after the window's state is destroyed. The guarded pointer is
    // then null: relocating one file does nothing, and the calls that return a task give back
    // `BackgroundTask::done()`.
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

// `deviceFiles` is captured by reference, so it must live as long as the hooks returned;
// `analysis` may go first, as its pointer is guarded.
CatalogWorkHooks workHooks(ObjectAnalysisService& analysis, const DeviceFileStore& deviceFiles)
{
    CatalogWorkHooks hooks;
    QPointer<ObjectAnalysisService> service(&analysis);
    // Cancelling the read-ahead (the window asks for another) stops it between two packages.
    hooks.prefetchThreeMFDetails = [service](const QList<Object3D*>& objects) {
        if (!service)
            return BackgroundTask::done();
        // The service receives the cancellation token to watch and takes over `finish`, through
        // which it reports the end of the read-ahead.
        return BackgroundTask::runSteps<void>(service, [&](const CancellationToken& cancellation, auto finish) {
            service->prefetchThreeMFDetails(objects, cancellation, std::move(finish));
        });
    };
    hooks.classifyObject = [&deviceFiles](Object3D& object) { return ObjectClassifier::classifyObject(object, deviceFiles); };
    hooks.generateObjectDescription = [](Object3D& object) { return DescriptionGenerator::generateObjectDescription(object); };
    return hooks;
}

void followSlicerTitle(UserDefaults& defaults, QObject* receiver, std::function<void(const QString&)> setTitle)
{
    // Called before the connection below moves `setTitle` away, so the item has its title without
    // waiting for a change.
    setTitle(ObjectFileActions::slicerMenuTitle(defaults));
    QObject::connect(&defaults, &UserDefaults::valueChanged, receiver,
                     [&defaults, setTitle = std::move(setTitle)](const QString& key) {
                         // Every preference change arrives here; only the one holding the slicer's
                         // name has the title worked out again.
                         if (key == QLatin1String(SlicerAppManager::displayNameKey))
                             setTitle(ObjectFileActions::slicerMenuTitle(defaults));
                     });
}

void connectInspector(MetadataPanelView& inspector, LibraryViewModel& viewModel, LaunchEnvironment& environment,
                      SettingsPresenter& settings)
{
    MetadataPanelRequests& requests = inspector.requests();
    // This plain pointer is safe to capture because the state is also the context object of the
    // connections using it: Qt drops them when it is destroyed.
    LibraryViewModel* state = &viewModel;
    QObject::connect(&requests, &MetadataPanelRequests::slicerRequested, state, [state, &environment](const QList<Object3D*>& objects) {
        ObjectFileActions::sendToSlicer(fileActions(*state, environment), objects);
    });
    QObject::connect(&requests, &MetadataPanelRequests::conversionRequested, state,
                     [state, &environment](Object3D* object, ModelFileFormat format) {
                         // A request may carry a null object, which is ignored, since the actions
                         // take a reference.
                         if (object)
                             ObjectFileActions::exportWithSavePanel(fileActions(*state, environment), *object, format);
                     });
    QObject::connect(&requests, &MetadataPanelRequests::repairRequested, state, [state, &environment](Object3D* object) {
        if (object)
            ObjectFileActions::relocateMissingFile(fileActions(*state, environment), *object);
    });
    // "Décrire une imprimante ou une bobine…"
    QObject::connect(&requests, &MetadataPanelRequests::printingSettingsRequested, &requests,
                     [&settings] { settings.showSettings(SettingsPane::printing); });
    // `requests` is both the receiver and the object captured, so the title is never set on a
    // destroyed one.
    followSlicerTitle(environment.appDefaults(), &requests,
                      [requests = &requests](const QString& title) { requests->setSlicerTitle(title); });
    // Offered last, once each request has its handler and the slicer item its title.
    requests.offer(MetadataPanelRequests::slicer | MetadataPanelRequests::conversion | MetadataPanelRequests::repair
                   | MetadataPanelRequests::printingSettings);
}

} // namespace MetadataPanelWiring

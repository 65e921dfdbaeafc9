#include "App/ObjectPaneAssembly.h"

#include "App/AppController.h"
#include "App/AppServices.h"
#include "App/LaunchEnvironment.h"
#include "App/MetadataPanelWiring.h"
#include "Catalog/LibraryViewModel.h"
#include "FileAccess/DeviceFileAccess.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "Preview/PreviewPane.h"
#include "Services/ObjectAnalysisService.h"
#include "Shared/AppError.h"
#include "Shared/NotificationHub.h"

#include <memory>

ObjectPaneAssembly::ObjectPaneAssembly(CatalogNotificationBridge::Window kind, QObject* window, AppController& controller,
                                       ObjectInsightsStore& insights, AppServices& services, SettingsPresenter& settings)
    : QObject(window), m_kind(kind), m_controller(controller), m_insights(insights), m_services(services),
      m_settings(settings)
{
}

ObjectAnalysisService& ObjectPaneAssembly::analysisFor(LibraryViewModel& viewModel)
{
    if (!m_analysis) {
        m_analysis = new ObjectAnalysisService(m_insights, m_services.analyzers, m_controller.environment().sharedDeviceFileAccess(),
                                               ObjectAnalysisService::defaultAnalysisDelay, AnalysisClock::system(), &viewModel);
        // The measures an analysis puts in a record are saved as thumbnails are: a change left
        // unsaved in the shared context would make every window read the whole catalogue again
        // on the GUI thread at each change from elsewhere.
        connect(m_analysis, &ObjectAnalysisService::objectMeasured, &viewModel.background(),
                &CatalogBackgroundWork::scheduleCoalescedSave);
    }
    return *m_analysis;
}

QWidget* ObjectPaneAssembly::makePreview(LibraryViewModel& viewModel, QWidget* parent)
{
    return new PreviewPane(viewModel, analysisFor(viewModel), &m_controller.reviewPrompt(), parent);
}

QWidget* ObjectPaneAssembly::makeInspector(LibraryViewModel& viewModel, QWidget* parent)
{
    auto* inspector = new MetadataPanelView(viewModel, analysisFor(viewModel), parent);
    MetadataPanelWiring::connectInspector(*inspector, viewModel, m_controller.environment(), m_settings);
    return inspector;
}

void ObjectPaneAssembly::stateStarted(LibraryViewModel& viewModel)
{
    if (m_bridge)
        return;
    LaunchEnvironment& environment = m_controller.environment();
    // The state's background work reaches the analysis, the classifier and the description
    // generator.
    viewModel.setWorkHooks(MetadataPanelWiring::workHooks(analysisFor(viewModel), environment.sharedDeviceFileAccess()));
    // The first 3MF packages' details are read ahead, so their inspector opens at once.
    viewModel.background().scheduleThreeMFPrefetch(threeMFPrefetchLimit);
    m_bridge = new CatalogNotificationBridge(viewModel, m_kind, &m_services.merger, NotificationHub::shared(), parent());
    if (m_kind == CatalogNotificationBridge::Window::catalogue) {
        // Every catalogue window shows an object asked for from outside; the one that takes the
        // application's request (the first told) says when the catalogue holds no such object,
        // in its alert, which waits for nobody.
        AppController* controller = &m_controller;
        auto tookRequest = std::make_shared<bool>(false);
        connect(m_bridge, &CatalogNotificationBridge::openObjectTaken, m_bridge,
                [controller, tookRequest] { *tookRequest = controller->takePendingOpenObjectIdentifier().has_value(); });
        LibraryViewModel* state = &viewModel;
        connect(m_bridge, &CatalogNotificationBridge::openObjectMissed, state, [state, tookRequest] {
            if (*tookRequest)
                state->status().setLastError(AppError::objectNotFound());
        });
    }
}

#include "App/IntentWiring.h"

#include "App/AppController.h"
#include "App/ExternalRequest.h"
#include "App/LaunchEnvironment.h"
#include "App/SingleInstance.h"
#include "App/WindowManager.h"
#include "Catalog/LibraryViewModel.h"
#include "Catalog/SidebarSelection.h"
#include "CatalogWindow/CatalogGridView.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "Desktop/DesktopApplicationService.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Intents/IntentNames.h"
#include "Intents/IntentService.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Search/DesktopSearchProviders.h"
#include "Search/ObjectSearchEntry.h"
#include "Search/SearchIndexManager.h"

#include <QDBusConnection>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

namespace IntentWiring {
namespace {

namespace Place = IntentNames::Place;

void openAddress(AppController& controller, const QString& identifier)
{
    controller.handle(ExternalRequest::fromArguments({QStringLiteral("ovrane://object/") + identifier}, QDir::currentPath()));
}

} // namespace

bool showPlace(AppController& controller, const QString& place, const QString& searchText)
{
    if (place != QLatin1String(Place::search) && place != QLatin1String(Place::importFolder) && place != QLatin1String(Place::missingFiles))
        return false;
    controller.windows().showMainWindow();
    QMainWindow* window = nullptr;
    for (QMainWindow* candidate : controller.windows().mainWindows())
        if (candidate->isVisible())
            window = candidate;
    if (!window)
        return true;
    // Once the window has taken its place on screen.
    QTimer::singleShot(0, window, [window, place, searchText] {
        auto* content = qobject_cast<CatalogWindowContent*>(window->centralWidget());
        if (place == QLatin1String(Place::importFolder)) {
            // As the empty catalogue's button asks it: the window's assembly opens the panel.
            if (content && content->grid())
                emit content->grid()->importFolderRequested();
        } else if (place == QLatin1String(Place::missingFiles)) {
            if (content && content->viewModel())
                content->viewModel()->snapshot().setSelectedSidebarItem(SidebarSelection::missingFiles());
        } else if (content && content->grid()) {
            QLineEdit* field = content->grid()->searchField();
            if (!searchText.isEmpty())
                field->setText(searchText);
            field->setFocus(Qt::ShortcutFocusReason);
            field->selectAll();
        }
    });
    return true;
}

void install(AppController& controller, SingleInstance& instance, QObject* owner)
{
    LaunchEnvironment& environment = controller.environment();
    IntentService::Environment intents;
    intents.context = &environment.sharedModelContainer().mainContext();
    intents.deviceFiles = &environment.sharedDeviceFileAccess();
    intents.defaults = &environment.appDefaults();
    intents.backupCoordinator = [&environment] { return environment.sharedBackupCoordinator(); };
    intents.cloudStorage = &environment.sharedCloudStorage();
    intents.openObject = [&controller](const QString& identifier) { controller.postOpenObject(identifier); };
    intents.showWindow = [&controller](const QString& place) { return showPlace(controller, place); };
    auto* service = new IntentService(std::move(intents), owner);
    instance.setIntentHandler([service](const QByteArray& line, std::function<void(const QByteArray&)> answer) {
        service->handleLine(line, [answer = std::move(answer)](const IntentReply& reply) { answer(reply.encode()); });
    });

    // The desktop's own search and launchers reach the user's catalogue, never a test's.
    if (environment.isUITesting())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    DesktopSearchSource source;
    source.indexPath = SearchIndexManager::defaultIndexPath();
    source.domain = QLatin1String(SearchIndexManager::objectsSearchDomain);
    source.open = [&controller](const QString& identifier) { openAddress(controller, identifier); };
    source.launchSearch = [&controller](const QString& query) { showPlace(controller, QLatin1String(Place::search), query); };
    source.describe = &ObjectSearchEntry::summary;
    if (!DesktopSearchProviders::registerOn(bus, source, owner))
        OVRANE_LOG_WARNING("app") << "desktop search providers not registered:" << bus.lastError().message();
    auto* application = new DesktopApplicationService(
        {[&controller] { controller.windows().showMainWindow(); },
         [&controller](const QStringList& uris) { controller.handle(ExternalRequest::fromArguments(uris, QDir::currentPath())); },
         [&controller](const QString& action) {
             // The desktop entry's actions, by their names there.
             if (action == QLatin1String("search"))
                 return showPlace(controller, QLatin1String(Place::search));
             if (action == QLatin1String("import-folder"))
                 return showPlace(controller, QLatin1String(Place::importFolder));
             if (action == QLatin1String("missing-files"))
                 return showPlace(controller, QLatin1String(Place::missingFiles));
             return false;
         }},
        owner);
    if (!application->registerOn(bus))
        OVRANE_LOG_WARNING("app") << "application not registered on the session bus:" << bus.lastError().message();
}

} // namespace IntentWiring

/*
 * Connects two outside entrances to the application. Lines from the instance socket go to an
 * IntentService, whose replies return through the socket's answer callback; this part is set up in
 * every run. The session bus part, search providers and application object, turns calls into
 * requests and places for the controller, and is left out under UI tests or without a connected
 * bus. The callbacks hold the controller and its environment by reference, so both must outlive
 * them.
 */
#include "App/IntentWiring.h"

#include "App/AppController.h"
#include "App/ExternalRequest.h"
#include "App/LaunchEnvironment.h"
#include "App/SingleInstance.h"
#include "App/WindowManager.h"
#include "Desktop/DesktopApplicationService.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Intents/IntentNames.h"
#include "Intents/IntentService.h"
#include "Intents/Object3DEntityQuery.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Search/DesktopSearchProviders.h"
#include "Search/ObjectSearchEntry.h"
#include "Search/SearchIndexManager.h"

#include <QDBusConnection>
#include <QDir>
#include <QMainWindow>

namespace IntentWiring {
namespace {

namespace Place = IntentNames::Place;

// Goes through the same parser as a command-line argument, so an identifier that parser refuses
// reaches the controller as an empty request.
void openAddress(AppController& controller, const QString& identifier)
{
    controller.handle(ExternalRequest::fromArguments({QStringLiteral("ovrane://object/") + identifier}, QDir::currentPath()));
}

} // namespace

void install(AppController& controller, SingleInstance& instance, QObject* owner)
{
    LaunchEnvironment& environment = controller.environment();
    IntentService::Environment intents;
    intents.context = &environment.sharedModelContainer().mainContext();
    intents.deviceFiles = &environment.sharedDeviceFileAccess();
    intents.defaults = &environment.appDefaults();
    // A function rather than a pointer, because asking for the coordinator makes it; it is asked
    // for only when an intent needs it.
    intents.backupCoordinator = [&environment] { return environment.sharedBackupCoordinator(); };
    intents.cloudStorage = &environment.sharedCloudStorage();
    intents.openObject = [&controller](const QString& identifier) { controller.postOpenObject(identifier); };
    intents.showWindow = [&controller](const QString& place) { return controller.showPlace(place); };
    auto* service = new IntentService(std::move(intents), owner);
    // A later `ovrane ovrane://object/ID` is told when the catalogue holds no such object.
    ModelContext* context = &environment.sharedModelContainer().mainContext();
    // Starts with every identifier as unknown and strikes out those found. Asked for A, B, A with
    // only A in the catalogue, it returns B, since removeAll drops both copies of A.
    instance.setObjectCheck([context](const QStringList& identifiers) {
        QStringList unknown = identifiers;
        for (const Object3D* object : Object3DEntityQuery::objectsFor(*context, identifiers))
            unknown.removeAll(object->searchIdentifier());
        return unknown;
    });
    // `answer` is moved into the reply callback so that it lives as long as the service keeps that
    // callback; isFinal tells the socket side whether the reply is the last for this line.
    instance.setIntentHandler([service](const QByteArray& line, SingleInstance::Answer answer) {
        service->handleLine(line, [answer = std::move(answer)](const IntentReply& reply) { answer(reply.encode(), reply.isFinal()); });
    });

    // The desktop's own search and launchers reach the user's catalogue, never a test's.
    if (environment.isUITesting())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the socket handlers set above still work.
    if (!bus.isConnected())
        return;
    DesktopSearchSource source;
    source.indexPath = SearchIndexManager::defaultIndexPath();
    source.domain = QLatin1String(SearchIndexManager::objectsSearchDomain);
    source.open = [&controller](const QString& identifier) { openAddress(controller, identifier); };
    source.launchSearch = [&controller](const QString& query) { controller.showPlace(QLatin1String(Place::search), query); };
    source.describe = &ObjectSearchEntry::summary;
    // A failure here is only logged, and the application object below is still tried.
    if (!DesktopSearchProviders::registerOn(bus, source, owner))
        OVRANE_LOG_WARNING("app") << "desktop search providers not registered:" << bus.lastError().message();
    // The callbacks go by position: show a main window, take the URIs to open, run a named action.
    // URIs pass through the command-line parser, so the same kinds are accepted and the refused
    // ones are dropped.
    auto* application = new DesktopApplicationService(
        {[&controller] { controller.windows().showMainWindow(); },
         [&controller](const QStringList& uris) { controller.handle(ExternalRequest::fromArguments(uris, QDir::currentPath())); },
         [&controller](const QString& action) {
             // The desktop entry's actions, by their names there.
             if (action == QLatin1String("search"))
                 return controller.showPlace(QLatin1String(Place::search));
             if (action == QLatin1String("import-folder"))
                 return controller.showPlace(QLatin1String(Place::importFolder));
             if (action == QLatin1String("missing-files"))
                 return controller.showPlace(QLatin1String(Place::missingFiles));
             // An unknown action shows no place and is answered with false.
             return false;
         }},
        owner);
    if (!application->registerOn(bus))
        OVRANE_LOG_WARNING("app") << "application not registered on the session bus:" << bus.lastError().message();
}

} // namespace IntentWiring

/*
 * Makes the process's shared objects on first use, each behind its own once flag, so later calls
 * return the same one. Some pull in others: the coordinator and the mirror open the store first,
 * and the mirror's protective copy asks for the coordinator. A UI-testing run gets an in-memory
 * store, its own defaults and a scratch folder, but no coordinator or mirror. The data folder
 * problem and the coordinator factory are kept outside the instance and must be set before the
 * store or the coordinator is first asked for.
 */
#include "App/LaunchEnvironment.h"

#include "App/LaunchOptions.h"

#include "Backup/BackupCoordinator.h"
#include "Cloud/CloudStorageService.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"
#include "Persistence/ModelContainer.h"
#include "Preferences/UITestingDetection.h"
#include "Shared/CatalogUndo.h"
#include "Shared/NotificationHub.h"
#include "Store/OvraneDataController.h"
#include "Sync/CatalogMirror.h"
#include "Sync/CloudErrorReport.h"
#include "Sync/CloudSyncMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <chrono>
#include <future>

namespace {

// A function-local static exists from its first use, so the factory can be set before a
// LaunchEnvironment is made.
LaunchEnvironment::BackupCoordinatorFactory& backupFactory()
{
    static LaunchEnvironment::BackupCoordinatorFactory factory;
    return factory;
}

std::optional<StoreProblem>& dataFolderProblem()
{
    static std::optional<StoreProblem> problem;
    return problem;
}

} // namespace

void LaunchEnvironment::setDataFolderProblem(const StoreProblem& problem)
{
    dataFolderProblem() = problem;
}

// Members are initialised in the order of their declaration, so m_options must be declared before
// m_isUITesting, which reads it.
LaunchEnvironment::LaunchEnvironment(Options options)
    : m_options(std::move(options))
    , m_isUITesting(UITestingDetection::isRunningUITests(m_options.arguments, m_options.environment))
{
}

LaunchEnvironment::~LaunchEnvironment() = default;

LaunchEnvironment& LaunchEnvironment::shared()
{
    // The arguments are read once, on the first call, so the application object must exist by
    // then.
    static LaunchEnvironment* environment
        = new LaunchEnvironment({QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment(), {}, {}});
    return *environment; // lives as long as the process
}

void LaunchEnvironment::ensureStore()
{
    // The work inside may call appDefaults(), which has a flag of its own. Calling ensureStore()
    // again from in here would wait on itself.
    std::call_once(m_storeOnce, [this] {
        if (m_isUITesting) {
            m_uiTestingContainer = OvraneDataController::makeInMemoryContainer();
            m_container = m_uiTestingContainer.get();
            return;
        }
        // A recorded folder problem counts only for the default folder; a run given its own data
        // directory ignores it.
        if (m_options.dataDirectory.isEmpty() && dataFolderProblem()) {
            m_ownController = std::make_unique<OvraneDataController>(
                OvraneDataController::Environment{StandardPaths::dataDirectory(), &appDefaults(), dataFolderProblem()});
            m_controller = m_ownController.get();
        } else if (m_options.dataDirectory.isEmpty()) {
            m_controller = &OvraneDataController::shared();
        } else {
            m_ownController = std::make_unique<OvraneDataController>(
                OvraneDataController::Environment{m_options.dataDirectory, &appDefaults(), std::nullopt});
            m_controller = m_ownController.get();
        }
        m_container = &m_controller->container();
    });
}

ModelContainer& LaunchEnvironment::sharedModelContainer()
{
    ensureStore();
    return *m_container;
}

// Null under UI tests, where the container is made without a controller, so callers must check.
OvraneDataController* LaunchEnvironment::dataController()
{
    ensureStore();
    return m_controller;
}

void LaunchEnvironment::setBackupCoordinatorFactory(BackupCoordinatorFactory factory)
{
    backupFactory() = std::move(factory);
}

BackupCoordinator* LaunchEnvironment::sharedBackupCoordinator()
{
    // The first call settles the answer, null included: a factory set after it is not used.
    std::call_once(m_backupOnce, [this] {
        if (m_isUITesting)
            return;
        // The return above for UI tests is what makes m_controller non-null after this call.
        ensureStore();
        if (m_controller->isInMemory() || !backupFactory())
            return;
        m_backupCoordinator = backupFactory()(*m_container);
        // A saved restore changed the catalogue under every window: the hub tells them all.
        if (m_backupCoordinator)
            QObject::connect(m_backupCoordinator, &BackupCoordinator::backupDidRestore, &NotificationHub::shared(),
                             &NotificationHub::postBackupDidRestore);
    });
    return m_backupCoordinator;
}

CatalogUndo& LaunchEnvironment::sharedCatalogUndo()
{
    std::call_once(m_undoOnce, [this] { m_catalogUndo = std::make_unique<CatalogUndo>(); });
    return *m_catalogUndo;
}

DeviceFileAccess& LaunchEnvironment::sharedDeviceFileAccess()
{
    std::call_once(m_deviceOnce, [this] {
        // Stays empty under UI tests or when no data folder is known; the file access is then made
        // without a file location.
        std::optional<QString> location;
        if (!m_isUITesting) {
            const QString folder = m_options.dataDirectory.isEmpty() ? StandardPaths::dataDirectory() : m_options.dataDirectory;
            if (!folder.isEmpty())
                location = QDir(folder).filePath(QString::fromLatin1(DeviceFileAccess::fileName));
        }
        m_deviceFileAccess = std::make_unique<DeviceFileAccess>(location);
    });
    return *m_deviceFileAccess;
}

CloudStorageService& LaunchEnvironment::sharedCloudStorage()
{
    std::call_once(m_cloudStorageOnce, [this] { m_cloudStorage = std::make_unique<CloudStorageService>(appDefaults()); });
    return *m_cloudStorage;
}

UserDefaults& LaunchEnvironment::appDefaults()
{
    std::call_once(m_defaultsOnce, [this] {
        if (!m_isUITesting) {
            m_defaults = &UserDefaults::standard();
            return;
        }
        // The UI tests' own suite, whatever happens: a test run never reads or writes the
        // user's preferences.
        m_uiTestingDefaults = std::make_unique<UserDefaults>(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".ui-testing"));
        // The suite has the same name in each test run, so what an earlier one left is removed
        // before anything reads it.
        m_uiTestingDefaults->clear();
        m_uiTestingDefaults->sync();
        m_defaults = m_uiTestingDefaults.get();
    });
    return *m_defaults;
}

std::optional<QString> LaunchEnvironment::uiTestingScratchDirectory()
{
    std::call_once(m_scratchOnce, [this] {
        if (!m_isUITesting)
            return;
        const QString parent = m_options.temporaryDirectory.isEmpty() ? QDir::tempPath() : m_options.temporaryDirectory;
        // A relaunched run takes up its scratch folder again: one of ours, in the same place.
        const QString given = QLatin1String(LaunchOptions::scratchArgument) + QLatin1Char('=');
        for (const QString& argument : std::as_const(m_options.arguments)) {
            if (!argument.startsWith(given))
                continue;
            const QFileInfo kept(argument.mid(given.size()));
            // With "/tmp" as the parent, "/tmp/OvraneUITests-1" is taken up again if it is a real
            // folder; "/tmp/x/OvraneUITests-1" or a symbolic link is not. An argument that fails
            // leaves the search going, and if none fits a new folder is made.
            if (kept.isDir() && !kept.isSymLink() && kept.fileName().startsWith(QLatin1String("OvraneUITests-"))
                && QDir::cleanPath(kept.absolutePath()) == QDir::cleanPath(QFileInfo(parent).absoluteFilePath())) {
                m_scratchDirectory = kept.absoluteFilePath();
                return;
            }
        }
        const QString path = QDir(parent).filePath(QStringLiteral("OvraneUITests-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        // The path is kept even when the folder cannot be made, so a returned path does not prove
        // success; scratchDirectoryError() tells.
        if (!QDir().mkpath(path)) {
            m_scratchError = QStringLiteral("cannot create the UI-testing scratch folder %1").arg(Log::privateText(path));
            OVRANE_LOG_ERROR("app") << m_scratchError;
        }
        m_scratchDirectory = path;
    });
    return m_scratchDirectory;
}

QString LaunchEnvironment::scratchDirectoryError()
{
    // Called for its effect: the error is set only while the folder is being made.
    uiTestingScratchDirectory();
    return m_scratchError;
}

// Looks at the mirror without making it, so the answer is local until sharedCatalogMirror() has
// one running.
CloudStorageMode LaunchEnvironment::storeModeProbe()
{
    if (m_isUITesting)
        return CloudStorageMode::memory;
    ensureStore();
    if (m_controller->isInMemory())
        return CloudStorageMode::memory;
    if (m_controller->isDegraded())
        return CloudStorageMode::local;
    // The store file is always local: it is mirrored only while the mirror runs over it.
    return m_mirror && m_mirror->isRunning() ? CloudStorageMode::cloud : CloudStorageMode::local;
}

CloudSyncMonitor& LaunchEnvironment::sharedSyncMonitor()
{
    std::call_once(m_monitorOnce, [this] { m_syncMonitor = std::make_unique<CloudSyncMonitor>(appDefaults()); });
    return *m_syncMonitor;
}

CatalogMirror* LaunchEnvironment::sharedCatalogMirror()
{
    std::call_once(m_mirrorOnce, [this] {
        if (m_isUITesting)
            return;
        ensureStore();
        // Without a cloud folder, or with a store in memory, there is no mirror and callers get
        // null.
        const QString folder = m_controller->cloudFolderPath();
        if (folder.isEmpty() || m_controller->isInMemory())
            return;
        CloudErrorReport::setCloudFolder(folder);
        MirrorEngine::Options options;
        options.cloudFolder = folder;
        // The state lies beside the store: "/x/a.store" gives "/x/a.store-sync".
        options.statePath = m_container->configuration().path + QStringLiteral("-sync");
        // A batch that deletes many objects (or a catalogue joining another) waits for a
        // protective copy, taken on the GUI thread by the backup coordinator; without a
        // coordinator there is nothing to wait for. Always a fresh copy: one an hour old lacks
        // what was made since, which the batch may delete.
        options.protectiveCopy = [this] {
            // Shared, because after a timeout this function returns while the queued call or the
            // copy may still set the promise.
            auto promise = std::make_shared<std::promise<bool>>();
            std::future<bool> made = promise->get_future();
            // Queued to the application's thread while the caller blocks below. Run on that same
            // thread, the wait would hold up the event loop that has to make the copy, and would
            // end in a timeout.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, promise] {
                    BackupCoordinator* coordinator = sharedBackupCoordinator();
                    if (!coordinator) {
                        promise->set_value(true);
                        return;
                    }
                    coordinator->makeProtectiveCopy(BackupReason::beforeMerge, 0, [promise](bool ok) { promise->set_value(ok); });
                },
                Qt::QueuedConnection);
            // False on a timeout as well as on a failed copy. The status is tested first because
            // get() alone would wait without limit.
            return made.wait_for(std::chrono::minutes(2)) == std::future_status::ready && made.get();
        };
        m_mirror = std::make_unique<CatalogMirror>(*m_container, options);
        CloudSyncMonitor& monitor = sharedSyncMonitor();
        monitor.listenTo(*m_mirror);
        QObject::connect(m_mirror.get(), &CatalogMirror::runningChanged, m_mirror.get(),
                         [controller = m_controller](bool running) { controller->setMirrored(running); });
        // Started last, so the monitor and the setMirrored connection are in place for the first
        // change of the running state.
        m_mirror->start();
    });
    return m_mirror.get();
}

void LaunchEnvironment::stopCatalogMirror()
{
    // Before the store closes: what is pending is written, then the mirror's thread ends.
    if (m_mirror) {
        m_mirror->stop();
        // Cleared directly, so the flag does not depend on runningChanged being delivered before
        // the mirror is destroyed.
        m_controller->setMirrored(false);
        // The once flag stays spent, so sharedCatalogMirror() returns null from here on and no
        // second mirror is made.
        m_mirror.reset();
    }
}

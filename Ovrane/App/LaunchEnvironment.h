#pragma once

#include "Sync/CloudStorageMode.h"
#include "Search/TestSearchIndex.h"
#include "Store/StoreProblem.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class BackupCoordinator;
class CatalogMirror;
class CatalogUndo;
class CloudSyncMonitor;
class CloudStorageService;
class DeviceFileAccess;
class ModelContainer;
class OvraneDataController;
class UserDefaults;

// The values every window, the delegate, the command-line interface and the import engine
// share: whether the process runs under UI tests, the one model container, the backup
// coordinator, the catalogue-wide undo stack, this machine's bookmark store, the preferences
// and the UI tests' scratch folder. Each is made once, on first use, and never changes.
//
// Under UI tests (launch argument "-ui-testing" or a test runner variable) the catalogue is a
// fresh in-memory store, there is no backup coordinator, bookmarks live in memory only, and
// the preferences are a suite of their own ("fr.ovrane.Ovrane.ui-testing") emptied when it is
// made: they never fall back to the user's own preferences.
class LaunchEnvironment {
public:
    static constexpr const char* bundleIdentifier = "fr.ovrane.Ovrane";

    struct Options {
        QStringList arguments;
        QProcessEnvironment environment;
        // The data folder of a store opened for this environment alone (tests); empty: the
        // process's shared data controller.
        QString dataDirectory;
        // Where the UI tests' scratch folder is made; empty: the temporary folder.
        QString temporaryDirectory;
    };

    // Makes the backup coordinator over the container (the backup module registers it).
    using BackupCoordinatorFactory = std::function<BackupCoordinator*(ModelContainer&)>;

    explicit LaunchEnvironment(Options options);
    ~LaunchEnvironment();
    LaunchEnvironment(const LaunchEnvironment&) = delete;
    LaunchEnvironment& operator=(const LaunchEnvironment&) = delete;

    // The process's environment, made from its arguments and environment on first use.
    static LaunchEnvironment& shared();

    bool isUITesting() const { return m_isUITesting; }
    ModelContainer& sharedModelContainer();
    // Null under UI tests, when the store fell back to memory, and while no backup module has
    // registered a factory.
    BackupCoordinator* sharedBackupCoordinator();
    static void setBackupCoordinatorFactory(BackupCoordinatorFactory factory);
    // The process could not take the store's lock because the data folder takes no writes:
    // the shared environment's store stays in memory with that problem (set before the store
    // is first used).
    static void setDataFolderProblem(const StoreProblem& problem);
    CatalogUndo& sharedCatalogUndo();
    DeviceFileAccess& sharedDeviceFileAccess();
    UserDefaults& appDefaults();
    // The model files kept in the cloud folder, over the preferences above (made on the GUI
    // thread, where it is used).
    CloudStorageService& sharedCloudStorage();
    // "OvraneUITests-<UUID>" in the temporary folder under UI tests; absent otherwise.
    std::optional<QString> uiTestingScratchDirectory();
    // Why the scratch folder could not be made (empty when it was, or never asked for).
    QString scratchDirectoryError();
    // The data controller (null under UI tests).
    OvraneDataController* dataController();

    // The in-memory stand-in of the search index under UI tests, used under its lock.
    TestSearchIndex& testSearchIndex() { return m_testSearchIndex; }

    // The mirror of the catalogue through the cloud folder, made and started on first use when
    // the store set-up checked a cloud folder (null otherwise, and under UI tests).
    CatalogMirror* sharedCatalogMirror();
    // Stops the mirror between two batches of what it does, writes what it has pending and
    // ends its thread (quit).
    void stopCatalogMirror();
    // What the mirror's events say (GUI thread).
    CloudSyncMonitor& sharedSyncMonitor();

    // "cloud" only while the mirror runs over the store.
    CloudStorageMode storeModeProbe();

private:
    void ensureStore();

    Options m_options;
    bool m_isUITesting = false;

    std::once_flag m_storeOnce;
    std::unique_ptr<OvraneDataController> m_ownController;
    OvraneDataController* m_controller = nullptr;
    std::unique_ptr<ModelContainer> m_uiTestingContainer;
    ModelContainer* m_container = nullptr;

    std::once_flag m_backupOnce;
    BackupCoordinator* m_backupCoordinator = nullptr;
    std::once_flag m_undoOnce;
    std::unique_ptr<CatalogUndo> m_catalogUndo;
    std::once_flag m_deviceOnce;
    std::unique_ptr<DeviceFileAccess> m_deviceFileAccess;
    std::once_flag m_defaultsOnce;
    std::unique_ptr<UserDefaults> m_uiTestingDefaults;
    UserDefaults* m_defaults = nullptr;
    std::once_flag m_cloudStorageOnce;
    std::unique_ptr<CloudStorageService> m_cloudStorage;
    std::once_flag m_monitorOnce;
    std::unique_ptr<CloudSyncMonitor> m_syncMonitor;
    std::once_flag m_mirrorOnce;
    std::unique_ptr<CatalogMirror> m_mirror;
    std::once_flag m_scratchOnce;
    std::optional<QString> m_scratchDirectory;
    QString m_scratchError;
    TestSearchIndex m_testSearchIndex;
};

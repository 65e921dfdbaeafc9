#pragma once

#include "Defaults/StoredSetting.h"
#include "Core/Result.h"
#include "Files/FileError.h"
#include "Persistence/ModelContainer.h"
#include "Store/StoreProblem.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class UserDefaults;

// Opens the catalogue's one store at launch, in the first of three modes that works: mirrored
// to the user's cloud folder, local only, or in memory (lost at quit). It records which mode it
// got and why, so the settings and the window can show it. The store file itself is always
// local; "mirrored" means the catalogue mirror (Sync/CatalogMirror) runs over it with the
// checked cloud folder, so the mode says so only once the mirror has said it runs. The store is "default.store" in the
// data folder, in WAL mode (with its "-wal" and "-shm" companions). The controller never
// changes after set-up; a change of the cloud preference takes effect at the next launch
// (the application relaunches itself).
class OvraneDataController {
public:
    // The user-defaults key of the wish to mirror the catalogue to the cloud (a Boolean).
    static constexpr const char* cloudSyncEnabledKey = StoredSettings::iCloudSyncEnabled.key;
    // The identifier of the cloud container the settings show.
    static constexpr const char* cloudContainerIdentifier = "iCloud.fr.ovrane.Ovrane";
    static constexpr const char* storeFileName = "default.store";

    // Where the set-up looks: the data folder and the preferences.
    struct Environment {
        QString dataDirectory;
        UserDefaults* defaults = nullptr;
        // Set when the data folder is known not to take writes (read-only, full, or this process
        // could not take the store's lock there): no attempt opens the store file, and the
        // catalogue is temporary, with this problem shown.
        std::optional<StoreProblem> unwritableFolder;
    };

    // The mirror target of a "cloud" attempt: the user's cloud folder (possibly unset).
    struct CloudDatabase {
        QString folderPath;
    };

    // An error as the set-up reports it.
    struct ErrorInfo {
        QString domain;
        int code = 0;
        QString description;
        QString failureReason;
    };

    // What a caught exception said.
    struct PlatformException {
        QString name;
        QString reason;
    };

    struct ContainerAttempt {
        std::unique_ptr<ModelContainer> container;
        StoreProblem problem; // why the store file did not open, when it did not
        std::optional<QString> errorType;
        std::optional<QString> diagnostic;
        QString cloudFolder; // the checked cloud folder of a mirrored store
    };

    // The instance of the process, set up on first use from the data folder and the standard
    // preferences. Call first on the main thread.
    static OvraneDataController& shared();

    // Performs the set-up in the given environment (shared() and tests).
    explicit OvraneDataController(const Environment& environment);
    OvraneDataController(const OvraneDataController&) = delete;
    OvraneDataController& operator=(const OvraneDataController&) = delete;

    ModelContainer& container() const { return *m_container; }
    bool isDegraded() const { return m_isDegraded; }
    bool isInMemory() const { return m_isInMemory; }
    const std::optional<QString>& cloudStartupDiagnostic() const { return m_diagnostic; }
    const std::optional<QString>& cloudStartupErrorType() const { return m_errorType; }
    // Why the catalogue is not on its store as wished: the cloud only (a local store serves),
    // or the store file itself (a temporary catalogue serves, the file left untouched).
    StoreProblem storeProblem() const { return m_problem; }
    // The checked cloud folder the mirror is to use; empty unless the cloud attempt succeeded.
    QString cloudFolderPath() const { return m_cloudFolder; }
    // The mirror runs over the store: set by whoever starts it (false again when it stops).
    bool isMirrored() const { return m_isMirrored && !m_cloudFolder.isEmpty(); }
    void setMirrored(bool mirrored) { m_isMirrored = mirrored; }

    // A new, empty in-memory store of the current schema (UI tests). Stops the process when
    // not even that can be made.
    static std::unique_ptr<ModelContainer> makeInMemoryContainer();
    // The sample catalogue of the design previews.
    static std::unique_ptr<ModelContainer> previewContainer();

    // Moves the store of the data folder and its "-wal" and "-shm" companions aside, under
    // "default-<yyyyMMdd-HHmmss>.store-illisible" (the companions keep their suffix after it),
    // and returns the path of the moved main file. The files move together or not at all: when
    // one move fails, those already made are undone and the error is returned. The caller
    // relaunches the application at once.
    static Result<QString, FileError> quarantineUnreadableStore();
    // The same for a given store path and time.
    static Result<QString, FileError> quarantineStore(const QString& storePath, const QDateTime& now);

    // The parts of the set-up.
    // The stored wish to mirror; when none is stored (or not a Boolean), whether a cloud folder
    // is configured, stored as the wish.
    static bool cloudSyncPreference(UserDefaults& defaults);
    static std::optional<QString> defaultStoreURL(const QString& dataDirectory);
    static bool defaultStoreExists(const QString& dataDirectory);
    static ContainerAttempt makeModelContainer(const Schema& schema, const std::optional<QString>& storePath,
                                               const std::optional<CloudDatabase>& cloudDatabase);
    static std::unique_ptr<ModelContainer> makeInMemoryContainer(const Schema& schema);
    // "domain (code): description", then " · reason" when there is a reason.
    static QString storeErrorDescription(const ErrorInfo& error);
    // Runs the block; false when it threw, with what the exception said in `caught`.
    static bool catchPlatformException(const std::function<void()>& block, std::optional<PlatformException>* caught = nullptr);

private:
    std::unique_ptr<ModelContainer> m_container;
    bool m_isDegraded = false;
    bool m_isInMemory = false;
    std::optional<QString> m_diagnostic;
    std::optional<QString> m_errorType;
    QString m_cloudFolder;
    bool m_isMirrored = false;
    StoreProblem m_problem;
};

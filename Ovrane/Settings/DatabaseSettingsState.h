#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ModelContext;
class UserDefaults;

// The database pane without its widgets: the store file's creation date and size, the number
// of objects, the wish to mirror the catalogue to the cloud folder (effective at the next
// launch, hence the restart notice), the cloud folder itself (chosen here; its state read by
// the cloud-folder check: not chosen, missing, read-only, on a full disk, usable) and, when
// the store could not be opened, setting it aside so a fresh one is made at the relaunch.
//
// The store set aside is always the one of `storeDirectory`: the data folder in normal use,
// the UI tests' scratch folder under UI tests (never the user's own catalogue). GUI thread only.
class DatabaseSettingsState : public QObject {
    Q_OBJECT
public:
    enum class FolderState { notChosen, missing, readOnly, full, usable };

    // How the store opened at launch, as the data controller tells it.
    struct StoreCondition {
        bool isUITesting = false;
        // The data controller's flags (false without one).
        bool isStoreInMemory = false;
        bool isDegraded = false;
        std::optional<QString> startupDiagnostic;
        std::optional<QString> startupErrorType;
        // Where the store file lives; none when there is no such folder.
        std::optional<QString> storeDirectory;
    };

    struct Inputs {
        ModelContext* context = nullptr;
        UserDefaults* defaults = nullptr;
        StoreCondition store;
        // Free bytes of the disk holding a folder (tests give their own); none when unknown.
        std::function<std::optional<qint64>(const QString&)> freeBytes;
        std::function<void()> relaunch;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    struct StoreInfo {
        qint64 size = 0;
        std::optional<QDateTime> creationDate;
    };

    // Below this the cloud folder's disk counts as full.
    static constexpr qint64 minimumFreeBytes = 16 * 1024 * 1024;

    explicit DatabaseSettingsState(Inputs inputs, QObject* parent = nullptr);

    // Counts the objects and checks the cloud folder again (the pane does it when shown).
    void refresh();

    bool showsUnreadableStore() const { return m_inputs.store.isUITesting || m_inputs.store.isStoreInMemory; }
    std::optional<StoreInfo> storeInfo() const;
    qint64 objectCount() const { return m_objectCount; }

    bool syncEnabled() const { return m_syncEnabled; }
    // Switching on needs a usable cloud folder; otherwise the activation error says why and
    // nothing is stored. Either change shows the restart notice.
    void setSyncEnabled(bool enabled);
    bool showsRestartNotice() const { return m_restartNotice; }
    std::optional<QString> activationError() const { return m_activationError; }
    void clearActivationError();

    QString cloudFolderPath() const;
    FolderState folderState() const { return m_folderState; }
    QString folderStateText() const;
    static QString folderStateText(FolderState state, const QString& folder);
    // The text of the "Statut de la synchronisation" row without the mirror's word (the sync
    // rows say what the mirror does): the fallback, or the folder's problem. Never "Active":
    // a usable folder says nothing of a mirror that may not run.
    QString syncStatusText() const;
    // Remembers a folder chosen in the folder dialog; a folder that cannot serve is reported
    // (`folderError`) and not kept.
    bool chooseCloudFolder(const QString& folder);
    std::optional<QString> folderError() const { return m_folderError; }

    // Moves the unreadable store aside and relaunches; on failure keeps the reason.
    void retireUnreadableStore();
    std::optional<QString> storeRetirementError() const { return m_retirementError; }

    const Inputs& inputs() const { return m_inputs; }

signals:
    void changed();

private:
    FolderState check(const QString& folder) const;

    Inputs m_inputs;
    qint64 m_objectCount = 0;
    bool m_syncEnabled = false;
    bool m_restartNotice = false;
    FolderState m_folderState = FolderState::notChosen;
    std::optional<QString> m_activationError;
    std::optional<QString> m_folderError;
    std::optional<QString> m_retirementError;
};

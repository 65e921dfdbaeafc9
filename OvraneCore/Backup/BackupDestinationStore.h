#pragma once

#include "Defaults/StoredSetting.h"
#include "Bookmarks/MountTable.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class UserDefaults;

// Where backup files live: the application's private folder (Sauvegardes in the data folder),
// also while the user has chosen nothing, or a folder the user chose, kept as a bookmark in the user defaults, whose subfolder
// "Ovrane" holds the copies. A chosen folder is usable only while it resolves and lies on the
// filesystem it was chosen on: a disk that is not mounted leaves an empty mount point, and
// nothing is ever written there; `problem` says so instead.
class BackupDestinationStore : public QObject {
    Q_OBJECT

public:
    enum class Kind { appPrivate, folder };

    static constexpr const char* kindKey = StoredSettings::backupDestinationKind.key;
    static constexpr const char* bookmarkKey = StoredSettings::backupDestinationBookmark.key;
    static constexpr const char* nameKey = StoredSettings::backupDestinationName.key;

    // The private folder: "Sauvegardes" in the data folder.
    static QString defaultPrivateDirectory();

    // Restores the last choice.
    BackupDestinationStore(UserDefaults& defaults, const std::optional<QString>& privateDirectory = defaultPrivateDirectory(),
                           const MountTable& mounts = MountTable::system(), QObject* parent = nullptr);
    ~BackupDestinationStore() override;

    std::optional<Kind> kind() const { return m_kind; }
    std::optional<QUrl> folderURL() const { return m_folderURL; }
    QString displayName() const { return m_displayName; }
    std::optional<QString> problem() const { return m_problem; }

    // The folder holding the copies: the private folder ("Cet ordinateur") while nothing was
    // chosen (kind() is none: the choice is still to be offered), nil when a chosen folder
    // cannot be used.
    std::optional<QString> directory() const;
    // Checks that a chosen folder still lies on its filesystem (a disk unplugged since the
    // last resolution); when it does not, the destination becomes unreachable. True when
    // the directory can be used.
    bool checkReachable();

    // Makes the folder the destination; false (nothing stored) when no bookmark can be made.
    bool chooseFolder(const QUrl& url);
    void chooseThisComputer();
    // Resolves a chosen folder again (after a wake, a mount, or when the settings open).
    void reconnect();

signals:
    void kindChanged();
    void folderURLChanged();
    void displayNameChanged();
    void problemChanged();

private:
    void resolveFolder();
    void setKind(std::optional<Kind> kind);
    void setFolderURL(std::optional<QUrl> url);
    void setDisplayName(const QString& name);
    void setProblem(std::optional<QString> problem);

    UserDefaults& m_defaults;
    std::optional<QString> m_privateDirectory;
    const MountTable& m_mounts;
    std::optional<Kind> m_kind;
    std::optional<QUrl> m_folderURL;
    QString m_displayName;
    std::optional<QString> m_problem;
};

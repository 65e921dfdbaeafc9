#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <span>

class UserDefaults;

// One setting kept in the user defaults, declared once: its key, the type of its value, its
// default, the part of the program that owns it (writes it and decides what it means) and the
// settings pane that shows it. Every reader and writer names the declaration instead of
// spelling the key, so a key cannot drift between two places.
struct StoredSetting {
    enum class Type { boolean, integer, real, text, textList, date, bytes };
    // How the key is placed in the defaults: as it is, under a catalogue window's scene
    // ("scenes/<id>/<key>"), or under an object viewer's object ("objectViewer/<id>/<key>").
    enum class Scope { application, windowScene, viewerObject };

    const char* key;
    Type type;
    // The default as text ("false", "0", "system"); nullptr when an absent value means "none".
    const char* defaultText;
    const char* owner;
    // The raw value of the settings pane that shows it ("general", "database" …); nullptr when
    // no pane does.
    const char* pane;
    Scope scope = Scope::application;

    QString name() const { return QString::fromLatin1(key); }
    // The default as a value of the setting's type; invalid when there is none.
    QVariant defaultValue() const;

    // The stored value when it has the setting's type (a Boolean stored as a text is not a
    // Boolean), else the default.
    bool boolIn(const UserDefaults& defaults) const;
    std::optional<QString> textIn(const UserDefaults& defaults) const;
};

namespace StoredSettings {

using Type = StoredSetting::Type;

// The window and its panes.
inline constexpr StoredSetting selectedPane{"settings.selectedPane", Type::text, "general", "Settings/SettingsWindow", nullptr};
inline constexpr StoredSetting appearance{"ovrane.appearance", Type::text, "system", "Settings/AppAppearance", "appearance"};
inline constexpr StoredSetting hasSeenWelcome{"hasSeenWelcome", Type::boolean, "false", "Onboarding/WelcomeView", "general"};
inline constexpr StoredSetting enabledImportExtensions{"enabledImportExtensions", Type::textList, nullptr,
                                                       "ImportExport/ImportManager", "general"};
inline constexpr StoredSetting didSeedExampleLibrary{"ovrane.didSeedExampleLibrary", Type::boolean, "false",
                                                     "ImportExport/ExampleLibrarySeeder", "general"};
inline constexpr StoredSetting slicerAppBookmark{"slicerAppBookmark", Type::bytes, nullptr, "FileActions/SlicerAppManager", "general"};
inline constexpr StoredSetting slicerAppDisplayName{"slicerAppDisplayName", Type::text, nullptr,
                                                    "FileActions/SlicerAppManager", "general"};
inline constexpr StoredSetting iCloudSyncEnabled{"ovrane.icloudSyncEnabled", Type::boolean, "false",
                                                 "Store/OvraneDataController", "database"};
inline constexpr StoredSetting cloudFolderPath{"ovrane.icloud.folder.path", Type::text, nullptr, "Cloud/CloudFolder", "database"};
inline constexpr StoredSetting cloudFolderBookmark{"ovrane.icloud.folder.bookmark", Type::bytes, nullptr, "Cloud/CloudFolder",
                                                   "database"};
// When the mirror last succeeded: any event, an import of other devices' changes, an export
// of this device's; the database pane shows them.
inline constexpr StoredSetting cloudLastSyncDate{"ovrane.icloud.lastSuccessfulSyncDate", Type::date, nullptr,
                                                 "Sync/CloudSyncMonitor", "database"};
inline constexpr StoredSetting cloudLastImportDate{"ovrane.icloud.lastSuccessfulImportDate", Type::date, nullptr,
                                                   "Sync/CloudSyncMonitor", "database"};
inline constexpr StoredSetting cloudLastExportDate{"ovrane.icloud.lastSuccessfulExportDate", Type::date, nullptr,
                                                   "Sync/CloudSyncMonitor", "database"};
inline constexpr StoredSetting duplicateStorageNoticeShown{"ovrane.icloud.duplicateStorageNoticeShown", Type::boolean, "false",
                                                           "Cloud/CloudStorageService", nullptr};
inline constexpr StoredSetting backupDestinationKind{"ovrane.backup.destinationKind", Type::text, nullptr,
                                                     "Backup/BackupDestinationStore", "backups"};
inline constexpr StoredSetting backupDestinationBookmark{"ovrane.backup.destinationBookmark", Type::bytes, nullptr,
                                                         "Backup/BackupDestinationStore", "backups"};
inline constexpr StoredSetting backupDestinationName{"ovrane.backup.destinationName", Type::text, nullptr,
                                                     "Backup/BackupDestinationStore", "backups"};
inline constexpr StoredSetting backupNoticePending{"ovrane.backup.destinationNoticePending", Type::boolean, "false",
                                                   "Backup/AutomaticBackups", nullptr};
// The review policy.
inline constexpr StoredSetting reviewFirstLaunch{"ovrane.reviewPolicy.firstLaunch", Type::date, nullptr, "App/ReviewPrompt", nullptr};
inline constexpr StoredSetting reviewRequestsMade{"ovrane.reviewPolicy.requestsMade", Type::integer, "0", "App/ReviewPrompt", nullptr};
inline constexpr StoredSetting reviewLastRequest{"ovrane.reviewPolicy.lastRequest", Type::date, nullptr, "App/ReviewPrompt", nullptr};
// The windows' own state.
inline constexpr StoredSetting objectWindowInspectorVisible{"objectWindow.inspectorVisible", Type::boolean, "true",
                                                            "Viewer/ObjectViewerWindow", nullptr,
                                                            StoredSetting::Scope::viewerObject};
inline constexpr StoredSetting openScenes{"scenes/open", Type::textList, nullptr, "CatalogWindow/CatalogSceneStorage", nullptr};
inline constexpr StoredSetting sceneSidebar{"navigation.sidebar", Type::text, nullptr, "CatalogWindow/CatalogSceneStorage",
                                            nullptr, StoredSetting::Scope::windowScene};
inline constexpr StoredSetting sceneSearch{"navigation.search", Type::text, nullptr, "CatalogWindow/CatalogSceneStorage",
                                           nullptr, StoredSetting::Scope::windowScene};
inline constexpr StoredSetting sceneInspectorVisible{"navigation.inspectorVisible", Type::boolean, "true",
                                                     "CatalogWindow/CatalogSceneStorage", nullptr,
                                                     StoredSetting::Scope::windowScene};
inline constexpr StoredSetting sceneSidebarVisible{"navigation.sidebarVisible", Type::boolean, "true",
                                                   "CatalogWindow/CatalogSceneStorage", nullptr,
                                                   StoredSetting::Scope::windowScene};

// Every declaration above, in that order.
std::span<const StoredSetting> all();
// The declaration of a key; none for a key nobody declared.
const StoredSetting* find(QLatin1String key);
// The declarations a settings pane shows, in declaration order.
QList<const StoredSetting*> shownIn(const char* pane);

} // namespace StoredSettings

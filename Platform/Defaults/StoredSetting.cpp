/*
 * Keeps the table of declared settings and turns each declaration's textual default into a typed
 * value. A read asks the user defaults for the bare key first and falls back to the default only
 * when nothing usable comes back. Lookups by key or by pane walk the same table in order, and the
 * pointers and span they hand out refer to static storage, so they stay valid for the whole run.
 */
#include "Defaults/StoredSetting.h"

#include "Defaults/UserDefaults.h"

#include <QDateTime>

#include <array>
#include <cstring>

namespace {

// Holds copies of the header's constants, so a setting left out here is missing from all(), find()
// and shownIn(), and an address taken from this table differs from that of the constant.
constexpr std::array declared{
    StoredSettings::selectedPane,
    StoredSettings::appearance,
    StoredSettings::hasSeenWelcome,
    StoredSettings::enabledImportExtensions,
    StoredSettings::didSeedExampleLibrary,
    StoredSettings::slicerAppBookmark,
    StoredSettings::slicerAppDisplayName,
    StoredSettings::iCloudSyncEnabled,
    StoredSettings::cloudFolderPath,
    StoredSettings::cloudFolderBookmark,
    StoredSettings::cloudLastSyncDate,
    StoredSettings::cloudLastImportDate,
    StoredSettings::cloudLastExportDate,
    StoredSettings::duplicateStorageNoticeShown,
    StoredSettings::backupDestinationKind,
    StoredSettings::backupDestinationBookmark,
    StoredSettings::backupDestinationName,
    StoredSettings::backupNoticePending,
    StoredSettings::reviewFirstLaunch,
    StoredSettings::reviewRequestsMade,
    StoredSettings::reviewLastRequest,
    StoredSettings::objectWindowInspectorVisible,
    StoredSettings::openScenes,
    StoredSettings::sceneSidebar,
    StoredSettings::sceneSearch,
    StoredSettings::sceneInspectorVisible,
    StoredSettings::sceneSidebarVisible,
};

} // namespace

QVariant StoredSetting::defaultValue() const
{
    if (!defaultText)
        return {};
    const QString text = QString::fromLatin1(defaultText);
    switch (type) {
    case Type::boolean:
        return text == QLatin1String("true");
    case Type::integer:
        return text.toLongLong();
    case Type::real:
        return text.toDouble();
    case Type::text:
        return text;
    case Type::textList:
        // The text becomes one entry and is not split: "a,b" gives a list of one.
        return QStringList{text};
    case Type::date:
        return QDateTime::fromString(text, Qt::ISODate);
    case Type::bytes:
        return text.toLatin1();
    }
    return {};
}

bool StoredSetting::boolIn(const UserDefaults& defaults) const
{
    // A stored "yes" is neither Boolean spelling, so hasSeenWelcome would then read as its
    // default, false.
    return defaults.boolValue(name()).value_or(defaultValue().toBool());
}

std::optional<QString> StoredSetting::textIn(const UserDefaults& defaults) const
{
    if (auto text = defaults.stringValue(name()))
        return text;
    if (defaultText)
        return QString::fromLatin1(defaultText);
    return std::nullopt;
}

namespace StoredSettings {

std::span<const StoredSetting> all()
{
    return declared;
}

const StoredSetting* find(QLatin1String key)
{
    for (const StoredSetting& setting : declared) {
        if (key == QLatin1String(setting.key))
            return &setting;
    }
    return nullptr;
}

QList<const StoredSetting*> shownIn(const char* pane)
{
    QList<const StoredSetting*> shown;
    for (const StoredSetting& setting : declared) {
        // A null pane means none shows the setting; it is tested first because strcmp cannot take
        // null.
        if (setting.pane && std::strcmp(setting.pane, pane) == 0)
            shown.append(&setting);
    }
    return shown;
}

} // namespace StoredSettings

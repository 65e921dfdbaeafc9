/*
 * Maps each settings pane to its stored name, title, symbol and window height, and keeps the last
 * choice in the user defaults. Storing writes the raw value; reading goes back through
 * fromRawValue, which compares against the panes listed by all(). A new pane therefore needs an
 * entry in that list as well as in the switches.
 */
#include "Settings/SettingsPane.h"

#include "Resources/AppResources.h"
#include "Defaults/StoredSetting.h"
#include "Defaults/UserDefaults.h"

namespace SettingsPanes {

QList<SettingsPane> all()
{
    return {SettingsPane::general, SettingsPane::appearance, SettingsPane::database, SettingsPane::library,
            SettingsPane::tags,    SettingsPane::printing,   SettingsPane::backups};
}

// These strings are what the defaults hold: changing one makes a choice saved under the old string
// unreadable, and the settings then open on the general pane.
QString rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return QStringLiteral("general");
    case SettingsPane::appearance: return QStringLiteral("appearance");
    case SettingsPane::database: return QStringLiteral("database");
    case SettingsPane::library: return QStringLiteral("library");
    case SettingsPane::tags: return QStringLiteral("tags");
    case SettingsPane::printing: return QStringLiteral("printing");
    case SettingsPane::backups: return QStringLiteral("backups");
    }
    return {};
}

// Searches through rawValue itself, so the two directions cannot disagree: "tags" gives the tags
// pane, "Tags" gives nothing.
std::optional<SettingsPane> fromRawValue(const QString& raw)
{
    for (SettingsPane pane : all()) {
        if (rawValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

QString title(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return AppResources::text("Général");
    case SettingsPane::appearance: return AppResources::text("Apparence");
    case SettingsPane::database: return AppResources::text("Base de données");
    case SettingsPane::library: return AppResources::text("Bibliothèque");
    case SettingsPane::tags: return AppResources::text("Tags");
    case SettingsPane::printing: return AppResources::text("Impression");
    case SettingsPane::backups: return AppResources::text("Sauvegardes");
    }
    return {};
}

QString systemImage(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return QStringLiteral("gearshape");
    case SettingsPane::appearance: return QStringLiteral("circle.lefthalf.filled");
    case SettingsPane::database: return QStringLiteral("externaldrive");
    case SettingsPane::library: return QStringLiteral("rectangle.stack");
    case SettingsPane::tags: return QStringLiteral("tag");
    case SettingsPane::printing: return QStringLiteral("printer");
    case SettingsPane::backups: return QStringLiteral("clock.arrow.circlepath");
    }
    return {};
}

// Unlike the other switches, this one has a default: a pane added to the enum gets 560 unless it
// is listed here.
int windowHeight(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::library:
    case SettingsPane::tags:
    case SettingsPane::printing:
    case SettingsPane::backups:
        return 760;
    default:
        return 560;
    }
}

// Two fallbacks in a row: an absent setting becomes an empty text, and a text that matches no
// pane, empty or not, becomes general.
SettingsPane stored(const UserDefaults& defaults)
{
    return fromRawValue(StoredSettings::selectedPane.textIn(defaults).value_or(QString())).value_or(SettingsPane::general);
}

// Uses the name of the same setting that stored() reads, so both stay on one key.
void store(UserDefaults& defaults, SettingsPane pane)
{
    defaults.setValue(StoredSettings::selectedPane.name(), rawValue(pane));
}

} // namespace SettingsPanes

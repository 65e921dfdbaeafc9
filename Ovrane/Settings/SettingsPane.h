#pragma once

#include <QList>
#include <QString>

#include <optional>

class UserDefaults;

// The seven panes of the settings window, in their order, with their titles, symbols and the
// window height each asks for; the pane last shown is kept in the defaults
// (its raw value, under the selected-pane setting) and a value that names no pane opens "Général".
enum class SettingsPane { general, appearance, database, library, tags, printing, backups };

namespace SettingsPanes {

inline constexpr int windowWidth = 620;

QList<SettingsPane> all();
QString rawValue(SettingsPane pane);
// Whole, case-sensitive comparison with the raw values.
std::optional<SettingsPane> fromRawValue(const QString& raw);
QString title(SettingsPane pane);
QString systemImage(SettingsPane pane);
// 760 for the panes that list things, 560 for the others.
int windowHeight(SettingsPane pane);

SettingsPane stored(const UserDefaults& defaults);
void store(UserDefaults& defaults, SettingsPane pane);

} // namespace SettingsPanes

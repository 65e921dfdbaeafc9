#pragma once

#include <QString>

#include <array>
#include <optional>

// How the catalogue window presents its visible list. Never stored: a new window starts in
// the grid.
enum class CatalogDisplayMode { grid, list };

namespace CatalogDisplayModes {

inline constexpr std::array<CatalogDisplayMode, 2> allCases{CatalogDisplayMode::grid, CatalogDisplayMode::list};

// "grid", "list"; also the mode's identity.
QString rawValue(CatalogDisplayMode mode);
std::optional<CatalogDisplayMode> fromRawValue(const QString& rawValue);
// "Grille", "Liste", for the current locale.
QString title(CatalogDisplayMode mode);

} // namespace CatalogDisplayModes

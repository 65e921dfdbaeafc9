#pragma once

#include <QString>

// Every French text of the application module is its own localisation key (context
// "Ovrane"): the source text is the key and the default, so a missing translation shows the
// French text.
namespace AppResources {

inline constexpr const char* translationContext = "Ovrane";

// Looks the French text up for the current locale; fill values in with QString::arg.
QString text(const char* french);

} // namespace AppResources

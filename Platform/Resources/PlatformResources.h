#pragma once

#include <QString>

// The French texts of the platform layer, each its own localisation key in the context
// "Platform", looked up through the same helper as the other modules' texts.
namespace PlatformResources {

inline constexpr const char* translationContext = "Platform";

// Looks the French text up for the current locale; fill values in with QString::arg.
QString text(const char* french);

} // namespace PlatformResources

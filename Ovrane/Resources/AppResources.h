#pragma once

#include <QString>

// The one way the application module looks up a text a person reads (not QObject::tr, not
// QCoreApplication::translate): every French text is its own localisation key in the context
// "Ovrane", the source text being the key and the default, so a missing translation shows the
// French text. A file that shows many texts says `using AppResources::text;`.
namespace AppResources {

inline constexpr const char* translationContext = "Ovrane";

// Looks the French text up for the current locale; fill values in with QString::arg.
QString text(const char* french);

} // namespace AppResources

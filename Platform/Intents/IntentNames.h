#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The names of the intents and of their parameters on the wire, known to the application that
// runs them and to the command line that asks for them.
namespace IntentNames {

inline constexpr const char* search = "search";
inline constexpr const char* show = "show";
inline constexpr const char* open = "open";
inline constexpr const char* importFolder = "import";
inline constexpr const char* convert = "convert";
inline constexpr const char* formats = "formats";
inline constexpr const char* favorite = "favorite";
inline constexpr const char* addPrint = "print";
inline constexpr const char* createLibrary = "create-library";
inline constexpr const char* missingFiles = "missing";
inline constexpr const char* relink = "relink";
inline constexpr const char* suggestions = "suggestions";
// Brings the main window forward at one of its places (the desktop entry's actions).
inline constexpr const char* showWindow = "window";

namespace Parameter {
inline constexpr const char* query = "query";
inline constexpr const char* target = "target";
inline constexpr const char* folder = "folder";
inline constexpr const char* format = "format";
inline constexpr const char* output = "output";
inline constexpr const char* printerName = "printerName";
inline constexpr const char* filamentName = "filamentName";
inline constexpr const char* qualityRating = "qualityRating";
inline constexpr const char* name = "name";
inline constexpr const char* file = "file";
inline constexpr const char* place = "place";
} // namespace Parameter

// The places of the main window the desktop actions open.
namespace Place {
inline constexpr const char* search = "search";
inline constexpr const char* importFolder = "import";
inline constexpr const char* missingFiles = "missing";
} // namespace Place

// The identifier of an "ovrane://object/<identifier>" address, if the text is one.
inline std::optional<QString> objectIdentifier(const QUrl& url)
{
    if (url.scheme() != QLatin1String("ovrane") || url.host() != QLatin1String("object"))
        return std::nullopt;
    QString identifier = url.path(QUrl::FullyDecoded);
    if (identifier.startsWith(QLatin1Char('/')))
        identifier.remove(0, 1);
    if (identifier.isEmpty() || identifier.contains(QLatin1Char('/')))
        return std::nullopt;
    return identifier;
}

} // namespace IntentNames

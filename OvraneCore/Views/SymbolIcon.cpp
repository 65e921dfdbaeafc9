/*
 * Looks a symbol name up in a fixed table of desktop theme icon names and returns that theme icon,
 * with the bundled SVG as its fallback.
 */
#include "Views/SymbolIcon.h"

#include <QString>

#include <cstring>

namespace SymbolIcon {

QIcon icon(const char* symbol)
{
    struct Row {
        const char* symbol;
        const char* themeName;
    };
    static constexpr Row rows[] = {
        {"paintpalette", "preferences-desktop-color"},
        {"arrow.up.right", "go-up"},
        {"doc.text", "text-x-generic"},
        {"clock.arrow.circlepath", "document-open-recent"},
        {"folder", "folder"},
        {"internaldrive", "drive-harddisk"},
    };
    const QIcon fallback(QStringLiteral(":/OvraneCore/icons/") + QLatin1String(symbol) + QStringLiteral(".svg"));
    // A name missing from the table goes straight to its SVG. strcmp() compares the characters,
    // not the pointers, and needs a non-null symbol.
    for (const Row& row : rows)
        if (std::strcmp(row.symbol, symbol) == 0)
            return QIcon::fromTheme(QLatin1String(row.themeName), fallback);
    return fallback;
}

} // namespace SymbolIcon

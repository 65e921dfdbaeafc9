#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The bounds of one search asked from outside the application (the desktop's search over
// D-Bus, the command line over the instance socket): a few words of a name, never a document.
// A search beyond them is refused whole (it finds nothing) rather than cut, so no caller sees
// the results of a search other than the one it asked.
namespace SearchTerms {

// Words of one search, and characters (UTF-16 units) of one word.
inline constexpr int maximumCount = 16;
inline constexpr qsizetype maximumLength = 256;

// The terms trimmed, empty ones left out; none when more than maximumCount remain or one is
// longer than maximumLength.
std::optional<QStringList> bounded(const QStringList& terms);
// The same for a query typed as one text, its terms split at white space.
std::optional<QStringList> boundedWords(const QString& query);
// Whether the query typed as one text keeps within the bounds.
inline bool isWithinBounds(const QString& query) { return boundedWords(query).has_value(); }

} // namespace SearchTerms

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The bounds of one search of the catalogue asked from outside the window, the same at every
// entry (the command line's socket, the desktop's search over D-Bus): a few words of a name,
// never a document. Matching costs grow with the terms' lengths, so a search beyond the bounds
// is refused whole before it reaches the index (it finds nothing) rather than cut, so no
// caller sees the results of a search other than the one it asked.
namespace SearchTerms {

// Words of one search, and characters (UTF-16 units) of one word.
inline constexpr qsizetype maximumCount = 16;
inline constexpr qsizetype maximumLength = 128;

// The words of a query as a search sees them: split at white space, empty parts dropped; the
// splitting stops once past maximumCount words (such a query is refused anyway).
QStringList split(const QString& query);
// The terms trimmed, empty ones left out; none when more than maximumCount remain or one is
// longer than maximumLength.
std::optional<QStringList> bounded(const QStringList& terms);
// The same for a query typed as one text.
std::optional<QStringList> boundedWords(const QString& query);
// Whether these terms, or this query, keep within the bounds.
inline bool fit(const QStringList& terms) { return bounded(terms).has_value(); }
inline bool fit(const QString& query) { return boundedWords(query).has_value(); }

} // namespace SearchTerms

#pragma once

#include <QString>
#include <QStringList>

// The bounds of one search of the catalogue from outside the window, the same at every entry
// (the command line's socket, the desktop's search over D-Bus): at most maximumCount terms
// (words split at white space) of at most maximumLength characters each. Matching costs grow
// with the terms' lengths, so a search beyond them is refused before it reaches the index.
namespace SearchTerms {

inline constexpr qsizetype maximumCount = 16;
inline constexpr qsizetype maximumLength = 128;

// The words of a query as a search sees them: split at white space, empty parts dropped.
QStringList split(const QString& query);
// Whether these terms keep within the bounds.
bool fit(const QStringList& terms);
bool fit(const QString& query);

} // namespace SearchTerms

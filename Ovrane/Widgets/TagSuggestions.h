#pragma once

#include <QString>
#include <QStringList>

// The completions offered while a tag is typed: the known names that begin with the typed text
// (ignoring case and accents), without the name already typed in full, at most eight, in the
// known names' order.
namespace TagSuggestions {

inline constexpr int limit = 8;

QStringList matching(const QString& typed, const QStringList& knownNames);
// The text folded for comparison: accents removed (canonical decomposition without its
// combining marks), then case-folded.
QString folded(const QString& text);

} // namespace TagSuggestions

#pragma once

#include <QString>
#include <QStringList>

// The completions offered while a tag is typed: the known names that begin with the typed text
// (ignoring case and accents, `TextFolding::folded`), without the tag already typed in full
// (`Tag::isSameName`), at most eight, in the known names' order.
namespace TagSuggestions {

inline constexpr int limit = 8;

QStringList matching(const QString& typed, const QStringList& knownNames);

} // namespace TagSuggestions

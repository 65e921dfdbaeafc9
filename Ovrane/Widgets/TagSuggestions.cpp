/*
 * Filters the known names by prefix, folding both sides, and stops as soon as the limit is
 * reached.
 */
#include "Widgets/TagSuggestions.h"

#include "Store/Tag.h"
#include "Text/TextFolding.h"

QStringList TagSuggestions::matching(const QString& typed, const QStringList& knownNames)
{
    const QString text = typed.trimmed();
    // An empty prefix would match every name, so blank text offers nothing.
    if (text.isEmpty())
        return {};
    const QString prefix = TextFolding::folded(text);
    QStringList kept;
    for (const QString& name : knownNames) {
        if (!TextFolding::folded(name).startsWith(prefix))
            continue;
        if (Tag::isSameName(name, text))
            continue;
        kept.append(name);
        if (kept.size() == limit)
            break;
    }
    return kept;
}

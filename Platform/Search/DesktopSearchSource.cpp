#include "Search/DesktopSearchSource.h"

#include "Search/SearchIndex.h"

#include <QSet>

QStringList DesktopSearchSource::search(const QStringList& terms) const
{
    QStringList found;
    bool first = true;
    for (const QString& term : terms) {
        if (term.trimmed().isEmpty())
            continue;
        auto matching = SearchIndex::search(indexPath, term);
        if (!matching)
            return {};
        if (first) {
            found = *matching;
            first = false;
        } else {
            const QSet<QString> also(matching->cbegin(), matching->cend());
            found.removeIf([&also](const QString& identifier) { return !also.contains(identifier); });
        }
        if (found.isEmpty())
            break;
    }
    if (found.size() > resultLimit)
        found.resize(resultLimit);
    return found;
}

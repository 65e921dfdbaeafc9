/*
 * Turns search terms into identifiers from the index file and picks an item's subtitle, keeping
 * nothing between calls.
 */
#include "Search/DesktopSearchSource.h"

#include "Logging/Log.h"
#include "Search/SearchIndex.h"
#include "Search/SearchTerms.h"

QStringList DesktopSearchSource::search(const QStringList& terms) const
{
    const std::optional<QStringList> bounded = SearchTerms::bounded(terms);
    if (!bounded) {
        OVRANE_LOG_WARNING("search") << "a desktop search beyond the bounds was refused";
        return {};
    }
    if (bounded->isEmpty())
        return {};
    // An index that gives no answer looks to the caller like a search without matches.
    auto found = SearchIndex::search(indexPath, *bounded, resultLimit);
    return found ? *found : QStringList();
}

QString DesktopSearchSource::descriptionOf(const SearchableItem& item) const
{
    if (describe)
        return describe(item);
    if (item.contentDescription)
        return *item.contentDescription;
    return item.keywords.value(0);
}

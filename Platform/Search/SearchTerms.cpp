#include "Search/SearchTerms.h"

#include <algorithm>

namespace SearchTerms {

QStringList split(const QString& query)
{
    QStringList terms;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query.at(i).isSpace();
        if (space && start >= 0) {
            terms.append(query.mid(start, i - start));
            start = -1;
            // Past the bound the rest needs no splitting: the query is refused anyway.
            if (terms.size() > maximumCount)
                break;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return terms;
}

bool fit(const QStringList& terms)
{
    return terms.size() <= maximumCount
           && std::all_of(terms.cbegin(), terms.cend(), [](const QString& term) { return term.size() <= maximumLength; });
}

bool fit(const QString& query)
{
    return fit(split(query));
}

} // namespace SearchTerms

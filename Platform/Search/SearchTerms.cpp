/*
 * Splits a query into words and checks them against the bounds. An empty optional means the search
 * is refused, an empty list that there was no word at all.
 */
#include "Search/SearchTerms.h"

namespace SearchTerms {

QStringList split(const QString& query)
{
    QStringList terms;
    qsizetype start = -1;
    // Goes one step past the end, counted as a space, to close a last word.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query.at(i).isSpace();
        if (space && start >= 0) {
            terms.append(query.mid(start, i - start));
            start = -1;
            // Stops at the 17th word, so bounded() still sees one too many.
            if (terms.size() > maximumCount)
                break;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return terms;
}

std::optional<QStringList> bounded(const QStringList& terms)
{
    // Counted before anything is copied: a call with a million terms ends here.
    if (terms.size() > maximumCount * 4)
        return std::nullopt;
    QStringList kept;
    for (const QString& term : terms) {
        const QString trimmed = term.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.size() > maximumLength || kept.size() == maximumCount)
            return std::nullopt;
        kept.append(trimmed);
    }
    return kept;
}

std::optional<QStringList> boundedWords(const QString& query)
{
    return bounded(split(query));
}

} // namespace SearchTerms

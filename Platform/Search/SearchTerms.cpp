#include "Search/SearchTerms.h"

#include <QRegularExpression>

namespace SearchTerms {

std::optional<QStringList> bounded(const QStringList& terms)
{
    // Counted before anything is copied: a call with a million terms ends here.
    if (terms.size() > qsizetype(maximumCount) * 4)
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
    // A text longer than every word and blank allowed cannot keep within the bounds.
    if (query.size() > (maximumLength + 1) * qsizetype(maximumCount) * 4)
        return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return bounded(query.split(blanks, Qt::SkipEmptyParts));
}

} // namespace SearchTerms

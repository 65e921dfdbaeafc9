/*
 * Keeps one folded text per object, keyed by its search identifier, and answers a query by
 * scanning all of them. Stored text and query both pass through the same folding, so case and
 * accents cannot separate them.
 */
#include "Services/InMemorySearchIndex.h"

#include "Store/Object3D.h"

#include <QFuture>

QString InMemorySearchIndex::fold(const QString& text)
{
    // Decomposition splits an accented letter into its base and combining marks, which the loop
    // drops: "Été" becomes "ete". A letter without a decomposition, such as "ø", stays.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        if (character.category() != QChar::Mark_NonSpacing)
            folded.append(character.toLower());
    }
    return folded;
}

void InMemorySearchIndex::reindex(const QList<Object3D*>& objects)
{
    m_textByIdentifier.clear();
    for (Object3D* object : objects)
        index(*object);
}

void InMemorySearchIndex::index(Object3D& object)
{
    const QStringList parts{object.name(),   object.tags().join(QLatin1Char(' ')), object.aiTags().join(QLatin1Char(' ')),
                            object.printerName(), object.material(), object.source(), object.notes(),
                            object.fileExtension()};
    // Inserting replaces the text already held under the identifier, so indexing a changed object
    // again is enough.
    m_textByIdentifier.insert(object.searchIdentifier(), fold(parts.join(QLatin1Char(' '))));
}

void InMemorySearchIndex::remove(const QStringList& searchIdentifiers)
{
    for (const QString& identifier : searchIdentifiers)
        m_textByIdentifier.remove(identifier);
}

QFuture<QStringList> InMemorySearchIndex::search(const QString& query)
{
    // Words are matched as substrings, so "art" finds "cart". A blank query gives no words and
    // matches every object.
    const QStringList words = fold(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList matches;
    for (auto entry = m_textByIdentifier.cbegin(); entry != m_textByIdentifier.cend(); ++entry) {
        bool all = true;
        for (const QString& word : words) {
            if (!entry.value().contains(word)) {
                all = false;
                break;
            }
        }
        if (all)
            matches.append(entry.key());
    }
    // The matches come in hash order, which has no meaning.
    return QtFuture::makeReadyFuture(matches);
}

/*
 * Turns a live object or a stored row into a search entry through one intermediate struct, so
 * equal values give equal entries by either route. The values travel by position: Values,
 * storedProperties(), of() and fromStored() must keep the same order and change together.
 * summary() then reads an entry back, relying on the order in which entryOf() lays out the
 * keywords.
 */
#include "Search/ObjectSearchEntry.h"

#include "Search/SearchIndexManager.h"

#include "Formats/ModelFileFormat.h"
#include "Store/Object3D.h"

#include <algorithm>

namespace ObjectSearchEntry {
namespace {

// The indexed values, in the order of storedProperties().
struct Values {
    QString searchIdentifier, name, notes, fileExtension, sourceFolderName, printerName, material, source, license;
    QStringList aiTags, tags;
};

SearchableItem entryOf(Values values)
{
    SearchableItem item;
    item.identifier = std::move(values.searchIdentifier);
    item.domain = QString::fromLatin1(SearchIndexManager::objectsSearchDomain);
    item.title = std::move(values.name);
    if (!values.notes.isEmpty())
        item.contentDescription = std::move(values.notes);
    // Six covers the format, the folder and the four optional values: with 2 labels and 3 tags,
    // room for 11.
    item.keywords.reserve(6 + values.aiTags.size() + values.tags.size());
    item.keywords.append(ModelFileFormat::fromFileExtension(values.fileExtension).displayName());
    // Added even when empty, to hold the second place that summary() reads; if it were skipped,
    // the printer's name could be shown as the folder.
    item.keywords.append(std::move(values.sourceFolderName));
    for (QString* value : {&values.printerName, &values.material, &values.source, &values.license})
        if (!value->isEmpty())
            item.keywords.append(std::move(*value));
    item.keywords.append(values.aiTags);
    item.keywords.append(values.tags);
    return item;
}

} // namespace

SearchableItem of(const Object3D& object)
{
    return entryOf({object.searchIdentifier(), object.name(), object.notes(), object.fileExtension(), object.sourceFolderName(),
                     object.printerName(), object.material(), object.source(), object.license(), object.aiTags(), object.tags()});
}

const QStringList& storedProperties()
{
    static const QStringList names{QStringLiteral("searchIdentifier"), QStringLiteral("name"),     QStringLiteral("notes"),
                                   QStringLiteral("fileExtension"),    QStringLiteral("sourceFolderName"),
                                   QStringLiteral("printerName"),      QStringLiteral("material"), QStringLiteral("source"),
                                   QStringLiteral("license"),          QStringLiteral("aiTags"),   QStringLiteral("tags")};
    return names;
}

SearchableItem fromStored(const QList<QVariant>& values)
{
    // The row must hold at least eleven values, as the indexes are not checked here.
    return entryOf({values[0].toString(), values[1].toString(), values[2].toString(), values[3].toString(), values[4].toString(),
                     values[5].toString(), values[6].toString(), values[7].toString(), values[8].toString(),
                     values[9].toStringList(), values[10].toStringList()});
}

QString summary(const SearchableItem& item)
{
    QStringList parts;
    // Keywords "STL", "Dragons", "PLA" with notes starting "Fragile" give "STL · Dragons ·
    // Fragile". The bound allows for items with fewer than two keywords.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, item.keywords.size()); ++i)
        if (!item.keywords[i].isEmpty())
            parts.append(item.keywords[i]);
    if (item.contentDescription) {
        const QString firstLine = item.contentDescription->section(QLatin1Char('\n'), 0, 0).trimmed();
        // Notes that open with a blank line add nothing, even if text follows.
        if (!firstLine.isEmpty())
            parts.append(firstLine);
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace ObjectSearchEntry

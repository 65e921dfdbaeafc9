#include "Intents/ObjectNameTable.h"

#include "Persistence/ContextChanges.h"
#include "Persistence/FetchDescriptor.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Text/TextFolding.h"

#include <QStringMatcher>

#include <algorithm>

ObjectNameTable::ObjectNameTable(ModelContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    connect(&context, &ModelContext::didSave, this, &ObjectNameTable::changed);
    connect(&context, &ModelContext::didMerge, this, &ObjectNameTable::changed);
}

void ObjectNameTable::changed(const ContextChanges& changes)
{
    if (!m_built)
        return;
    const auto isObject = [](const PersistentIdentifier& identifier) { return identifier.entityName == QLatin1String(Object3D::entityName); };
    bool stale = std::any_of(changes.inserted.cbegin(), changes.inserted.cend(), isObject) ||
                 std::any_of(changes.deleted.cbegin(), changes.deleted.cend(), isObject);
    for (const ContextChanges::Update& update : changes.updated)
        stale = stale || (isObject(update.identifier) && (update.properties.contains(QStringLiteral("name")) ||
                                                          update.properties.contains(QStringLiteral("searchIdentifier"))));
    if (stale) {
        m_built = false;
        m_records.clear();
        m_byIdentifier.clear();
        m_names.clear();
        m_folded.clear();
        m_starts.clear();
    }
}

std::optional<PersistenceError> ObjectNameTable::build()
{
    if (m_built)
        return std::nullopt;
    FetchDescriptor<Object3D> all;
    // Every field an entity shows, so the objects a search finds need no further read.
    using P = Object3D::Property;
    all.propertiesToFetch = {P::name, P::searchIdentifier, P::fileExtension, P::sourceFolderName, P::material, P::printerName, P::tags, P::rating};
    auto fetched = m_context.fetch(all);
    if (!fetched)
        return fetched.error();
    m_records.reserve(fetched->size());
    m_names.reserve(fetched->size());
    m_starts.reserve(size_t(fetched->size()));
    m_byIdentifier.reserve(fetched->size());
    for (const Object3D* object : std::as_const(*fetched)) {
        m_byIdentifier.insert(object->searchIdentifier(), m_records.size());
        m_records.append(object->persistentModelID());
        m_names.append(object->name());
        m_starts.push_back(m_folded.size());
        // A line feed cannot be part of a match: the query is trimmed and names stay apart.
        m_folded.append(TextFolding::folded(m_names.last()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        m_folded.append(QLatin1Char('\n'));
    }
    m_built = true;
    return std::nullopt;
}

std::optional<Result<QList<PersistentIdentifier>, PersistenceError>> ObjectNameTable::records(const QStringList& identifiers)
{
    if (m_context.hasChanges())
        return std::nullopt;
    if (auto failed = build())
        return Result<QList<PersistentIdentifier>, PersistenceError>(fail(*failed));
    std::vector<qsizetype> rows;
    rows.reserve(size_t(identifiers.size()));
    for (const QString& identifier : identifiers)
        if (const auto it = m_byIdentifier.constFind(identifier); it != m_byIdentifier.cend())
            rows.push_back(*it);
    // The table is in the store's order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<PersistentIdentifier> found;
    found.reserve(qsizetype(rows.size()));
    for (const qsizetype row : rows)
        found.append(m_records.at(row));
    return Result<QList<PersistentIdentifier>, PersistenceError>(std::move(found));
}

std::optional<Result<std::vector<ObjectNameTable::Match>, PersistenceError>> ObjectNameTable::matching(const QString& foldedText)
{
    if (m_context.hasChanges())
        return std::nullopt;
    if (auto failed = build())
        return Result<std::vector<Match>, PersistenceError>(fail(*failed));
    std::vector<Match> found;
    if (foldedText.isEmpty() || foldedText.contains(QLatin1Char('\n')))
        return Result<std::vector<Match>, PersistenceError>(std::move(found));
    const QStringMatcher matcher(foldedText);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = matcher.indexIn(m_folded, from);
        if (at < 0)
            break;
        const auto entry = size_t(std::upper_bound(m_starts.cbegin(), m_starts.cend(), at) - m_starts.cbegin() - 1);
        found.push_back({m_records.at(qsizetype(entry)), m_names.at(qsizetype(entry))});
        from = entry + 1 < m_starts.size() ? m_starts[entry + 1] : m_folded.size();
    }
    return Result<std::vector<Match>, PersistenceError>(std::move(found));
}

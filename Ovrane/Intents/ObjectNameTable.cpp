/*
 * Keeps one in-memory copy of the object names, folded and laid end to end in a single string, and
 * answers name searches and identifier lookups from it. The copy is filled on a worker by
 * whenReady and handed to built, or on the calling thread by build when a lookup finds none. A
 * save or merge that touches the names reaches changed, which empties the copy and raises
 * m_generation so that a read begun earlier is refused. While the context has unsaved changes,
 * both lookups answer nullopt before touching the copy.
 */
#include "Intents/ObjectNameTable.h"

#include "Concurrency/BackgroundTask.h"
#include "Concurrency/WorkPools.h"
#include "Persistence/ContextChanges.h"
#include "Persistence/FetchDescriptor.h"
#include "Persistence/ModelContainer.h"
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

// records, names and starts grow together, so one index serves all three; starts takes the length
// of folded before the name goes in. Appending "vis" then "boite" gives starts {0, 4}, the line
// feed after "vis" being at 3. A search identifier met twice keeps the later row in byIdentifier.
void ObjectNameTable::Contents::append(const PersistentIdentifier& record, const QString& searchIdentifier, const QString& name)
{
    byIdentifier.insert(searchIdentifier, records.size());
    records.append(record);
    names.append(name);
    starts.push_back(folded.size());
    // A line feed cannot be part of a match: the query is trimmed and names stay apart.
    folded.append(TextFolding::folded(name).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    folded.append(QLatin1Char('\n'));
}

void ObjectNameTable::changed(const ContextChanges& changes)
{
    if (!m_built && !m_building)
        return;
    const auto isObject = [](const PersistentIdentifier& identifier) { return identifier.entityName == QLatin1String(Object3D::entityName); };
    bool stale = std::any_of(changes.inserted.cbegin(), changes.inserted.cend(), isObject) ||
                 std::any_of(changes.deleted.cbegin(), changes.deleted.cend(), isObject);
    for (const ContextChanges::Update& update : changes.updated)
        stale = stale || (isObject(update.identifier) && (update.properties.contains(QStringLiteral("name")) ||
                                                          update.properties.contains(QStringLiteral("searchIdentifier"))));
    if (stale) {
        // Raised during a worker's read too: a read begun at generation 3 comes back after this
        // made it 4, and built drops it.
        ++m_generation;
        m_built = false;
        m_contents = {};
    }
}

void ObjectNameTable::whenReady(std::function<void()> then)
{
    if (m_built || m_context.hasChanges()) {
        then();
        return;
    }
    // Queued before the m_building test, so a caller that comes during a read waits for that read
    // instead of starting another.
    m_waiting.push_back(std::move(then));
    if (m_building)
        return;
    m_building = true;
    // Read through a connection of the worker's own, in one read transaction: a catalogue of a
    // hundred thousand objects takes a fifth of a second to read and fold.
    ModelContainer* store = &m_context.container();
    BackgroundTask::runFor(
        this, WorkPools::general(),
        [store]() -> Result<Contents, PersistenceError> {
            auto context = store->makeContext();
            if (!context)
                return fail(context.error());
            if (auto reading = (*context)->beginReading(); !reading)
                return fail(reading.error());
            Contents contents;
            const QString entity = QString::fromLatin1(Object3D::entityName);
            const QString storeIdentifier = store->storeIdentifier();
            auto scanned = (*context)->forEachStoredRow(entity, {QStringLiteral("searchIdentifier"), QStringLiteral("name")},
                                                        [&](qint64 key, const QList<QVariant>& values) {
                                                            contents.append(PersistentIdentifier{storeIdentifier, entity, key},
                                                                            values.at(0).toString(), values.at(1).toString());
                                                            return true;
                                                        });
            (*context)->endReading();
            if (!scanned)
                return fail(scanned.error());
            return contents;
        },
        [this, generation = m_generation](Result<Contents, PersistenceError>&& contents) { built(std::move(contents), generation); });
}

// Takes the worker's table only if the read passed, no change has raised the generation since, and
// build has not filled the table meanwhile. A failed read is not reported here: the callbacks
// still run, and the next lookup reads again through build and returns its own error.
void ObjectNameTable::built(Result<Contents, PersistenceError>&& contents, quint64 generation)
{
    // Reset before the callbacks run, so one that calls whenReady again can start a new read.
    m_building = false;
    // A table read before the last change of names would answer with what was.
    if (contents && generation == m_generation && !m_built) {
        m_contents = std::move(*contents);
        m_built = true;
    }
    // The list is swapped for an empty one first: a callback that queues another waiter appends to
    // m_waiting, not to the list being walked.
    for (const auto& then : std::exchange(m_waiting, {}))
        then();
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
    Contents contents;
    contents.records.reserve(fetched->size());
    contents.names.reserve(fetched->size());
    contents.starts.reserve(size_t(fetched->size()));
    contents.byIdentifier.reserve(fetched->size());
    for (const Object3D* object : std::as_const(*fetched))
        contents.append(object->persistentModelID(), object->searchIdentifier(), object->name());
    // Reached only when the fetch has passed, so a failure leaves m_built false and the next
    // lookup tries again.
    m_contents = std::move(contents);
    m_built = true;
    return std::nullopt;
}

std::optional<Result<QList<PersistentIdentifier>, PersistenceError>> ObjectNameTable::records(const QStringList& identifiers)
{
    if (m_context.hasChanges())
        return std::nullopt;
    if (auto failed = build())
        return Result<QList<PersistentIdentifier>, PersistenceError>(fail(*failed));
    // Identifiers found at rows 2, 0 and 2 give {2, 0, 2}, sorted {0, 2, 2}, then {0, 2}: a record
    // asked for twice comes out once.
    std::vector<qsizetype> rows;
    rows.reserve(size_t(identifiers.size()));
    for (const QString& identifier : identifiers)
        if (const auto it = m_contents.byIdentifier.constFind(identifier); it != m_contents.byIdentifier.cend())
            rows.push_back(*it);
    // The table is in the store's order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<PersistentIdentifier> found;
    found.reserve(qsizetype(rows.size()));
    for (const qsizetype row : rows)
        found.append(m_contents.records.at(row));
    return Result<QList<PersistentIdentifier>, PersistenceError>(std::move(found));
}

std::optional<Result<std::vector<ObjectNameTable::Match>, PersistenceError>> ObjectNameTable::matching(const QString& foldedText)
{
    if (m_context.hasChanges())
        return std::nullopt;
    if (auto failed = build())
        return Result<std::vector<Match>, PersistenceError>(fail(*failed));
    std::vector<Match> found;
    // An empty pattern would match at every position, and one holding a line feed could match
    // across two neighbouring names.
    if (foldedText.isEmpty() || foldedText.contains(QLatin1Char('\n')))
        return Result<std::vector<Match>, PersistenceError>(std::move(found));
    const QStringMatcher matcher(foldedText);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = matcher.indexIn(m_contents.folded, from);
        if (at < 0)
            break;
        const std::vector<qsizetype>& starts = m_contents.starts;
        // upper_bound finds the first start beyond the hit, so the entry before it holds the hit.
        // With starts {0, 4}, "it" found at 6 in the text of "vis" and "boite" gives 2 - 1 = entry
        // 1.
        const auto entry = size_t(std::upper_bound(starts.cbegin(), starts.cend(), at) - starts.cbegin() - 1);
        found.push_back({m_contents.records.at(qsizetype(entry)), m_contents.names.at(qsizetype(entry))});
        // Goes on at the next name, so a name that holds the text twice is listed once; after the
        // last name, searching from the end of the string finds nothing and ends the loop.
        from = entry + 1 < starts.size() ? starts[entry + 1] : m_contents.folded.size();
    }
    return Result<std::vector<Match>, PersistenceError>(std::move(found));
}

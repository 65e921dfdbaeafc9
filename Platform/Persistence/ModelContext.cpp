/*
 * Turns rows into records, with at most one registered record per entity and key. A direct fetch
 * compiles the filter to SQL, makes or finds the records, lays unsaved changes over the result,
 * then sorts and cuts it in memory. A long fetch can be split: rows are read and ordered by
 * contexts on other threads, then adopted here in slices, with a watch noting the keys that
 * changed in between so they are read again. Columns, external values and relationships left out
 * at first are read when needed, and failures there are logged, not returned.
 */
#include "Persistence/ModelContext.h"

#include "Logging/Log.h"
#include "Concurrency/BackgroundTask.h"
#include "Concurrency/ParallelFor.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"
#include "Text/CollationRanks.h"

#include <QCollator>

#include <algorithm>
#include <bit>
#include <numeric>

// Fetching and loading: the identity map, rows made into records, fetches with their filter
// and order, and the values read on demand. Filters are in ModelContextPredicates.cpp, saving
// in ModelContextSave.cpp, merging in ModelContextMerge.cpp.

ModelContext::ModelContext(ModelContainer& container, Database database)
    : m_container(&container), m_database(std::move(database)), m_storeIdentifier(container.storeIdentifier())
{
    // Both lists have one entry per entity, indexed by the schema's entity index. They get their
    // size only here, so references into them stay valid while other methods run.
    m_registered.resize(container.schema().entities().size());
    m_queries.resize(container.schema().entities().size());
}

// Records are children of the context and go with it (QObject deletes children in one pass;
// deleting them one by one here would search the child list once per record).
ModelContext::~ModelContext() = default;

QString ModelContext::keyColumn()
{
    return QString::fromLatin1(SchemaSql::keyColumn);
}

// The prefix belongs to the alias `t` that selectOf() gives the table; a statement using these
// columns must keep that alias, also when it joins another table.
QString ModelContext::column(const QString& name)
{
    return QStringLiteral("t.") + quotedIdentifier(name);
}

bool ModelContext::hasProperty(const EntityDescription& entity, int property)
{
    return property >= 0 && property < entity.propertyCount();
}

QString ModelContext::propertyLabel(const EntityDescription& entity, int property)
{
    // The index itself serves as label when there is no such property, so an error message can be
    // built for any number: -1 gives "#-1".
    return hasProperty(entity, property) ? entity.property(property).name : QStringLiteral("#%1").arg(property);
}

// Gives the related record's key whether or not the relationship was resolved. Before loading, the
// key read from the row counts; afterwards the target pointer does, since it may have been
// changed, and 0 means no related record.
qint64 ModelContext::slotKey(const Record::RelationSlot& slot)
{
    if (!slot.loaded)
        return slot.targetKey;
    return slot.target ? slot.target->primaryKey() : 0;
}

// Queries -------------------------------------------------------------------------------------

const ModelContext::EntityQueries& ModelContext::queries(int entityIndex)
{
    // The statements of an entity are built on first use and kept. An empty `select` marks an
    // entry not built yet, so the masks and texts here must be filled before anyone reads
    // m_queries directly, as materialise() and makeStoredRecord() do.
    EntityQueries& queries = m_queries[size_t(entityIndex)];
    if (queries.select.isEmpty()) {
        const EntityDescription& entity = m_container->schema().entity(entityIndex);
        queries.columns = SchemaSql::rowColumns(entity);
        for (int p : std::as_const(queries.columns)) {
            if (!entity.property(p).isRelationship)
                queries.rowAttributes |= Record::bit(p);
        }
        // External attributes live in tables of their own. This mask later marks them as unloaded
        // in each record made from the store.
        for (int p = 0; p < entity.propertyCount(); ++p) {
            if (!entity.property(p).isRelationship && entity.property(p).attribute.externalStorage)
                queries.externalAttributes |= Record::bit(p);
        }
        queries.select = selectOf(entityIndex, queries.columns);
        QStringList columns{quotedIdentifier(keyColumn())};
        QStringList parameters{QStringLiteral("?1")};
        // The key is always parameter 1, so the list already holds one entry and the columns
        // follow in order: two columns give ?2 and ?3. Whoever binds the insert must go through
        // `columns` in this same order.
        for (int p : std::as_const(queries.columns)) {
            columns.append(quotedIdentifier(entity.property(p).name));
            parameters.append(QStringLiteral("?%1").arg(parameters.size() + 1));
        }
        queries.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(quotedIdentifier(entity.name), columns.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")));
        for (int p = 0; p < entity.propertyCount(); ++p) {
            if (entity.property(p).isRelationship || !entity.property(p).attribute.externalStorage)
                continue;
            const QString table = quotedIdentifier(entity.externalTable(p));
            const QString key = quotedIdentifier(keyColumn());
            // All three statements take the key as ?1; the insert adds the value as ?2 and its
            // digest as ?3.
            queries.externalRead.insert(p, QStringLiteral("SELECT value FROM %1 WHERE %2 = ?1").arg(table, key));
            queries.externalDelete.insert(p, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(table, key));
            queries.externalInsert.insert(p, QStringLiteral("INSERT INTO %1 (%2, value, digest) VALUES (?1, ?2, ?3)").arg(table, key));
        }
    }
    return queries;
}

// Returns a negative index for an unknown name and fills `error` only then, so callers test the
// index and not the error.
int ModelContext::entityIndexOrFail(const QString& name, PersistenceError& error) const
{
    const int index = m_container->schema().entityIndex(name);
    if (index < 0)
        error = {PersistenceError::Kind::invalidRequest, 0, QStringLiteral("unknown entity ") + name};
    return index;
}

// Looks only in memory and never reads the store: an identifier of another store, an unknown
// entity or a record not made yet gives no record.
Record* ModelContext::registered(const PersistentIdentifier& identifier) const
{
    if (identifier.storeIdentifier != m_storeIdentifier)
        return nullptr;
    const int entity = m_container->schema().entityIndex(identifier.entityName);
    if (entity < 0)
        return nullptr;
    return m_registered[size_t(entity)].value(identifier.primaryKey);
}

qsizetype ModelContext::registeredCount(const QString& entityName) const
{
    const int entity = m_container->schema().entityIndex(entityName);
    return entity < 0 ? 0 : qsizetype(m_registered[size_t(entity)].size());
}

void ModelContext::registerRecord(Record* record)
{
    m_registered[size_t(record->m_entity)].insert(record->m_key, record);
}

// The record goes along with its key so that the map can tell which record the removal is meant
// for.
void ModelContext::unregisterRecord(Record* record)
{
    m_registered[size_t(record->m_entity)].remove(record->m_key, record);
}

// Column 0 is always the key and the property at position i of `columns` is column i + 1. Every
// reader of these rows relies on that layout.
QString ModelContext::selectOf(int entityIndex, const QList<int>& columns)
{
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    QStringList names{column(keyColumn())};
    for (int p : columns)
        names.append(column(entity.property(p).name));
    return QStringLiteral("SELECT %1 FROM %2 AS t").arg(names.join(QStringLiteral(", ")), quotedIdentifier(entity.name));
}

namespace {

// How many rows a long read takes between two looks at its cancellation.
constexpr qsizetype rowsBetweenLooks = 256;

PersistenceError cancelledRead()
{
    return {PersistenceError::Kind::cancelled, 0, {}};
}

// Collects the tested properties of the whole tree as bits. Combining nodes carry property -1 and
// add nothing themselves, only through their children.
void addPredicateProperties(const PredicateNode* node, quint64& properties)
{
    if (!node)
        return;
    if (node->property >= 0 && node->property < 64)
        properties |= quint64(1) << node->property;
    addPredicateProperties(node->left.get(), properties);
    addPredicateProperties(node->right.get(), properties);
}

} // namespace

// Chooses the columns of a partial read. The result keeps the order of the full column list and is
// a subset of it, which lets other methods recognise a full read by comparing sizes alone.
QList<int> ModelContext::fetchedColumns(int entityIndex, const FetchDescriptor<>& descriptor)
{
    const EntityQueries& query = queries(entityIndex);
    if (descriptor.propertiesToFetch.isEmpty())
        return query.columns;
    // The caller's properties, the sort's and the filter's are joined: sorting and matching
    // unsaved changes happen in memory and would otherwise make each record read the rest of its
    // row.
    quint64 wanted = 0;
    for (int p : descriptor.propertiesToFetch) {
        if (p >= 0 && p < 64)
            wanted |= Record::bit(p);
    }
    for (const SortDescriptor<>& sort : descriptor.sortBy)
        wanted |= Record::bit(sort.property);
    addPredicateProperties(descriptor.predicate.node().get(), wanted);
    QList<int> columns;
    for (int p : query.columns) {
        // To-one keys are always read: they are small and relationships resolve from them.
        if (!(query.rowAttributes & Record::bit(p)) || (wanted & Record::bit(p)))
            columns.append(p);
    }
    return columns;
}

// Makes a record from the current row, or returns the one already registered for that key. The
// arena is shared by the rows of one read. queries() must have run for this entity before, as its
// masks are taken from m_queries.
Record* ModelContext::materialise(int entityIndex, const Statement& statement, const QList<int>& columns,
                                  StoredRowArena& arena)
{
    const qint64 key = statement.int64(0);
    auto& map = m_registered[size_t(entityIndex)];
    Record*& known = map.slot(key); // one lookup; nothing else touches the map until it is set
    // A known record keeps the values it has, so a fetch never overwrites unsaved changes. It may
    // therefore hold more columns than this row, or fewer.
    if (known)
        return known;
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    Record* record = makeStoredRecord(entityIndex, key, known);
    // Attributes stay as SQLite gave them until they are read; to-one keys are read now.
    record->m_row = StoredRow::read(statement, entity, columns, arena);
    record->m_undecoded = record->m_row.properties();
    // Row attributes that were not selected are marked missing: with row attributes 0111 and 0011
    // read, the mask is 0100. completeRow() fills these later.
    record->m_missing = m_queries[size_t(entityIndex)].rowAttributes & ~record->m_undecoded;
    // Statement column 0 is the key, so the properties start at 1. The counter advances for
    // attributes too, or the relationship keys would be read from the wrong columns.
    int columnIndex = 1;
    for (int p : columns) {
        if (entity.property(p).isRelationship) {
            Record::RelationSlot& slot = record->slot(p);
            slot.targetKey = statement.isNull(columnIndex) ? 0 : statement.int64(columnIndex);
            slot.loaded = false;
        }
        ++columnIndex;
    }
    return record;
}

// The common start of every record that comes from the store. `slot` is the map's own entry for
// the key, so assigning it registers the record, and no other change to the map may come between
// finding that entry and this call.
Record* ModelContext::makeStoredRecord(int entityIndex, qint64 key, Record*& slot)
{
    Record* record = m_container->schema().entity(entityIndex).factory();
    slot = record;
    record->m_context = this;
    record->m_storeIdentifier = m_storeIdentifier;
    record->m_key = key;
    record->m_persisted = true;
    record->m_unloaded |= m_queries[size_t(entityIndex)].externalAttributes;
    // From here on the context owns the record and deletes it with its other children.
    record->setParent(this);
    return record;
}

Result<QList<Record*>, PersistenceError> ModelContext::runSelect(int entity, const QString& sql,
                                                                const std::function<void(Statement&)>& bind)
{
    return runSelect(entity, sql, queries(entity).columns, bind);
}

// Runs a select whose columns are the key followed by `columns`, in that order; any other layout
// would put values into the wrong properties. `bind` may be empty. On an error or a cancellation
// no list is returned, but records already made stay registered in the context.
Result<QList<Record*>, PersistenceError> ModelContext::runSelect(int entity, const QString& sql, const QList<int>& columns,
                                                                const std::function<void(Statement&)>& bind,
                                                                const CancellationToken& cancellation)
{
    auto statement = m_database.prepare(sql);
    if (!statement)
        return fail(statement.error());
    if (bind)
        bind(*statement);
    QList<Record*> records;
    StoredRowArena arena;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            break;
        // The look falls before row 0, 256, 512 and so on, so an already cancelled read stops
        // before making its first record.
        if (records.size() % rowsBetweenLooks == 0 && cancellation.isCancelled())
            return fail(cancelledRead());
        records.append(materialise(entity, *statement, columns, arena));
    }
    return records;
}

// Asks the identity map first and the store only for a key that is not registered. The result is
// null when there is no such row, and it can be a record deleted here but not saved yet, so
// callers have to check for that.
Result<Record*, PersistenceError> ModelContext::recordForKey(int entity, qint64 key)
{
    if (Record* existing = m_registered[size_t(entity)].value(key))
        return existing;
    auto records = runSelect(entity, queries(entity).select + QStringLiteral(" WHERE t.") + quotedIdentifier(keyColumn())
                                         + QStringLiteral(" = ?1"),
                             [key](Statement& statement) { statement.bindInt64(1, key); });
    if (!records)
        return fail(records.error());
    return records->isEmpty() ? nullptr : records->first();
}

Result<Record*, PersistenceError> ModelContext::record(const PersistentIdentifier& identifier)
{
    if (identifier.storeIdentifier != m_storeIdentifier || !identifier.isValid())
        return static_cast<Record*>(nullptr);
    PersistenceError error;
    const int entity = entityIndexOrFail(identifier.entityName, error);
    if (entity < 0)
        return fail(error);
    auto found = recordForKey(entity, identifier.primaryKey);
    if (!found)
        return fail(found.error());
    // A deletion counts at once, even though the row is still in the store until the save.
    if (*found && (*found)->m_deleted)
        return static_cast<Record*>(nullptr);
    return *found;
}

// Looks through all three sets because a deletion or an insertion changes a fetch's result just as
// an edited value does. Changes to other entities do not count.
bool ModelContext::hasPendingChanges(int entity) const
{
    for (const QSet<Record*>* set : {&m_inserted, &m_changed, &m_deleted}) {
        for (const Record* record : *set) {
            if (record->m_entity == entity)
                return true;
        }
    }
    return false;
}

// Corrects a result that SQL computed from saved values. Returns true when there were pending
// changes of this entity, in which case added records stand at the end and the caller must restore
// the order.
bool ModelContext::applyPendingChanges(QList<Record*>& records, int entityIndex, const PredicateNode* node) const
{
    if (!hasPendingChanges(entityIndex))
        return false;
    // Unsaved changes count: what was changed or inserted here is tested as it is now.
    QList<Record*> current;
    QSet<Record*> seen;
    current.reserve(records.size());
    // Rows that SQL found are dropped when deleted here or when their changed values fail the
    // filter. They are noted as seen before that test, so the second pass does not look at them
    // again.
    for (Record* record : std::as_const(records)) {
        seen.insert(record);
        if (record->m_deleted || (record->m_changed && !matches(record, node)))
            continue;
        current.append(record);
    }
    // Adds what SQL could not find: new records, and changed ones whose saved values failed the
    // filter. If a title changed from "A" to "B" without a save, a fetch for "B" gets its record
    // here and a fetch for "A" loses it above.
    for (const QSet<Record*>* set : {&m_inserted, &m_changed}) {
        for (Record* record : *set) {
            if (record->m_entity == entityIndex && !record->m_deleted && !seen.contains(record) && matches(record, node)) {
                seen.insert(record);
                current.append(record);
            }
        }
    }
    records = std::move(current);
    return true;
}

// Sorts by positions first and builds the list once at the end. `sortBy` must not be empty, as
// sortOrder() reads its first entry.
void ModelContext::sortRecords(QList<Record*>& records, const EntityDescription& entity,
                               const QList<SortDescriptor<>>& sortBy) const
{
    const std::vector<qsizetype> order = sortOrder(records.size(), entity, sortBy, [&records](qsizetype i, int p) -> const QVariant& {
        return records[i]->storedValue(p);
    });
    QList<Record*> sorted;
    sorted.reserve(records.size());
    for (qsizetype index : order)
        sorted.append(records[index]);
    records = std::move(sorted);
}

// Returns the positions 0 to count - 1 in sorted order and moves nothing itself, so it serves
// records and plain rows alike. Every value is asked for once per descriptor and turned into a
// number, which keeps collation and variant conversion out of the comparisons. `sortBy` must have
// at least one entry and valid attributes.
std::vector<qsizetype> ModelContext::sortOrder(qsizetype count, const EntityDescription& entity,
                                               const QList<SortDescriptor<>>& sortBy,
                                               const std::function<const QVariant&(qsizetype, int)>& valueOf)
{
    // One key per record and descriptor, made once: text by its rank under the collator.
    struct Column {
        bool ascending = true;
        std::vector<double> number;
        std::vector<char> present; // not vector<bool>: read once per comparison
    };
    // The user's locale orders text; the C locale (no language chosen) would compare code
    // points, so it takes the language-neutral order instead.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare by value, which places "Pièce 2" before "Pièce 10".
    collator.setNumericMode(true);
    std::vector<Column> columns(size_t(sortBy.size()));
    for (qsizetype s = 0; s < sortBy.size(); ++s) {
        const int p = sortBy[s].property;
        const AttributeDescription& attribute = entity.property(p).attribute;
        Column& column = columns[size_t(s)];
        column.ascending = sortBy[s].ascending;
        column.present.reserve(size_t(count));
        column.number.reserve(size_t(count));
        const bool textual = attribute.type == AttributeType::string || attribute.type == AttributeType::url;
        std::vector<QString> texts;
        for (qsizetype i = 0; i < count; ++i) {
            const QVariant& value = valueOf(i, p);
            // Presence is kept apart from the number, since an absent value is stored as 0 and
            // would otherwise tie with a real 0.
            column.present.push_back(value.isValid());
            // Text is only collected here; its numbers are added after the loop, when the ranks of
            // all texts are known. `number` thus still ends up with one entry per position.
            if (textual)
                texts.push_back(attribute.type == AttributeType::url ? value.toUrl().toString() : value.toString());
            else if (attribute.type == AttributeType::date)
                column.number.push_back(value.isValid() ? double(value.toDateTime().toMSecsSinceEpoch()) : 0.0);
            else
                column.number.push_back(value.toDouble());
        }
        if (textual) {
            for (int rank : CollationRanks::of(texts, collator))
                column.number.push_back(rank);
        }
    }
    std::vector<qsizetype> order(static_cast<size_t>(count));
    const AttributeType firstType = entity.property(sortBy.first().property).attribute.type;
    if (columns.size() == 1 && (firstType == AttributeType::string || firstType == AttributeType::url)) {
        // One text order: ranks are small integers, so a counting sort keeps ties in place
        // (absent values as the lowest rank).
        const Column& column = columns.front();
        // Counts per bucket become start positions. For ranks 2, 1 and an absent value the buckets
        // are 3, 2 and 0, the sums are 0, 1, 1, 2, 3, and the resulting order is 2, 1, 0. Ranks
        // must stay below `count` to fit the array.
        std::vector<qsizetype> starts(size_t(count) + 2, 0);
        const auto bucket = [&column](size_t i) {
            return column.present[i] ? size_t(column.number[i]) + 1 : size_t(0);
        };
        const size_t buckets = size_t(count) + 1;
        for (size_t i = 0; i < size_t(count); ++i) {
            const size_t b = bucket(i);
            // Descending order mirrors the bucket instead of reversing the result, so equal texts
            // keep their incoming order both ways. Absent values then come last.
            ++starts[(column.ascending ? b : buckets - 1 - b) + 1];
        }
        std::partial_sum(starts.begin(), starts.end(), starts.begin());
        for (size_t i = 0; i < size_t(count); ++i) {
            const size_t b = bucket(i);
            // Each placement moves its bucket's start on by one, so the next position with the
            // same text lands right behind.
            order[size_t(starts[column.ascending ? b : buckets - 1 - b]++)] = qsizetype(i);
        }
    } else {
        std::iota(order.begin(), order.end(), 0);
        // Later descriptors are consulted only when the earlier ones tie, and a tie in all of them
        // returns false, which leaves the incoming order to the stable sort. Two absent values
        // tie, as both hold the same filler number.
        std::stable_sort(order.begin(), order.end(), [&columns](qsizetype a, qsizetype b) {
        for (const Column& column : columns) {
            int c = 0;
            const bool hasA = column.present[size_t(a)];
            const bool hasB = column.present[size_t(b)];
            if (hasA != hasB)
                c = hasA ? 1 : -1; // absent values first
            else if (column.number[size_t(a)] < column.number[size_t(b)])
                c = -1;
            else if (column.number[size_t(b)] < column.number[size_t(a)])
                c = 1;
            if (c != 0)
                return column.ascending ? c < 0 : c > 0;
        }
        return false;
        });
    }
    return order;
}

// Checks the order, compiles the filter and puts the select together, without any ORDER BY or
// LIMIT: the caller adds the key order, and sorting and cutting happen in memory. The values to
// bind are added to `bindings`, whose entry i belongs to parameter i + 1. `keyCondition` is SQL
// text of the context itself that narrows the read to some keys.
Result<QString, PersistenceError> ModelContext::fetchSql(int entityIndex, const FetchDescriptor<>& descriptor,
                                                        const QList<int>& columns, QList<Binding>& bindings,
                                                        const QString& keyCondition)
{
    PersistenceError error;
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    for (const SortDescriptor<>& sort : descriptor.sortBy) {
        const int p = sort.property;
        // External values, lists and raw data have no number or rank for sortOrder() to use. The
        // range check comes first because the tests after it index the entity's properties.
        if (!hasProperty(entity, p) || entity.property(p).isRelationship || entity.property(p).attribute.externalStorage
            || entity.property(p).attribute.type == AttributeType::stringList
            || entity.property(p).attribute.type == AttributeType::data)
            return fail(PersistenceError{PersistenceError::Kind::invalidRequest, 0,
                                         entity.name + QStringLiteral(": cannot sort by ") + propertyLabel(entity, p)});
    }
    QString where;
    if (!compile(entity, descriptor.predicate.node().get(), where, bindings, error))
        return fail(error);
    // Equal sizes mean the full column list, since `columns` is a subset of it, and the prepared
    // text can be used as it is.
    QString sql = columns.size() == queries(entityIndex).columns.size() ? queries(entityIndex).select : selectOf(entityIndex, columns);
    QStringList conditions;
    // The parentheses keep an OR inside the filter from binding wrongly to the key condition: `(a
    // OR b) AND key` is not `a OR b AND key`.
    if (!descriptor.predicate.matchesAll())
        conditions.append(QLatin1Char('(') + where + QLatin1Char(')'));
    if (!keyCondition.isEmpty())
        conditions.append(keyCondition);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql;
}

// Fetches in this order: saved rows by SQL, then unsaved changes, the sort, the limit and finally
// the batches for partial records. The limit has to wait for the sort and the pending changes, or
// it could cut off records that belong at the front.
Result<QList<Record*>, PersistenceError> ModelContext::fetchRecords(const QString& entityName,
                                                                    const FetchDescriptor<>& descriptor)
{
    PersistenceError error;
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    const QList<int> columns = fetchedColumns(entityIndex, descriptor);
    QList<Binding> bindings;
    auto sql = fetchSql(entityIndex, descriptor, columns, bindings);
    if (!sql)
        return fail(sql.error());
    // Key order is the base order: it is the result when no sort is asked for, and it decides
    // between records that sort as equal.
    auto rows = runSelect(entityIndex, *sql + QStringLiteral(" ORDER BY t.") + quotedIdentifier(keyColumn()), columns,
                          [&bindings](Statement& statement) {
                              for (qsizetype i = 0; i < bindings.size(); ++i)
                                  ValueCoding::bind(statement, int(i + 1), bindings[i].attribute, bindings[i].value);
                          },
                          descriptor.cancellation);
    if (!rows) {
        if (!rows.error().isCancellation())
            OVRANE_LOG_WARNING("persistence") << "fetch of" << entity.name << "failed:" << rows.error().message;
        return fail(rows.error());
    }
    QList<Record*> records = std::move(*rows);
    // applyPendingChanges() stands first so that it runs in every case; only the return to key
    // order is skipped when a sort follows anyway.
    if (applyPendingChanges(records, entityIndex, descriptor.predicate.node().get()) && descriptor.sortBy.isEmpty())
        std::sort(records.begin(), records.end(), [](const Record* a, const Record* b) { return a->m_key < b->m_key; });
    if (!descriptor.sortBy.isEmpty()) {
        // A long read's order decodes every record's values and collates them (seconds for a
        // large catalogue): cancelled, it stops looking at them and the read fails as cancelled.
        bool stopped = false;
        qsizetype reads = 0;
        // The callback returns a reference, so the placeholder must outlive the call.
        static const QVariant skipped;
        const std::vector<qsizetype> order = sortOrder(records.size(), entity, descriptor.sortBy,
                                                       [&](qsizetype i, int p) -> const QVariant& {
            // Looks at the token at every 256th value asked for. Once stopped, all further values
            // are the placeholder, which ends the decoding quickly although sortOrder() itself
            // runs on to its end.
            if (!stopped && ++reads % rowsBetweenLooks == 0)
                stopped = descriptor.cancellation.isCancelled();
            return stopped ? skipped : records[i]->storedValue(p);
        });
        // An order computed from placeholders is meaningless and must be thrown away here.
        if (stopped || descriptor.cancellation.isCancelled())
            return fail(cancelledRead());
        QList<Record*> sorted;
        sorted.reserve(records.size());
        for (qsizetype index : order)
            sorted.append(records[index]);
        records = std::move(sorted);
    }
    if (descriptor.fetchLimit >= 0 && records.size() > descriptor.fetchLimit)
        records.resize(descriptor.fetchLimit);
    // Fewer columns than the full list means the records made by this fetch lack attributes, so
    // they are grouped for a later joint read. This comes after the limit, so only the records
    // handed out are grouped.
    if (columns.size() != queries(entityIndex).columns.size())
        batchIncompleteRecords(records);
    return records;
}

// Fetches in two halves -----------------------------------------------------------------------

Result<StoredRows, PersistenceError> ModelContext::readRows(const QString& entityName, const FetchDescriptor<>& descriptor,
                                                            const QList<int>& decodedProperties)
{
    // Reads the whole key range on this context's own connection, then has the single part put in
    // order. The rows are plain data and no record is made or registered.
    auto rows = readRowsInRange(entityName, descriptor, decodedProperties, std::nullopt);
    if (!rows)
        return rows;
    const EntityDescription& entity = m_container->schema().entity(rows->entity);
    std::vector<StoredRows> parts;
    parts.push_back(std::move(*rows));
    return joinInOrder(std::move(parts), entity);
}

// Splits the table into ranges of keys, reads each on a context and connection of its own, and
// joins the parts into one ordered answer. It uses no existing context, so the identity maps and
// unsaved changes of other contexts play no part; those are applied at adoption.
Result<StoredRows, PersistenceError> ModelContext::readRowsInParallel(ModelContainer& container, const QString& entityName,
                                                                      const FetchDescriptor<>& descriptor,
                                                                      const QList<int>& decodedProperties)
{
    auto first = container.makeContext();
    if (!first)
        return fail(first.error());
    ModelContext& context = **first;
    PersistenceError error;
    const int entityIndex = context.entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    const EntityDescription& entity = container.schema().entity(entityIndex);
    auto bounds = context.m_database.prepare(QStringLiteral("SELECT min(%1), max(%1) FROM %2")
                                                 .arg(quotedIdentifier(keyColumn()), quotedIdentifier(entity.name)));
    if (!bounds)
        return fail(bounds.error());
    auto row = bounds->step();
    if (!row)
        return fail(row.error());
    // An empty table has no smallest or largest key. The pair 0 and -1 then gives a span of 0, and
    // so a single part.
    const qint64 low = bounds->isNull(0) ? 0 : bounds->int64(0);
    const qint64 high = bounds->isNull(1) ? -1 : bounds->int64(1);
    *bounds = Statement();
    // Keys are nearly always a dense run: equal ranges of keys are parts of about equal size,
    // each worth a thread (and a connection) only when it is large.
    const quint64 span = high >= low ? quint64(high - low) + 1 : 0;
    // The division rounds down, so a second part is used only from twice rowsPerReadingThread keys
    // on, and the upper bound caps the connections opened.
    const size_t parts = std::clamp<size_t>(size_t(span / rowsPerReadingThread), 1, maximumReadingThreads);
    std::vector<std::optional<Result<StoredRows, PersistenceError>>> read(parts);
    // The last range runs to `high` and takes the remainder of the division. Keys 1 to 10 in 3
    // parts give a step of 3 and the ranges 1 to 3, 4 to 6 and 7 to 10, without gap or overlap.
    const auto range = [&](size_t part) {
        const quint64 step = span / parts;
        const qint64 from = low + qint64(step * part);
        const qint64 to = part + 1 == parts ? high : low + qint64(step * (part + 1)) - 1;
        return std::pair<qint64, qint64>{from, to};
    };
    if (parts == 1) {
        read[0] = context.readRowsInRange(entityName, descriptor, decodedProperties, std::nullopt);
    } else {
        // Each part on a context of the thread that reads it.
        ParallelFor::run(parts, parts, [&](size_t part, size_t) {
            // A connection belongs to one thread at a time, so the first context cannot be shared.
            // Each part writes only its own entry of `read`, which needs no lock.
            auto own = container.makeContext();
            if (!own) {
                read[part] = fail(own.error());
                return;
            }
            read[part] = (*own)->readRowsInRange(entityName, descriptor, decodedProperties, range(part));
        });
    }
    std::vector<StoredRows> answers;
    answers.reserve(parts);
    // The parts are collected in key order whatever order they finished in, and one failed part
    // fails the whole read.
    for (auto& part : read) {
        if (!*part)
            return fail(part->error());
        answers.push_back(std::move(**part));
    }
    return joinInOrder(std::move(answers), entity);
}

// Reads rows as plain data that can pass to another thread, with the descriptor and the column
// list that adoption will need. Without `keys` the whole table is read; with them both ends are
// included. Unsaved changes are not considered here.
Result<StoredRows, PersistenceError> ModelContext::readRowsInRange(const QString& entityName, const FetchDescriptor<>& descriptor,
                                                                   const QList<int>& decodedProperties,
                                                                   std::optional<std::pair<qint64, qint64>> keys)
{
    PersistenceError error;
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    StoredRows answer;
    answer.storeIdentifier = m_storeIdentifier;
    answer.entity = entityIndex;
    answer.descriptor = descriptor;
    answer.columns = fetchedColumns(entityIndex, descriptor);
    QList<Binding> bindings;
    const QString key = QStringLiteral("t.") + quotedIdentifier(keyColumn());
    auto sql = fetchSql(entityIndex, descriptor, answer.columns, bindings,
                        keys ? QStringLiteral("%1 BETWEEN %2 AND %3").arg(key).arg(keys->first).arg(keys->second) : QString());
    if (!sql)
        return fail(sql.error());
    auto statement = m_database.prepare(*sql + QStringLiteral(" ORDER BY ") + key);
    if (!statement)
        return fail(statement.error());
    for (qsizetype i = 0; i < bindings.size(); ++i)
        ValueCoding::bind(*statement, int(i + 1), bindings[i].attribute, bindings[i].value);
    // What is decoded here is what the adopting thread would decode first: the order's values
    // and those its caller reads at once.
    quint64 decoded = 0;
    // Invalid properties and relationships in the caller's list are ignored. The sort's properties
    // need no such test, as fetchSql() has refused unusable ones by now.
    for (int p : decodedProperties) {
        if (hasProperty(entity, p) && !entity.property(p).isRelationship)
            decoded |= Record::bit(p);
    }
    for (const SortDescriptor<>& sort : descriptor.sortBy)
        decoded |= Record::bit(sort.property);
    QList<int> toOneColumns; // statement column of each to-one property
    // Pairs each to-one property with its statement column, which is one higher than its place in
    // `columns` because of the key in front.
    for (qsizetype c = 0; c < answer.columns.size(); ++c) {
        if (entity.property(answer.columns[c]).isRelationship) {
            answer.toOneProperties.append(answer.columns[c]);
            toOneColumns.append(int(c) + 1);
        }
    }
    // A range of keys holds at most as many rows as it has keys, and nearly as many: its rows
    // are placed at once, not moved again each time the vector grows.
    if (keys && keys->second >= keys->first)
        answer.rows.reserve(size_t(std::min<qint64>(keys->second - keys->first + 1, maximumReservedRows)));
    StoredRowArena arena;
    for (;;) {
        auto step = statement->step();
        if (!step)
            return fail(step.error());
        if (!*step)
            break;
        if (answer.rows.size() % rowsBetweenLooks == 0 && descriptor.cancellation.isCancelled())
            return fail(cancelledRead());
        StoredRows::Row& row = answer.rows.emplace_back();
        row.key = statement->int64(0);
        row.stored = StoredRow::read(*statement, entity, answer.columns, arena);
        // Only what the row really holds can be decoded, so a property outside the selected
        // columns drops out here.
        row.decodedMask = decoded & row.stored.properties();
        // Visits the set bits from the lowest up, clearing one each time: the mask 10100 gives
        // property 2, then property 4, then ends.
        for (quint64 left = row.decodedMask; left; left &= left - 1) {
            const int p = std::countr_zero(left);
            row.decoded[p] = ValueCoding::decode(entity.property(p).attribute, row.stored.value(entity, p));
        }
        // The keys of all rows lie in one flat list with a fixed number per row, so with two
        // to-one properties row 3 owns entries 6 and 7. An absent relationship must add its 0, or
        // every later row would shift.
        for (int column : std::as_const(toOneColumns))
            answer.toOneKeys.push_back(statement->isNull(column) ? 0 : statement->int64(column));
    }
    return answer;
}

// Joins parts given in ascending key order into one answer that keeps the first part's store,
// descriptor and columns. Rows are moved out of `parts`, never copied.
StoredRows ModelContext::joinInOrder(std::vector<StoredRows> parts, const EntityDescription& entity)
{
    if (parts.size() == 1 && parts.front().descriptor.sortBy.isEmpty())
        return std::move(parts.front());
    StoredRows answer = std::move(parts.front());
    // The first part's lists are taken out first, so that `answer` can be refilled in the new
    // order while its old rows wait in place.
    std::vector<StoredRows::Row> firstRows = std::move(answer.rows);
    std::vector<qint64> firstKeys = std::move(answer.toOneKeys);
    // Every row and its to-one keys, wherever its part holds them, in the parts' order.
    struct Place {
        StoredRows::Row* row;
        const qint64* toOneKeys;
    };
    const size_t perRow = size_t(answer.toOneProperties.size());
    std::vector<Place> places;
    size_t total = firstRows.size();
    for (size_t p = 1; p < parts.size(); ++p)
        total += parts[p].rows.size();
    places.reserve(total);
    for (size_t p = 0; p < parts.size(); ++p) {
        // The places point into these vectors, so none of them may grow or shrink until the rows
        // have been moved out.
        std::vector<StoredRows::Row>& rows = p == 0 ? firstRows : parts[p].rows;
        const std::vector<qint64>& keys = p == 0 ? firstKeys : parts[p].toOneKeys;
        for (size_t r = 0; r < rows.size(); ++r)
            places.push_back(Place{&rows[r], keys.data() + r * perRow});
    }
    // The limit is applied by the adopting context, once the changes made meanwhile are in.
    std::vector<qsizetype> order;
    if (!answer.descriptor.sortBy.isEmpty()) {
        static const QVariant none;
        // Uses the values the reading threads already decoded. A property without a decoded value
        // counts as absent.
        order = sortOrder(qsizetype(places.size()), entity, answer.descriptor.sortBy,
                          [&places](qsizetype i, int p) -> const QVariant& {
                              const QVariant* value = places[size_t(i)].row->decoded.find(p);
                              return value ? *value : none;
                          });
    } else {
        // Without a sort the parts' own order is already the key order. With one, the same order
        // settles ties.
        order.resize(places.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
    }
    answer.rows.reserve(places.size());
    answer.toOneKeys.reserve(places.size() * perRow);
    // The rows are met in another order than they lie: the next ones are asked for ahead.
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + ahead < order.size())
            __builtin_prefetch(places[size_t(order[i + ahead])].row);
        const Place& place = places[size_t(order[i])];
        answer.rows.push_back(std::move(*place.row));
        // The to-one keys move together with their row, so that row i still owns the entries from
        // i * perRow on.
        answer.toOneKeys.insert(answer.toOneKeys.end(), place.toOneKeys, place.toOneKeys + perRow);
    }
    return answer;
}

// Starts noting which keys change, in one set per entity. The watch must be taken before the rows
// are read elsewhere, or a change in between would go unnoticed. It ends with finishAdoption(), or
// with stopWatchingChanges() when the rows are never adopted.
quint64 ModelContext::watchChanges()
{
    const quint64 watch = m_nextWatch++;
    m_watches.insert(watch, std::vector<QSet<qint64>>(m_registered.size()));
    return watch;
}

void ModelContext::stopWatchingChanges(quint64 watch)
{
    m_watches.remove(watch);
}

// Adds each changed key to all open watches, whichever entity their rows are of. Entities the
// schema does not know are skipped.
void ModelContext::noteWatchedChanges(const ContextChanges& changes)
{
    if (m_watches.isEmpty())
        return;
    const Schema& schema = m_container->schema();
    changes.forEachIdentifier([&](const PersistentIdentifier& identifier) {
        const int entity = schema.entityIndex(identifier.entityName);
        if (entity < 0)
            return;
        for (auto& watch : m_watches)
            watch[size_t(entity)].insert(identifier.primaryKey);
    });
}

// Adopts everything in one go; a caller that wants to spread the work calls adoptSomeRows()
// repeatedly and then finishAdoption() once.
Result<QList<Record*>, PersistenceError> ModelContext::adoptRows(StoredRows rows, quint64 watch)
{
    RowAdoption adoption(std::move(rows), watch);
    adoptSomeRows(adoption, adoption.rowCount());
    return finishAdoption(adoption);
}

// Makes records of up to `count` further rows and returns true while rows are left, so a caller
// can loop on it and do other work in between. A row whose record exists already only contributes
// that record, and its own values are ignored.
bool ModelContext::adoptSomeRows(RowAdoption& adoption, qsizetype count)
{
    StoredRows& rows = adoption.m_rows;
    // Rows of another store are refused at the end.
    if (rows.storeIdentifier != m_storeIdentifier || rows.entity < 0 || size_t(rows.entity) >= m_registered.size()) {
        // Jumping to the end makes the adoption count as complete, so a caller's loop ends and
        // finishAdoption() reports the error.
        adoption.m_next = rows.rows.size();
        return false;
    }
    const int entityIndex = rows.entity;
    const quint64 rowAttributes = queries(entityIndex).rowAttributes;
    // What was saved or merged up to now; what comes later is read again at the end.
    const auto watched = m_watches.constFind(adoption.m_watch);
    // An unknown watch, or one without changes for this entity, gives no set, which spares the
    // lookup for every row.
    const QSet<qint64>* changed = watched == m_watches.cend() || watched->empty() ? nullptr : &(*watched)[size_t(entityIndex)];
    if (changed && changed->isEmpty())
        changed = nullptr;
    auto& map = m_registered[size_t(entityIndex)];
    if (adoption.m_next == 0) {
        map.reserve(map.size() + rows.rows.size());
        adoption.m_records.reserve(qsizetype(rows.rows.size()));
        adoption.m_keys.reserve(rows.rows.size());
    }
    const size_t perRow = size_t(rows.toOneProperties.size());
    // A negative count is taken as 0, and the sum is capped at the number of rows.
    const size_t end = std::min(rows.rows.size(), adoption.m_next + size_t(std::max<qsizetype>(count, 0)));
    for (size_t i = adoption.m_next; i < end; ++i) {
        StoredRows::Row& row = rows.rows[i];
        // A row saved or merged here since the read began may be another now: read again at the end.
        if (changed && changed->contains(row.key))
            continue;
        // The row is tested by key against the map now, not when it was read, so a record fetched
        // or inserted here in the meantime is found and kept.
        Record*& known = map.slot(row.key);
        if (!known) {
            Record* record = makeStoredRecord(entityIndex, row.key, known);
            record->m_row = std::move(row.stored);
            record->m_values = std::move(row.decoded);
            // Values decoded by the reading thread come along ready; the remaining properties of
            // the row are still to be decoded, and row attributes in neither group are missing.
            record->m_undecoded = record->m_row.properties() & ~row.decodedMask;
            record->m_missing = rowAttributes & ~record->m_row.properties();
            for (size_t k = 0; k < perRow; ++k) {
                Record::RelationSlot& slot = record->slot(rows.toOneProperties[qsizetype(k)]);
                // `i` is the row's place in the whole answer, not in this slice, so the flat key
                // list stays aligned over several calls.
                slot.targetKey = rows.toOneKeys[i * perRow + k];
                slot.loaded = false;
            }
        }
        // Records and keys grow together, so that finishAdoption() can find a record's key by
        // position. Skipped rows appear in neither list.
        adoption.m_records.append(known);
        adoption.m_keys.push_back(row.key);
    }
    adoption.m_next = end;
    return !adoption.isComplete();
}

// Ends an adoption: makes the remaining records, reads again what changed since the watch began,
// applies unsaved changes, and restores order and limit. It consumes the adoption and closes its
// watch, so it may run only once for each.
Result<QList<Record*>, PersistenceError> ModelContext::finishAdoption(RowAdoption& adoption)
{
    StoredRows& rows = adoption.m_rows;
    if (rows.storeIdentifier != m_storeIdentifier || rows.entity < 0 || size_t(rows.entity) >= m_registered.size()) {
        m_watches.remove(adoption.m_watch);
        return fail(PersistenceError{PersistenceError::Kind::invalidRequest, 0, QStringLiteral("rows of another store")});
    }
    // Rows not made into records yet are made now, while the watch still says which to leave.
    adoptSomeRows(adoption, qsizetype(rows.rows.size() - adoption.m_next));
    // Taking the sets out ends the watch. From here on they are a fixed list of keys, unaffected
    // by the reads that follow.
    const std::vector<QSet<qint64>> watched = m_watches.take(adoption.m_watch);
    const int entityIndex = rows.entity;
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    const QSet<qint64> changed = watched.empty() ? QSet<qint64>() : watched[size_t(entityIndex)];
    QList<Record*> records = std::move(adoption.m_records);
    if (!changed.isEmpty()) {
        // Records made before a change landed are read again with the rows left for the end.
        qsizetype kept = 0;
        // Closes the gaps in place. With keys 4, 7, 9 and a change to 7, the records of 4 and 9
        // move to positions 0 and 1 and the list is cut to 2.
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (!changed.contains(adoption.m_keys[size_t(i)]))
                records[kept++] = records[i];
        }
        records.resize(kept);
    }
    adoption.m_keys.clear();
    const FetchDescriptor<>& descriptor = rows.descriptor;
    bool reordered = false;
    if (!changed.isEmpty()) {
        // The keys are the store's own integers, written as literals.
        QStringList literals;
        literals.reserve(changed.size());
        for (qint64 key : changed)
            literals.append(QString::number(key));
        QList<Binding> bindings;
        // The original filter is applied again to just the changed keys. A record that no longer
        // matches stays out, one deleted elsewhere is not found, and one inserted after the read
        // now gets in.
        auto sql = fetchSql(entityIndex, descriptor, rows.columns, bindings,
                            QStringLiteral("t.") + quotedIdentifier(keyColumn()) + QStringLiteral(" IN (")
                                + literals.join(u',') + QLatin1Char(')'));
        if (!sql)
            return fail(sql.error());
        auto reread = runSelect(entityIndex, *sql, rows.columns, [&bindings](Statement& statement) {
            for (qsizetype i = 0; i < bindings.size(); ++i)
                ValueCoding::bind(statement, int(i + 1), bindings[i].attribute, bindings[i].value);
        });
        if (!reread)
            return fail(reread.error());
        records.append(*reread);
        reordered = true;
    }
    // The call stands left of `||` so that it always runs, even when the reread has already broken
    // the order.
    reordered = applyPendingChanges(records, entityIndex, descriptor.predicate.node().get()) || reordered;
    if (reordered) {
        if (descriptor.sortBy.isEmpty())
            std::sort(records.begin(), records.end(), [](const Record* a, const Record* b) { return a->m_key < b->m_key; });
        else
            sortRecords(records, entity, descriptor.sortBy);
    }
    // The limit could not be applied while reading, because records removed or added since then
    // shift what falls within it.
    if (descriptor.fetchLimit >= 0 && records.size() > descriptor.fetchLimit)
        records.resize(descriptor.fetchLimit);
    if (rows.columns.size() != queries(entityIndex).columns.size())
        batchIncompleteRecords(records);
    // The rows are records now: their memory is given back on a worker, not in this turn.
    BackgroundTask::release(std::exchange(adoption.m_rows, StoredRows{}));
    return records;
}

// Groups records that lack columns, in the order given, so that neighbours in a list are completed
// by one statement. Each call starts a batch of its own, even when an earlier one still has room.
void ModelContext::batchIncompleteRecords(const QList<Record*>& records)
{
    std::vector<qint64>* batch = nullptr;
    for (Record* record : records) {
        // Complete records need no batch, and one that already has a batch stays in it.
        if (!record->m_missing || record->m_batch >= 0)
            continue;
        if (!batch || qsizetype(batch->size()) == rowBatchSize) {
            record->m_batch = qint32(m_rowBatches.size());
            // The pointer is replaced at every new batch, because adding to the list may move the
            // batches already in it.
            batch = &m_rowBatches.emplace_back();
            batch->reserve(size_t(rowBatchSize));
        }
        record->m_batch = qint32(m_rowBatches.size() - 1);
        batch->push_back(record->m_key);
    }
}

// Reads the missing columns of a record and, in the same statement, those of its whole batch. The
// record must really lack something, or the key list would be empty. Values the records already
// have are not touched: the new columns go to m_rest next to the first row.
void ModelContext::completeRow(Record* record)
{
    const int entityIndex = record->m_entity;
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    const EntityQueries& query = queries(entityIndex);
    // Every record of the batch lacks the same columns: those its fetch did not read.
    const quint64 fetched = record->m_row.properties();
    QList<int> rest;
    for (int p : query.columns) {
        if ((query.rowAttributes & Record::bit(p)) && !(fetched & Record::bit(p)))
            rest.append(p);
    }
    const qint32 batch = record->m_batch;
    std::vector<qint64> keys;
    // Taking the keys out leaves the batch's place in m_rowBatches, since other records refer to
    // batches by index.
    if (batch >= 0)
        keys = std::move(m_rowBatches[size_t(batch)]);
    // Covers a record without a batch, and one whose key is no longer in its batch's list.
    if (std::find(keys.cbegin(), keys.cend(), record->m_key) == keys.cend())
        keys.push_back(record->m_key);
    QHash<qint64, Record*> waiting;
    waiting.reserve(qsizetype(keys.size()));
    QString literals;
    const auto& map = m_registered[size_t(entityIndex)];
    for (qint64 key : keys) {
        Record* member = key == record->m_key ? record : map.value(key);
        // Keys may have lost their record, or its row may have been completed since. Only members
        // that first read exactly the same columns fit the column list built above.
        if (member && member->m_missing && member->m_row.properties() == fetched) {
            waiting.insert(key, member);
            if (!literals.isEmpty())
                literals += QLatin1Char(',');
            literals += QString::number(key);
        }
    }
    // The keys are the store's own integers, written as literals: one statement per batch.
    auto statement = m_database.prepare(selectOf(entityIndex, rest) + QStringLiteral(" WHERE t.") + quotedIdentifier(keyColumn())
                                        + QStringLiteral(" IN (") + literals + QLatin1Char(')'));
    Result<void, PersistenceError> read;
    if (statement) {
        StoredRowArena arena;
        read = statement->forEachRow([&] {
            // Taking a member out as its row arrives leaves in `waiting` just the ones without a
            // row, which both the failure and the success path below depend on.
            Record* member = waiting.take(statement->int64(0));
            if (!member)
                return;
            member->m_rest = StoredRow::read(*statement, entity, rest, arena);
            // The missing attributes become undecoded ones, so they are now decoded from m_rest
            // when read. The order matters, as the mask is cleared next.
            member->m_undecoded |= member->m_missing;
            member->m_missing = 0;
            member->m_batch = -1;
            // The snapshot lacks the same columns, and its masks have to move along with the
            // record's.
            if (member->m_snapshot) {
                member->m_snapshot->undecoded |= member->m_snapshot->missing;
                member->m_snapshot->missing = 0;
            }
        });
    } else {
        read = fail(statement.error());
    }
    if (!read) {
        // Reads of a record never fail: the values stay unread until the next read tries again.
        OVRANE_LOG_WARNING("persistence") << "read of" << entity.name << "failed:" << read.error().message;
        // Only members still waiting go back into the batch; those completed before the error keep
        // their values.
        if (batch >= 0) {
            std::vector<qint64> left;
            for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
                left.push_back(it.key());
            m_rowBatches[size_t(batch)] = std::move(left);
        }
        return;
    }
    // A row no longer in the store was deleted by another connection: what was not read is absent.
    for (Record* member : std::as_const(waiting)) {
        member->m_missing = 0;
        member->m_batch = -1;
        if (member->m_snapshot)
            member->m_snapshot->missing = 0;
    }
}

// Counts in SQL only when the saved rows tell the truth, and otherwise fetches the records so that
// unsaved changes count. The limit caps both ways alike.
Result<qint64, PersistenceError> ModelContext::fetchCount(const QString& entityName, const FetchDescriptor<>& descriptor)
{
    PersistenceError error;
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    if (hasPendingChanges(entityIndex)) {
        auto records = fetchRecords(entityName, descriptor);
        if (!records)
            return fail(records.error());
        return qint64(records->size());
    }
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    QString where;
    QList<Binding> bindings;
    if (!compile(entity, descriptor.predicate.node().get(), where, bindings, error))
        return fail(error);
    // Without a filter the statement stays the bare count, which SQLite answers from the
    // smallest index instead of reading every row.
    QString sql = QStringLiteral("SELECT count(*) FROM %1 AS t").arg(quotedIdentifier(entity.name));
    // No parentheses are needed here, as the filter is the only condition.
    if (!descriptor.predicate.matchesAll())
        sql += QStringLiteral(" WHERE ") + where;
    auto statement = m_database.prepare(sql);
    if (!statement)
        return fail(statement.error());
    for (qsizetype i = 0; i < bindings.size(); ++i)
        ValueCoding::bind(*statement, int(i + 1), bindings[i].attribute, bindings[i].value);
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    qint64 count = statement->int64(0);
    // With 120 matches and a limit of 50 the answer is 50, the number of records a fetch would
    // return.
    if (descriptor.fetchLimit >= 0)
        count = std::min(count, descriptor.fetchLimit);
    return count;
}

// A deferred transaction takes no write lock. SQLite fixes what it sees at the first read, not at
// this statement, and all later reads see that same state until endReading().
Result<void, PersistenceError> ModelContext::beginReading()
{
    return m_database.execute(QStringLiteral("BEGIN DEFERRED"));
}

// Rolling back is enough to end a transaction that only read; anything written on this connection
// since beginReading() would be lost.
void ModelContext::endReading()
{
    m_database.rollback();
}

// Returns the table's name already quoted for use in SQL, or an empty string with `error` filled,
// which is what callers test for.
QString ModelContext::externalTableOrFail(const QString& entityName, const QString& property, PersistenceError& error) const
{
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return {};
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    const int p = entity.indexOf(property);
    if (p < 0 || entity.property(p).isRelationship || !entity.property(p).attribute.externalStorage) {
        error = PersistenceError{PersistenceError::Kind::invalidRequest, 0, QStringLiteral("not external: ") + property};
        return {};
    }
    return quotedIdentifier(entity.externalTable(p));
}

// Visits every row of the external table, also those whose digest is not known. The view passed on
// is valid only during the call, so a visitor that keeps it must copy the bytes.
Result<void, PersistenceError> ModelContext::forEachExternalDigest(const QString& entityName, const QString& property,
                                                                  const std::function<void(qint64, QByteArrayView)>& visit)
{
    PersistenceError error;
    const QString table = externalTableOrFail(entityName, property, error);
    if (table.isEmpty())
        return fail(error);
    auto statement = m_database.prepare(QStringLiteral("SELECT %1, digest FROM %2").arg(quotedIdentifier(keyColumn()), table));
    if (!statement)
        return fail(statement.error());
    return statement->forEachRow([&] {
        const QByteArrayView digest = statement->isNull(1) ? QByteArrayView() : statement->blobView(1);
        // A digest of any length but 32 bytes is passed on as an empty view, just like an absent
        // one, so a visitor has one case to handle.
        visit(statement->int64(0), digest.size() == 32 ? digest : QByteArrayView());
    });
}

// Visits the values of the given keys one at a time, in the order of the list. Keys without a row
// or with a null value are skipped silently, so the visitor may be called fewer times than there
// are keys.
Result<void, PersistenceError> ModelContext::forEachExternalValue(const QString& entityName, const QString& property,
                                                                 const QList<qint64>& keys,
                                                                 const std::function<void(qint64, QByteArrayView)>& visit)
{
    PersistenceError error;
    const QString table = externalTableOrFail(entityName, property, error);
    if (table.isEmpty())
        return fail(error);
    auto statement = m_database.prepare(QStringLiteral("SELECT value FROM %1 WHERE %2 = ?1").arg(table, quotedIdentifier(keyColumn())));
    if (!statement)
        return fail(statement.error());
    for (const qint64 key : keys) {
        // The last step left the statement on its row, and it must be reset before it takes
        // another key. This also ends the validity of the view given to the previous visit.
        statement->reset();
        statement->bindInt64(1, key);
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        // Read in place: a catalogue's thumbnails are gigabytes, copied once into the hash only.
        if (*row && !statement->isNull(0))
            visit(key, statement->blobView(0));
    }
    return {};
}

Result<void, PersistenceError> ModelContext::fillExternalDigests(const QString& entityName, const QString& property,
                                                                const QList<std::pair<qint64, QByteArray>>& digests)
{
    PersistenceError error;
    const QString table = externalTableOrFail(entityName, property, error);
    if (table.isEmpty())
        return fail(error);
    if (digests.isEmpty())
        return {};
    // The condition on a null digest keeps one that was stored in the meantime: it belongs to a
    // newer value than the digest computed here.
    auto statement = m_database.prepare(
        QStringLiteral("UPDATE %1 SET digest = ?2 WHERE %2 = ?1 AND digest IS NULL").arg(table, quotedIdentifier(keyColumn())));
    if (!statement)
        return fail(statement.error());
    for (const auto& [key, digest] : digests) {
        statement->bindInt64(1, key);
        statement->bindBlob(2, digest);
        if (auto done = statement->run(); !done)
            return done;
    }
    *statement = Statement();
    return m_database.commit();
}

// Loading on demand ---------------------------------------------------------------------------

void ModelContext::loadExternal(Record* record, int property)
{
    const EntityDescription& entity = record->entity();
    // The mark goes before the read, so the property counts as loaded even if the read fails; its
    // value is then whatever coerce() makes of an absent one.
    record->m_unloaded &= ~Record::bit(property);
    auto statement = m_database.prepare(queries(record->m_entity).externalRead.value(property));
    QVariant value;
    if (statement) {
        statement->bindInt64(1, record->m_key);
        auto row = statement->step();
        if (row && *row)
            value = statement->blob(0);
        else if (!row)
            OVRANE_LOG_WARNING("persistence") << "read of" << entity.name << entity.property(property).name
                                              << "failed:" << row.error().message;
    } else {
        OVRANE_LOG_WARNING("persistence") << "read of" << entity.name << "failed:" << statement.error().message;
    }
    record->setStoredValue(property, ValueCoding::coerce(entity.property(property).attribute, value));
    // A snapshot taken before the value was loaded gets it now, since this is the stored value the
    // snapshot stands for.
    if (record->m_snapshot && (record->m_snapshot->unloaded & Record::bit(property))) {
        record->m_snapshot->values[property] = record->storedValue(property);
        record->m_snapshot->unloaded &= ~Record::bit(property);
    }
}

// Resolves a relationship from the store in one of three ways: by the key in the record's own row,
// by the rows that name this record, or through a join table. Related records come through the
// identity map, so one that is already registered is reused with its unsaved changes.
void ModelContext::loadRelationship(Record* record, int property)
{
    const EntityDescription& entity = record->entity();
    Record::RelationSlot& slot = record->slot(property);
    const int destination = entity.destinationEntity[size_t(property)];
    const EntityDescription& other = m_container->schema().entity(destination);
    const int inverse = entity.inverseProperty[size_t(property)];
    // Marked before the reads below, so a failure also leaves the slot loaded and is not tried
    // again through it.
    slot.loaded = true;
    Result<QList<Record*>, PersistenceError> found = QList<Record*>();
    const auto bindKey = [key = record->m_key](Statement& statement) { statement.bindInt64(1, key); };
    switch (entity.storage[size_t(property)]) {
    case RelationshipStorage::foreignKey: {
        slot.target = nullptr;
        // Key 0 stands for no related record, and no statement is run for it. A target that is
        // missing or deleted here leaves the pointer null.
        if (slot.targetKey != 0) {
            auto target = recordForKey(destination, slot.targetKey);
            if (target && *target && !(*target)->m_deleted)
                slot.target = *target;
            else if (!target)
                found = fail(target.error());
        }
        break;
    }
    // The other side's rows hold the key, so the select compares the inverse property's column
    // with this record's key. Key order gives the targets a stable sequence.
    case RelationshipStorage::inverseKey:
        found = runSelect(destination, queries(destination).select + QStringLiteral(" WHERE t.")
                                           + quotedIdentifier(other.property(inverse).name) + QStringLiteral(" = ?1 ORDER BY t.")
                                           + quotedIdentifier(keyColumn()),
                          bindKey);
        break;
    case RelationshipStorage::joinTable: {
        // Which side of the join table this record is on decides both columns: an owner with key 5
        // looks for rows where j.owner is 5 and joins the targets by j.member, and a member does
        // the reverse.
        const bool owner = entity.joinOwner[size_t(property)];
        found = runSelect(destination, queries(destination).select
                                           + QStringLiteral(" JOIN %1 AS j ON j.%2 = t.%3 WHERE j.%4 = ?1 ORDER BY t.%3")
                                                 .arg(quotedIdentifier(entity.joinTable[size_t(property)]),
                                                      owner ? QStringLiteral("member") : QStringLiteral("owner"),
                                                      quotedIdentifier(keyColumn()),
                                                      owner ? QStringLiteral("owner") : QStringLiteral("member")),
                          bindKey);
        break;
    }
    }
    if (!found) {
        // Reads of a record never fail: the relationship reads as empty and the log says why.
        OVRANE_LOG_WARNING("persistence") << "read of" << entity.name << entity.property(property).name
                                          << "failed:" << found.error().message;
    } else if (entity.storage[size_t(property)] != RelationshipStorage::foreignKey) {
        slot.targets.clear();
        for (Record* target : std::as_const(*found)) {
            if (target->m_deleted)
                continue;
            // A record moved elsewhere here and not saved yet no longer belongs to this side.
            if (entity.storage[size_t(property)] == RelationshipStorage::inverseKey) {
                // SQL matched the saved key, but a target whose inverse is loaded may point
                // elsewhere by now. One not loaded yet still has the key from its row.
                const Record::RelationSlot& back = target->slot(inverse);
                if (back.loaded && back.target != record)
                    continue;
            }
            slot.targets.append(target);
        }
    }
    // The snapshot gets the resolved slot only if it had none of its own, so a state it recorded
    // earlier is not overwritten.
    if (record->m_snapshot) {
        Record::RelationSlot& saved = record->m_snapshot->relations[size_t(entity.relationshipOrdinal[size_t(property)])];
        if (!saved.loaded)
            saved = slot;
    }
}

#include "Persistence/ModelContext.h"

#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace {

const QString keyColumn = QString::fromLatin1(SchemaSql::keyColumn);

QString column(const QString& name)
{
    return QStringLiteral("t.") + quotedIdentifier(name);
}

// The key a to-one slot holds, whether resolved or not.
template <class Slot>
qint64 slotKey(const Slot& slot)
{
    if (!slot.loaded)
        return slot.targetKey;
    return slot.target ? slot.target->primaryKey() : 0;
}

} // namespace

ModelContext::ModelContext(ModelContainer& container, Database database)
    : m_container(&container), m_database(std::move(database)), m_storeIdentifier(container.storeIdentifier())
{
    m_registered.resize(container.schema().entities().size());
    m_queries.resize(container.schema().entities().size());
}

// Records are children of the context and go with it (QObject deletes children in one pass;
// deleting them one by one here would search the child list once per record).
ModelContext::~ModelContext() = default;

void ModelContext::setAutomaticallyMergesChanges(bool merges)
{
    QObject::disconnect(m_mergeConnection);
    if (!merges)
        return;
    m_mergeConnection = connect(m_container, &ModelContainer::contextDidSave, this,
                                [this](ModelContext* sender, const ContextChanges& changes) {
                                    if (sender != this)
                                        mergeChanges(changes);
                                });
}

// Queries -------------------------------------------------------------------------------------

const ModelContext::EntityQueries& ModelContext::queries(int entityIndex)
{
    EntityQueries& queries = m_queries[size_t(entityIndex)];
    if (queries.select.isEmpty()) {
        const EntityDescription& entity = m_container->schema().entity(entityIndex);
        queries.columns = SchemaSql::rowColumns(entity);
        QStringList names{column(keyColumn)};
        for (int p : std::as_const(queries.columns))
            names.append(column(entity.property(p).name));
        queries.select = QStringLiteral("SELECT %1 FROM %2 AS t").arg(names.join(QStringLiteral(", ")), quotedIdentifier(entity.name));
        QStringList columns{quotedIdentifier(keyColumn)};
        QStringList parameters{QStringLiteral("?1")};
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
            const QString key = quotedIdentifier(keyColumn);
            queries.externalRead.insert(p, QStringLiteral("SELECT value FROM %1 WHERE %2 = ?1").arg(table, key));
            queries.externalDelete.insert(p, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(table, key));
            queries.externalInsert.insert(p, QStringLiteral("INSERT INTO %1 (%2, value) VALUES (?1, ?2)").arg(table, key));
        }
    }
    return queries;
}

int ModelContext::entityIndexOrFail(const QString& name, PersistenceError& error) const
{
    const int index = m_container->schema().entityIndex(name);
    if (index < 0)
        error = {PersistenceError::Kind::invalidRequest, 0, QStringLiteral("unknown entity ") + name};
    return index;
}

Record* ModelContext::registered(const PersistentIdentifier& identifier) const
{
    if (identifier.storeIdentifier != m_storeIdentifier)
        return nullptr;
    const int entity = m_container->schema().entityIndex(identifier.entityName);
    if (entity < 0)
        return nullptr;
    return m_registered[size_t(entity)].value(identifier.primaryKey, nullptr);
}

void ModelContext::registerRecord(Record* record)
{
    m_registered[size_t(record->m_entity)].insert(record->m_key, record);
}

void ModelContext::unregisterRecord(Record* record)
{
    auto& map = m_registered[size_t(record->m_entity)];
    auto found = map.find(record->m_key);
    if (found != map.end() && found.value() == record)
        map.erase(found);
}

Record* ModelContext::materialise(int entityIndex, const Statement& statement)
{
    const qint64 key = statement.int64(0);
    auto& map = m_registered[size_t(entityIndex)];
    if (Record* existing = map.value(key, nullptr))
        return existing;
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    Record* record = entity.factory();
    record->m_context = this;
    record->m_storeIdentifier = m_storeIdentifier;
    record->m_key = key;
    record->m_persisted = true;
    int columnIndex = 1;
    for (int p : std::as_const(m_queries[size_t(entityIndex)].columns)) {
        const PropertyDescription& property = entity.property(p);
        if (property.isRelationship) {
            Record::RelationSlot& slot = record->slot(p);
            slot.targetKey = statement.isNull(columnIndex) ? 0 : statement.int64(columnIndex);
            slot.loaded = false;
        } else {
            record->m_values[size_t(p)] = ValueCoding::read(statement, columnIndex, property.attribute);
        }
        ++columnIndex;
    }
    for (int p = 0; p < entity.propertyCount(); ++p) {
        if (!entity.property(p).isRelationship && entity.property(p).attribute.externalStorage)
            record->m_unloaded |= Record::bit(p);
    }
    record->setParent(this);
    map.insert(key, record);
    return record;
}

Result<QList<Record*>, PersistenceError> ModelContext::runSelect(int entity, const QString& sql,
                                                                const std::function<void(Statement&)>& bind)
{
    auto statement = m_database.prepare(sql);
    if (!statement)
        return fail(statement.error());
    if (bind)
        bind(*statement);
    QList<Record*> records;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            break;
        records.append(materialise(entity, *statement));
    }
    return records;
}

Result<Record*, PersistenceError> ModelContext::recordForKey(int entity, qint64 key)
{
    if (Record* existing = m_registered[size_t(entity)].value(key, nullptr))
        return existing;
    auto records = runSelect(entity, queries(entity).select + QStringLiteral(" WHERE t.") + quotedIdentifier(keyColumn)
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
    if (*found && (*found)->m_deleted)
        return static_cast<Record*>(nullptr);
    return *found;
}

// Predicates ----------------------------------------------------------------------------------

bool ModelContext::compile(const EntityDescription& entity, const Predicate::Node* node, QString& sql,
                           QList<Binding>& bindings, PersistenceError& error) const
{
    using Kind = Predicate::Node::Kind;
    if (!node || node->kind == Kind::all) {
        sql = QStringLiteral("1");
        return true;
    }
    auto invalid = [&](const QString& what) {
        error = {PersistenceError::Kind::invalidRequest, 0, what};
        return false;
    };
    switch (node->kind) {
    case Kind::all:
        return true;
    case Kind::conjunction:
    case Kind::disjunction:
    case Kind::negation: {
        QString left;
        if (!compile(entity, node->left.get(), left, bindings, error))
            return false;
        if (node->kind == Kind::negation) {
            sql = QStringLiteral("NOT (") + left + QLatin1Char(')');
            return true;
        }
        QString right;
        if (!compile(entity, node->right.get(), right, bindings, error))
            return false;
        sql = QLatin1Char('(') + left + (node->kind == Kind::conjunction ? QStringLiteral(") AND (") : QStringLiteral(") OR ("))
            + right + QLatin1Char(')');
        return true;
    }
    case Kind::relatedTo: {
        const int p = entity.indexOf(node->property);
        if (p < 0 || entity.storage.size() <= size_t(p) || !entity.property(p).isRelationship
            || entity.storage[size_t(p)] != RelationshipStorage::foreignKey)
            return invalid(entity.name + QStringLiteral(": no to-one relationship ") + node->property);
        if (!node->value.isValid()) {
            sql = column(node->property) + QStringLiteral(" IS NULL");
            return true;
        }
        if (node->relatedEntity != entity.property(p).relationship.destination)
            return invalid(entity.name + QLatin1Char('.') + node->property + QStringLiteral(": wrong record type"));
        bindings.append({{AttributeType::integer, false, false}, node->value});
        sql = QStringLiteral("coalesce(%1 = ?%2, 0)").arg(column(node->property)).arg(bindings.size());
        return true;
    }
    case Kind::comparison:
        break;
    }
    const int p = entity.indexOf(node->property);
    if (p < 0 || entity.property(p).isRelationship || entity.property(p).attribute.externalStorage)
        return invalid(entity.name + QStringLiteral(": no attribute ") + node->property + QStringLiteral(" to filter on"));
    const AttributeDescription& attribute = entity.property(p).attribute;
    const QString name = column(node->property);
    using Op = Predicate::Operator;
    if (node->op == Op::containsText) {
        if (attribute.type != AttributeType::string)
            return invalid(node->property + QStringLiteral(": not text"));
        bindings.append({attribute, node->value});
        sql = QStringLiteral("ovrane_contains(%1, ?%2)").arg(name).arg(bindings.size());
        return true;
    }
    if (!node->value.isValid()) {
        if (node->op == Op::equal)
            sql = name + QStringLiteral(" IS NULL");
        else if (node->op == Op::notEqual)
            sql = name + QStringLiteral(" IS NOT NULL");
        else
            sql = QStringLiteral("0");
        return true;
    }
    if (attribute.type == AttributeType::stringList && node->op != Op::equal && node->op != Op::notEqual)
        return invalid(node->property + QStringLiteral(": lists compare only for equality"));
    bindings.append({attribute, ValueCoding::coerce(attribute, node->value)});
    const QString parameter = QStringLiteral("?%1").arg(bindings.size());
    switch (node->op) {
    case Op::equal:
        sql = QStringLiteral("coalesce(%1 = %2, 0)").arg(name, parameter);
        break;
    case Op::notEqual:
        sql = QStringLiteral("coalesce(%1 <> %2, 0)").arg(name, parameter);
        break;
    case Op::less:
        sql = QStringLiteral("coalesce(%1 < %2, 0)").arg(name, parameter);
        break;
    case Op::lessOrEqual:
        sql = QStringLiteral("coalesce(%1 <= %2, 0)").arg(name, parameter);
        break;
    case Op::greater:
        sql = QStringLiteral("coalesce(%1 > %2, 0)").arg(name, parameter);
        break;
    case Op::greaterOrEqual:
        sql = QStringLiteral("coalesce(%1 >= %2, 0)").arg(name, parameter);
        break;
    case Op::containsText:
        break;
    }
    return true;
}

bool ModelContext::matches(const Record* record, const Predicate::Node* node) const
{
    using Kind = Predicate::Node::Kind;
    if (!node)
        return true;
    const EntityDescription& entity = record->entity();
    switch (node->kind) {
    case Kind::all:
        return true;
    case Kind::conjunction:
        return matches(record, node->left.get()) && matches(record, node->right.get());
    case Kind::disjunction:
        return matches(record, node->left.get()) || matches(record, node->right.get());
    case Kind::negation:
        return !matches(record, node->left.get());
    case Kind::relatedTo: {
        const qint64 key = slotKey(record->slot(entity.indexOf(node->property)));
        return node->value.isValid() ? key == node->value.toLongLong() : key == 0;
    }
    case Kind::comparison:
        break;
    }
    const int p = entity.indexOf(node->property);
    const AttributeDescription& attribute = entity.property(p).attribute;
    const QVariant& stored = record->m_values[size_t(p)];
    using Op = Predicate::Operator;
    if (node->op == Op::containsText)
        return stored.isValid() && stored.toString().contains(node->value.toString(), Qt::CaseInsensitive);
    if (!node->value.isValid()) {
        if (node->op == Op::equal)
            return !stored.isValid();
        if (node->op == Op::notEqual)
            return stored.isValid();
        return false;
    }
    const QVariant value = ValueCoding::coerce(attribute, node->value);
    if (node->op == Op::equal)
        return stored.isValid() && ValueCoding::equal(attribute, stored, value);
    if (node->op == Op::notEqual)
        return stored.isValid() && !ValueCoding::equal(attribute, stored, value);
    const std::optional<int> order = ValueCoding::compare(attribute, stored, value);
    if (!order)
        return false;
    switch (node->op) {
    case Op::less:
        return *order < 0;
    case Op::lessOrEqual:
        return *order <= 0;
    case Op::greater:
        return *order > 0;
    case Op::greaterOrEqual:
        return *order >= 0;
    default:
        return false;
    }
}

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

void ModelContext::sortRecords(QList<Record*>& records, const EntityDescription& entity,
                               const QList<SortDescriptor>& sortBy) const
{
    // One key per record and descriptor, made once: text through the collator's sort keys.
    struct Column {
        bool ascending = true;
        std::vector<QCollatorSortKey> text;
        std::vector<double> number;
        std::vector<bool> present;
    };
    // The user's locale orders text; the C locale (no language chosen) would compare code
    // points, so it takes the language-neutral order instead.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<Column> columns(size_t(sortBy.size()));
    for (qsizetype s = 0; s < sortBy.size(); ++s) {
        const int p = entity.indexOf(sortBy[s].property);
        const AttributeDescription& attribute = entity.property(p).attribute;
        Column& column = columns[size_t(s)];
        column.ascending = sortBy[s].ascending;
        const bool textual = attribute.type == AttributeType::string || attribute.type == AttributeType::url;
        for (const Record* record : std::as_const(records)) {
            const QVariant& value = record->m_values[size_t(p)];
            column.present.push_back(value.isValid());
            if (textual) {
                column.text.push_back(collator.sortKey(attribute.type == AttributeType::url ? value.toUrl().toString()
                                                                                            : value.toString()));
            } else if (attribute.type == AttributeType::date) {
                column.number.push_back(value.isValid() ? double(value.toDateTime().toMSecsSinceEpoch()) : 0.0);
            } else {
                column.number.push_back(value.toDouble());
            }
        }
    }
    std::vector<qsizetype> order(size_t(records.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&columns](qsizetype a, qsizetype b) {
        for (const Column& column : columns) {
            int c = 0;
            const bool hasA = column.present[size_t(a)];
            const bool hasB = column.present[size_t(b)];
            if (hasA != hasB)
                c = hasA ? 1 : -1; // absent values first
            else if (!column.text.empty())
                c = column.text[size_t(a)].compare(column.text[size_t(b)]);
            else if (column.number[size_t(a)] < column.number[size_t(b)])
                c = -1;
            else if (column.number[size_t(b)] < column.number[size_t(a)])
                c = 1;
            if (c != 0)
                return column.ascending ? c < 0 : c > 0;
        }
        return false;
    });
    QList<Record*> sorted;
    sorted.reserve(records.size());
    for (qsizetype index : order)
        sorted.append(records[index]);
    records = std::move(sorted);
}

Result<QList<Record*>, PersistenceError> ModelContext::fetchRecords(const QString& entityName,
                                                                    const FetchDescriptor& descriptor)
{
    PersistenceError error;
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    for (const SortDescriptor& sort : descriptor.sortBy) {
        const int p = entity.indexOf(sort.property);
        if (p < 0 || entity.property(p).isRelationship || entity.property(p).attribute.externalStorage
            || entity.property(p).attribute.type == AttributeType::stringList
            || entity.property(p).attribute.type == AttributeType::data)
            return fail(PersistenceError{PersistenceError::Kind::invalidRequest, 0,
                                         entity.name + QStringLiteral(": cannot sort by ") + sort.property});
    }
    const Predicate::Node* node = descriptor.predicate.node().get();
    QString where;
    QList<Binding> bindings;
    if (!compile(entity, node, where, bindings, error))
        return fail(error);
    QString sql = queries(entityIndex).select;
    if (!descriptor.predicate.matchesAll())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY t.") + quotedIdentifier(keyColumn);
    auto rows = runSelect(entityIndex, sql, [&bindings](Statement& statement) {
        for (qsizetype i = 0; i < bindings.size(); ++i)
            ValueCoding::bind(statement, int(i + 1), bindings[i].attribute, bindings[i].value);
    });
    if (!rows) {
        OVRANE_LOG_WARNING("persistence") << "fetch of" << entity.name << "failed:" << rows.error().message;
        return fail(rows.error());
    }
    QList<Record*> records = std::move(*rows);
    if (hasPendingChanges(entityIndex)) {
        // Unsaved changes count: what was changed or inserted here is tested as it is now.
        QList<Record*> current;
        QSet<Record*> seen;
        current.reserve(records.size());
        for (Record* record : std::as_const(records)) {
            seen.insert(record);
            if (record->m_deleted || (record->m_changed && !matches(record, node)))
                continue;
            current.append(record);
        }
        for (const QSet<Record*>* set : {&m_inserted, &m_changed}) {
            for (Record* record : *set) {
                if (record->m_entity == entityIndex && !record->m_deleted && !seen.contains(record)
                    && matches(record, node)) {
                    seen.insert(record);
                    current.append(record);
                }
            }
        }
        if (descriptor.sortBy.isEmpty()) {
            std::sort(current.begin(), current.end(), [](const Record* a, const Record* b) { return a->m_key < b->m_key; });
        }
        records = std::move(current);
    }
    if (!descriptor.sortBy.isEmpty())
        sortRecords(records, entity, descriptor.sortBy);
    if (descriptor.fetchLimit >= 0 && records.size() > descriptor.fetchLimit)
        records.resize(descriptor.fetchLimit);
    return records;
}

Result<qint64, PersistenceError> ModelContext::fetchCount(const QString& entityName, const FetchDescriptor& descriptor)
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
    if (descriptor.fetchLimit >= 0)
        count = std::min(count, descriptor.fetchLimit);
    return count;
}

Result<void, PersistenceError> ModelContext::beginReading()
{
    return m_database.execute(QStringLiteral("BEGIN DEFERRED"));
}

void ModelContext::endReading()
{
    m_database.rollback();
}

Result<void, PersistenceError> ModelContext::forEachExternalValue(const QString& entityName, const QString& property,
                                                                 const std::function<void(qint64, QByteArrayView)>& visit)
{
    PersistenceError error;
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    const int p = entity.indexOf(property);
    if (p < 0 || entity.property(p).isRelationship || !entity.property(p).attribute.externalStorage)
        return fail(PersistenceError{PersistenceError::Kind::invalidRequest, 0, QStringLiteral("not external: ") + property});
    auto statement = m_database.prepare(QStringLiteral("SELECT %1, value FROM %2")
                                            .arg(quotedIdentifier(keyColumn), quotedIdentifier(entity.externalTable(p))));
    if (!statement)
        return fail(statement.error());
    while (true) {
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            break;
        if (statement->isNull(1))
            continue;
        // Read in place: a catalogue's thumbnails are gigabytes, copied once into the hash only.
        visit(statement->int64(0), statement->blobView(1));
    }
    return {};
}

// Loading on demand ---------------------------------------------------------------------------

void ModelContext::loadExternal(Record* record, int property)
{
    const EntityDescription& entity = record->entity();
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
    record->m_values[size_t(property)] = ValueCoding::coerce(entity.property(property).attribute, value);
    if (record->m_snapshot && (record->m_snapshot->unloaded & Record::bit(property))) {
        record->m_snapshot->values[size_t(property)] = record->m_values[size_t(property)];
        record->m_snapshot->unloaded &= ~Record::bit(property);
    }
}

void ModelContext::loadRelationship(Record* record, int property)
{
    const EntityDescription& entity = record->entity();
    Record::RelationSlot& slot = record->slot(property);
    const int destination = entity.destinationEntity[size_t(property)];
    const EntityDescription& other = m_container->schema().entity(destination);
    const int inverse = entity.inverseProperty[size_t(property)];
    slot.loaded = true;
    Result<QList<Record*>, PersistenceError> found = QList<Record*>();
    const auto bindKey = [key = record->m_key](Statement& statement) { statement.bindInt64(1, key); };
    switch (entity.storage[size_t(property)]) {
    case RelationshipStorage::foreignKey: {
        slot.target = nullptr;
        if (slot.targetKey != 0) {
            auto target = recordForKey(destination, slot.targetKey);
            if (target && *target && !(*target)->m_deleted)
                slot.target = *target;
            else if (!target)
                found = fail(target.error());
        }
        break;
    }
    case RelationshipStorage::inverseKey:
        found = runSelect(destination, queries(destination).select + QStringLiteral(" WHERE t.")
                                           + quotedIdentifier(other.property(inverse).name) + QStringLiteral(" = ?1 ORDER BY t.")
                                           + quotedIdentifier(keyColumn),
                          bindKey);
        break;
    case RelationshipStorage::joinTable: {
        const bool owner = entity.joinOwner[size_t(property)];
        found = runSelect(destination, queries(destination).select
                                           + QStringLiteral(" JOIN %1 AS j ON j.%2 = t.%3 WHERE j.%4 = ?1 ORDER BY t.%3")
                                                 .arg(quotedIdentifier(entity.joinTable[size_t(property)]),
                                                      owner ? QStringLiteral("member") : QStringLiteral("owner"),
                                                      quotedIdentifier(keyColumn),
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
                const Record::RelationSlot& back = target->slot(inverse);
                if (back.loaded && back.target != record)
                    continue;
            }
            slot.targets.append(target);
        }
    }
    if (record->m_snapshot) {
        Record::RelationSlot& saved = record->m_snapshot->relations[size_t(entity.relationshipOrdinal[size_t(property)])];
        if (!saved.loaded)
            saved = slot;
    }
}

// Changes -------------------------------------------------------------------------------------

void ModelContext::noteChanged(Record* record)
{
    m_changed.insert(record);
}

void ModelContext::insert(Record* record)
{
    if (!record || record->m_context == this)
        return;
    if (record->m_context || record->m_persisted || record->m_deleted) {
        OVRANE_LOG_WARNING("persistence") << "insert of a" << record->entity().name << "that belongs to a context refused";
        return;
    }
    if (&record->schema() != &m_container->schema() || record->thread() != thread()) {
        OVRANE_LOG_WARNING("persistence") << "insert of a" << record->entity().name << "of another schema or thread refused";
        return;
    }
    record->m_context = this;
    record->m_storeIdentifier = m_storeIdentifier;
    record->m_key = m_container->allocateKey(record->m_entity);
    record->m_changed = 0;
    record->setParent(this);
    registerRecord(record);
    m_inserted.insert(record);
    // The detached records linked to it come along.
    for (const Record::RelationSlot& slot : record->m_relations) {
        if (slot.target)
            insert(slot.target);
        for (Record* target : slot.targets)
            insert(target);
    }
}

void ModelContext::deleteRecord(Record* record)
{
    if (!record || record->m_context != this || record->m_deleted)
        return;
    deleteRecursively(record);
}

void ModelContext::deleteRecursively(Record* record)
{
    record->prepareMutation(-1);
    record->m_deleted = true;
    m_deleted.insert(record);
    const EntityDescription& entity = record->entity();
    for (int p : entity.relationshipIndices) {
        record->ensureLoaded(p);
        const Record::RelationSlot& slot = record->slot(p);
        const QList<Record*> targets = entity.property(p).relationship.toMany
            ? slot.targets
            : (slot.target ? QList<Record*>{slot.target} : QList<Record*>());
        const bool cascade = entity.property(p).relationship.deleteRule == DeleteRule::cascade;
        const int inverse = entity.inverseProperty[size_t(p)];
        for (Record* target : targets) {
            if (cascade && !target->m_deleted)
                deleteRecursively(target);
            target->unlinkInverse(inverse, record);
        }
    }
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_changed.isEmpty() || !m_deleted.isEmpty();
}

void ModelContext::detachRecord(Record* record)
{
    unregisterRecord(record);
    record->m_context = nullptr;
    record->m_key = 0;
    record->m_changed = 0;
    record->m_deleted = false;
    record->m_snapshot.reset();
    for (Record::RelationSlot& slot : record->m_relations) {
        slot.target = nullptr;
        slot.targetKey = 0;
        slot.targets.clear();
        slot.loaded = true;
    }
}

void ModelContext::rollback()
{
    QList<Record*> dropped;
    for (Record* record : std::as_const(m_inserted))
        dropped.append(record);
    for (Record* record : std::as_const(m_deleted)) {
        if (!record->m_persisted)
            dropped.append(record);
    }
    QList<std::pair<Record*, quint64>> restored;
    for (Record* record : std::as_const(m_changed)) {
        if (!record->m_snapshot)
            continue;
        restored.append({record, record->m_changed});
        record->m_values = std::move(record->m_snapshot->values);
        record->m_relations = std::move(record->m_snapshot->relations);
        record->m_unloaded = record->m_snapshot->unloaded;
        record->m_snapshot.reset();
        record->m_changed = 0;
        record->m_deleted = false;
    }
    m_inserted.clear();
    m_changed.clear();
    m_deleted.clear();
    for (Record* record : std::as_const(dropped))
        detachRecord(record);
    for (const auto& [record, changed] : std::as_const(restored)) {
        for (int p = 0; p < record->entity().propertyCount(); ++p) {
            if (changed & Record::bit(p)) {
                emit record->willChange(p);
                emit record->didChange(p);
            }
        }
    }
}

Result<void, PersistenceError> ModelContext::writeExternal(Record* record, int property, bool replacing)
{
    const EntityQueries& query = queries(record->m_entity);
    if (replacing) {
        auto remove = m_database.prepare(query.externalDelete.value(property));
        if (!remove)
            return fail(remove.error());
        remove->bindInt64(1, record->m_key);
        if (auto done = remove->run(); !done)
            return done;
    }
    const QVariant& value = record->m_values[size_t(property)];
    if (!value.isValid())
        return {};
    auto write = m_database.prepare(query.externalInsert.value(property));
    if (!write)
        return fail(write.error());
    write->bindInt64(1, record->m_key);
    write->bindBlob(2, value.toByteArray());
    return write->run();
}

Result<void, PersistenceError> ModelContext::writeJoinMembers(Record* record, int property, const QList<Record*>& added,
                                                              const QList<Record*>& removed)
{
    const QString table = quotedIdentifier(record->entity().joinTable[size_t(property)]);
    if (!removed.isEmpty()) {
        auto statement = m_database.prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ?1 AND member = ?2").arg(table));
        if (!statement)
            return fail(statement.error());
        for (Record* member : removed) {
            statement->bindInt64(1, record->m_key);
            statement->bindInt64(2, member->m_key);
            if (auto done = statement->run(); !done)
                return done;
        }
    }
    if (!added.isEmpty()) {
        auto statement = m_database.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (owner, member) VALUES (?1, ?2)").arg(table));
        if (!statement)
            return fail(statement.error());
        for (Record* member : added) {
            if (member->m_deleted)
                continue;
            statement->bindInt64(1, record->m_key);
            statement->bindInt64(2, member->m_key);
            if (auto done = statement->run(); !done)
                return done;
        }
    }
    return {};
}

// Binds the record's key as ?1 and the given row columns as ?2, ?3… and runs the statement.
Result<void, PersistenceError> ModelContext::runRowWrite(Statement& statement, Record* record, const QList<int>& columns)
{
    const EntityDescription& entity = record->entity();
    statement.bindInt64(1, record->m_key);
    int index = 2;
    for (int p : columns) {
        const PropertyDescription& property = entity.property(p);
        if (property.isRelationship) {
            const qint64 key = slotKey(record->slot(p));
            if (key)
                statement.bindInt64(index, key);
            else
                statement.bindNull(index);
        } else {
            ValueCoding::bind(statement, index, property.attribute, record->m_values[size_t(p)]);
        }
        ++index;
    }
    return statement.run();
}

Result<void, PersistenceError> ModelContext::writeInserted(Record* record)
{
    const EntityDescription& entity = record->entity();
    const EntityQueries& query = queries(record->m_entity);
    auto statement = m_database.prepare(query.insert);
    if (!statement)
        return fail(statement.error());
    if (auto done = runRowWrite(*statement, record, query.columns); !done)
        return done;
    *statement = Statement();
    for (int p = 0; p < entity.propertyCount(); ++p) {
        const PropertyDescription& property = entity.property(p);
        if (!property.isRelationship && property.attribute.externalStorage) {
            if (auto done = writeExternal(record, p, false); !done)
                return done;
        } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable
                   && entity.joinOwner[size_t(p)]) {
            if (auto done = writeJoinMembers(record, p, record->slot(p).targets, {}); !done)
                return done;
        }
    }
    return {};
}

Result<void, PersistenceError> ModelContext::writeUpdated(Record* record)
{
    const EntityDescription& entity = record->entity();
    QStringList assignments;
    QList<int> columns;
    for (int p : queries(record->m_entity).columns) {
        if (record->m_changed & Record::bit(p)) {
            columns.append(p);
            assignments.append(QStringLiteral("%1 = ?%2").arg(quotedIdentifier(entity.property(p).name)).arg(columns.size() + 1));
        }
    }
    if (!columns.isEmpty()) {
        auto statement = m_database.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?1")
                                                .arg(quotedIdentifier(entity.name), assignments.join(QStringLiteral(", ")),
                                                     quotedIdentifier(keyColumn)));
        if (!statement)
            return fail(statement.error());
        if (auto done = runRowWrite(*statement, record, columns); !done)
            return done;
    }
    for (int p = 0; p < entity.propertyCount(); ++p) {
        if (!(record->m_changed & Record::bit(p)))
            continue;
        const PropertyDescription& property = entity.property(p);
        if (!property.isRelationship && property.attribute.externalStorage && !(record->m_unloaded & Record::bit(p))) {
            if (auto done = writeExternal(record, p, true); !done)
                return done;
        } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable
                   && entity.joinOwner[size_t(p)]) {
            const QList<Record*>& now = record->slot(p).targets;
            const Record::RelationSlot& before = record->m_snapshot->relations[size_t(entity.relationshipOrdinal[size_t(p)])];
            if (!before.loaded) {
                auto clear = m_database.prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ?1")
                                                    .arg(quotedIdentifier(entity.joinTable[size_t(p)])));
                if (!clear)
                    return fail(clear.error());
                clear->bindInt64(1, record->m_key);
                if (auto done = clear->run(); !done)
                    return done;
                if (auto done = writeJoinMembers(record, p, now, {}); !done)
                    return done;
                continue;
            }
            QList<Record*> added;
            QList<Record*> removed;
            for (Record* member : now) {
                if (!before.targets.contains(member))
                    added.append(member);
            }
            for (Record* member : before.targets) {
                if (!now.contains(member))
                    removed.append(member);
            }
            if (auto done = writeJoinMembers(record, p, added, removed); !done)
                return done;
        }
    }
    return {};
}

Result<void, PersistenceError> ModelContext::writeDeleted(Record* record)
{
    const EntityDescription& entity = record->entity();
    QStringList statements{QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(quotedIdentifier(entity.name), quotedIdentifier(keyColumn))};
    for (int p = 0; p < entity.propertyCount(); ++p) {
        const PropertyDescription& property = entity.property(p);
        if (!property.isRelationship && property.attribute.externalStorage) {
            statements.append(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                  .arg(quotedIdentifier(entity.externalTable(p)), quotedIdentifier(keyColumn)));
        } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable) {
            statements.append(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                  .arg(quotedIdentifier(entity.joinTable[size_t(p)]),
                                       entity.joinOwner[size_t(p)] ? QStringLiteral("owner") : QStringLiteral("member")));
        }
    }
    for (const QString& sql : std::as_const(statements)) {
        auto statement = m_database.prepare(sql);
        if (!statement)
            return fail(statement.error());
        statement->bindInt64(1, record->m_key);
        if (auto done = statement->run(); !done)
            return done;
    }
    return {};
}

Result<void, PersistenceError> ModelContext::save()
{
    if (!hasChanges())
        return {};
    auto failed = [this](PersistenceError error) -> Result<void, PersistenceError> {
        m_database.rollback();
        if (error.kind != PersistenceError::Kind::busy)
            error.kind = PersistenceError::Kind::saveFailed;
        OVRANE_LOG_WARNING("persistence") << "save failed:" << error.message;
        return fail(std::move(error));
    };
    if (auto begun = m_database.begin(); !begun)
        return failed(begun.error());
    for (Record* record : std::as_const(m_inserted)) {
        if (record->m_deleted)
            continue;
        if (auto done = writeInserted(record); !done)
            return failed(done.error());
    }
    for (Record* record : std::as_const(m_changed)) {
        if (record->m_deleted)
            continue;
        if (auto done = writeUpdated(record); !done)
            return failed(done.error());
    }
    for (Record* record : std::as_const(m_deleted)) {
        if (!record->m_persisted)
            continue;
        if (auto done = writeDeleted(record); !done)
            return failed(done.error());
    }
    if (auto committed = m_database.commit(); !committed)
        return failed(committed.error());

    // Written: the pending state becomes the stored state.
    ContextChanges changes;
    changes.storeIdentifier = m_storeIdentifier;
    // Large values written to their own tables are let go: the store has them, and a read
    // brings them back, so importing thousands of thumbnails does not keep them all in memory.
    const auto releaseExternal = [](Record* record) {
        const EntityDescription& entity = record->entity();
        for (int p = 0; p < entity.propertyCount(); ++p) {
            if (!entity.property(p).isRelationship && entity.property(p).attribute.externalStorage) {
                record->m_values[size_t(p)] = QVariant();
                record->m_unloaded |= Record::bit(p);
            }
        }
    };
    for (Record* record : std::as_const(m_inserted)) {
        if (record->m_deleted)
            continue;
        changes.inserted.append(record->persistentModelID());
        record->m_persisted = true;
        record->m_changed = 0;
        releaseExternal(record);
    }
    for (Record* record : std::as_const(m_changed)) {
        if (record->m_deleted)
            continue;
        ContextChanges::Update update{record->persistentModelID(), {}};
        for (int p = 0; p < record->entity().propertyCount(); ++p) {
            if (record->m_changed & Record::bit(p))
                update.properties.append(record->entity().property(p).name);
        }
        if (!update.properties.isEmpty())
            changes.updated.append(update);
        record->m_snapshot.reset();
        record->m_changed = 0;
        releaseExternal(record);
    }
    for (Record* record : std::as_const(m_deleted)) {
        if (record->m_persisted)
            changes.deleted.append(record->persistentModelID());
        unregisterRecord(record);
        record->m_snapshot.reset();
        record->m_changed = 0;
        record->m_persisted = false;
        record->m_context = nullptr;
    }
    m_inserted.clear();
    m_changed.clear();
    m_deleted.clear();
    emit didSave(changes);
    emit m_container->contextDidSave(this, changes);
    return {};
}

void ModelContext::mergeChanges(const ContextChanges& changes)
{
    if (changes.storeIdentifier != m_storeIdentifier)
        return;
    for (const PersistentIdentifier& identifier : changes.deleted) {
        Record* record = registered(identifier);
        if (!record)
            continue;
        const EntityDescription& entity = record->entity();
        // Gone from the store: unlink it from the records here that hold it.
        for (int p : entity.relationshipIndices) {
            const Record::RelationSlot& slot = record->slot(p);
            if (!slot.loaded)
                continue;
            const QList<Record*> targets = entity.property(p).relationship.toMany
                ? slot.targets
                : (slot.target ? QList<Record*>{slot.target} : QList<Record*>());
            const int inverse = entity.inverseProperty[size_t(p)];
            for (Record* target : targets) {
                if (target->slot(inverse).loaded) {
                    emit target->willChange(inverse);
                    Record::RelationSlot& back = target->slot(inverse);
                    back.targets.removeAll(record);
                    if (back.target == record) {
                        back.target = nullptr;
                        back.targetKey = 0;
                    }
                    emit target->didChange(inverse);
                }
            }
        }
        unregisterRecord(record);
        m_inserted.remove(record);
        m_changed.remove(record);
        m_deleted.remove(record);
        record->m_snapshot.reset();
        record->m_changed = 0;
        record->m_deleted = true;
        record->m_persisted = false;
        record->m_context = nullptr;
    }
    for (const ContextChanges::Update& update : changes.updated) {
        Record* record = registered(update.identifier);
        if (!record || record->m_deleted)
            continue;
        const EntityDescription& entity = record->entity();
        QList<int> reread;
        for (const QString& name : update.properties) {
            const int p = entity.indexOf(name);
            if (p < 0 || (record->m_changed & Record::bit(p)))
                continue; // changed here and not saved: the pending value stays
            reread.append(p);
        }
        if (reread.isEmpty())
            continue;
        // The stored row as it is now, read into a throwaway record.
        auto statement = m_database.prepare(queries(record->m_entity).select + QStringLiteral(" WHERE t.")
                                            + quotedIdentifier(keyColumn) + QStringLiteral(" = ?1"));
        if (!statement)
            continue;
        statement->bindInt64(1, record->m_key);
        auto row = statement->step();
        if (!row || !*row)
            continue;
        const QList<int>& columns = m_queries[size_t(record->m_entity)].columns;
        for (int p : std::as_const(reread)) {
            const PropertyDescription& property = entity.property(p);
            emit record->willChange(p);
            if (property.isRelationship) {
                Record::RelationSlot& slot = record->slot(p);
                slot.loaded = false;
                slot.target = nullptr;
                slot.targets.clear();
                const qsizetype columnIndex = columns.indexOf(p);
                slot.targetKey = columnIndex >= 0 && !statement->isNull(int(columnIndex + 1)) ? statement->int64(int(columnIndex + 1)) : 0;
            } else if (property.attribute.externalStorage) {
                record->m_values[size_t(p)] = QVariant();
                record->m_unloaded |= Record::bit(p);
            } else {
                record->m_values[size_t(p)] = ValueCoding::read(*statement, int(columns.indexOf(p) + 1), property.attribute);
            }
            if (record->m_snapshot) {
                record->m_snapshot->values[size_t(p)] = record->m_values[size_t(p)];
                if (property.isRelationship)
                    record->m_snapshot->relations[size_t(entity.relationshipOrdinal[size_t(p)])] = record->slot(p);
                if (record->m_unloaded & Record::bit(p))
                    record->m_snapshot->unloaded |= Record::bit(p);
            }
            emit record->didChange(p);
        }
    }
    emit didMerge(changes);
}

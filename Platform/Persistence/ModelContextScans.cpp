/*
 * Reads columns or relationship counts of a whole entity straight from the database and passes
 * them to a callback, without creating or consulting records. Edits not yet saved are therefore
 * not seen. The narrower calls are wrappers: a single value goes through the row scan, and the
 * hash of counts is filled by the counting scan. Names are checked against the schema before any
 * SQL is built, so a bad request fails before the callback has run.
 */
#include "Persistence/ModelContext.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"

// The column scans: one SELECT each, values decoded as a fetch decodes them.

Result<void, PersistenceError> ModelContext::forEachStoredValue(const QString& entityName, const QString& property,
                                                                const std::function<void(qint64, const QVariant&)>& visit)
{
    // Returning true keeps the row scan going to its end, since this visitor has no way to stop
    // it.
    return forEachStoredRow(entityName, {property}, [&](qint64 key, const QList<QVariant>& values) {
        visit(key, values.first());
        return true;
    });
}

Result<void, PersistenceError> ModelContext::forEachStoredRow(const QString& entityName, const QStringList& properties,
                                                              const std::function<bool(qint64, const QList<QVariant>&)>& visit)
{
    PersistenceError error;
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    // The key is result column 0, so properties a and b are read from columns 1 and 2. An empty
    // property list still visits every key.
    QStringList columns{quotedIdentifier(keyColumn())};
    QList<const AttributeDescription*> attributes;
    for (const QString& property : properties) {
        const int p = entity.indexOf(property);
        // Relationships and externally stored attributes are refused because they have no
        // attribute column in this table.
        if (!hasProperty(entity, p) || entity.property(p).isRelationship || entity.property(p).attribute.externalStorage)
            return fail(PersistenceError{PersistenceError::Kind::invalidRequest, 0, QStringLiteral("no column ") + property});
        columns.append(quotedIdentifier(property));
        attributes.append(&entity.property(p).attribute);
    }
    // There is no ORDER BY, so callers must not count on the order of the rows.
    auto statement = m_database.prepare(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), quotedIdentifier(entity.name)));
    if (!statement)
        return fail(statement.error());
    // One list is reused for all rows; a visitor that wants to keep values has to copy them.
    QList<QVariant> values(attributes.size());
    for (;;) {
        auto row = statement->step();
        // An error can come after some rows were visited, so the visitor's results may be partial.
        if (!row)
            return fail(row.error());
        if (!*row)
            return {};
        for (qsizetype i = 0; i < attributes.size(); ++i)
            values[i] = ValueCoding::read(*statement, int(i) + 1, *attributes[i]);
        if (!visit(statement->int64(0), values)) {
            // Stopping early counts as success. The reset ends the read, which would otherwise
            // stay open on the unfinished statement.
            statement->reset();
            return {};
        }
    }
}

Result<QHash<qint64, qint64>, PersistenceError> ModelContext::storedRelationshipCounts(const QString& entityName,
                                                                                      const QString& property)
{
    // Records without related ones get no entry, so a missing key means a count of zero.
    QHash<qint64, qint64> counts;
    auto read = forEachStoredRelationshipCount(entityName, property, [&counts](qint64 key, qint64 count) { counts.insert(key, count); });
    if (!read)
        return fail(read.error());
    return counts;
}

Result<void, PersistenceError> ModelContext::forEachStoredRelationshipCount(const QString& entityName, const QString& property,
                                                                           const std::function<void(qint64, qint64)>& visit)
{
    PersistenceError error;
    const int entityIndex = entityIndexOrFail(entityName, error);
    if (entityIndex < 0)
        return fail(error);
    const EntityDescription& entity = m_container->schema().entity(entityIndex);
    const int p = entity.indexOf(property);
    if (!hasProperty(entity, p) || !entity.property(p).isRelationship || !entity.property(p).relationship.toMany)
        return fail(PersistenceError{PersistenceError::Kind::invalidRequest, 0, QStringLiteral("no to-many relationship ") + property});
    QString sql;
    if (entity.storage[size_t(p)] == RelationshipStorage::joinTable) {
        // Grouping is by the column that holds this entity's key. Rows (1, 5), (1, 6) and (2, 5)
        // give 1 a count of 2 and 2 a count of 1 from the owner side; from the member side, 5 has
        // 2 and 6 has 1.
        const QString side = entity.joinOwner[size_t(p)] ? QStringLiteral("owner") : QStringLiteral("member");
        sql = QStringLiteral("SELECT %1, count(*) FROM %2 GROUP BY %1").arg(side, quotedIdentifier(entity.joinTable[size_t(p)]));
    } else {
        // The other side keeps a foreign key to this one.
        const EntityDescription& other = m_container->schema().entity(entity.destinationEntity[size_t(p)]);
        const QString key = quotedIdentifier(other.property(entity.inverseProperty[size_t(p)]).name);
        // Rows without a foreign key belong to no record here and would otherwise form a group of
        // their own.
        sql = QStringLiteral("SELECT %1, count(*) FROM %2 WHERE %1 IS NOT NULL GROUP BY %1").arg(key, quotedIdentifier(other.name));
    }
    auto statement = m_database.prepare(sql);
    if (!statement)
        return fail(statement.error());
    return statement->forEachRow([&] { visit(statement->int64(0), statement->int64(1)); });
}

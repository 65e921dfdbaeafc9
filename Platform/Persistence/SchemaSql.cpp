/*
 * Turns a Schema into SQLite tables, brings older tables up to it and checks the outcome.
 * rowColumns() decides which properties live in an entity's own table, and creation, upgrade and
 * verification all use it, so they agree on the layout. On an existing store addMissingColumns()
 * has to come before createMissingTables(), because the latter creates indexes on to-one columns
 * that may not exist yet; verify() is meaningful after both. Each step stops at the first database
 * error and returns it. No transaction is opened here, so keeping a half-done upgrade from being
 * stored is up to the caller.
 */
#include "Persistence/SchemaSql.h"

#include "Persistence/Database.h"
#include "Text/NumberText.h"

#include <QDateTime>

namespace {

// Writes a value as SQL text for a DEFAULT clause, where the value has to be part of the
// statement. The form must match the column type given by sqlType().
QString sqlLiteral(const AttributeDescription& attribute, const QVariant& value)
{
    switch (attribute.type) {
    case AttributeType::string:
    case AttributeType::url: {
        QString text = value.toString();
        // A quote inside the text is doubled, as SQL requires: O'Hara becomes 'O''Hara'. Without
        // this the literal would end early.
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    case AttributeType::integer:
        return QString::number(value.toLongLong());
    case AttributeType::boolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case AttributeType::real:
        return QString::fromStdString(NumberText::shortest(value.toDouble()));
    case AttributeType::stringList:
        return QStringLiteral("'[]'");
    case AttributeType::date:
        // Dates are whole milliseconds since the Unix epoch, so one second after it is written as
        // 1000.
        return QString::number(value.toDateTime().toMSecsSinceEpoch());
    case AttributeType::data:
        // Bytes become a hexadecimal blob literal: 0x01 0xAB is written as X'01ab'.
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    }
    return {};
}

// Booleans and dates map to INTEGER because sqlLiteral() writes them as 0 or 1 and as
// milliseconds. String lists are kept as text.
QString sqlType(AttributeType type)
{
    switch (type) {
    case AttributeType::string:
    case AttributeType::url:
    case AttributeType::stringList:
        return QStringLiteral("TEXT");
    case AttributeType::integer:
    case AttributeType::boolean:
    case AttributeType::date:
        return QStringLiteral("INTEGER");
    case AttributeType::real:
        return QStringLiteral("REAL");
    case AttributeType::data:
        return QStringLiteral("BLOB");
    }
    return {};
}

} // namespace

// Reads entity.storage, so the entity must come from a constructed Schema. To-many relationships
// are left out because their links are held in the other entity's column or in a join table.
QList<int> SchemaSql::rowColumns(const EntityDescription& entity)
{
    QList<int> columns;
    for (int p = 0; p < entity.propertyCount(); ++p) {
        const PropertyDescription& property = entity.property(p);
        if (property.isRelationship ? entity.storage[size_t(p)] == RelationshipStorage::foreignKey
                                    : !property.attribute.externalStorage)
            columns.append(p);
    }
    return columns;
}

QString SchemaSql::columnDefinition(const EntityDescription& entity, int index)
{
    const PropertyDescription& property = entity.property(index);
    QString definition = quotedIdentifier(property.name);
    // A to-one column has no NOT NULL, so a row can exist without a related row, and ALTER TABLE
    // can add the column without a default.
    if (property.isRelationship)
        return definition + QStringLiteral(" INTEGER");
    definition += QLatin1Char(' ') + sqlType(property.attribute.type);
    // An optional attribute gets no DEFAULT even when a constant is declared, so rows that existed
    // before the column read as NULL. A required integer with the constant 3 becomes the quoted
    // name followed by INTEGER NOT NULL DEFAULT 3.
    if (!property.attribute.optional) {
        definition += QStringLiteral(" NOT NULL");
        if (property.defaultValue.kind == DefaultValue::Kind::constant) {
            const QString literal = sqlLiteral(property.attribute, property.defaultValue.constant);
            if (!literal.isEmpty())
                definition += QStringLiteral(" DEFAULT ") + literal;
        }
    }
    return definition;
}

// The statements contain no foreign key constraints, so entities can be created in any order.
// Within an entity, the table comes before the indexes on it.
QStringList SchemaSql::createStatements(const Schema& schema)
{
    QStringList statements;
    statements.append(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
                          .arg(quotedIdentifier(QString::fromLatin1(metadataTable))));
    const QString key = quotedIdentifier(QString::fromLatin1(keyColumn));
    for (const EntityDescription& entity : schema.entities()) {
        QStringList columns{key + QStringLiteral(" INTEGER PRIMARY KEY")};
        for (int p : rowColumns(entity))
            columns.append(columnDefinition(entity, p));
        // Passing both texts to one arg() call replaces the markers in a single pass, so a percent
        // marker inside a name or column definition is not taken for a placeholder.
        statements.append(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                              .arg(quotedIdentifier(entity.name), columns.join(QStringLiteral(", "))));
        for (int p = 0; p < entity.propertyCount(); ++p) {
            const PropertyDescription& property = entity.property(p);
            if (!property.isRelationship && property.attribute.externalStorage) {
                // The digest comes before the value: reading it never walks the value's
                // overflow pages.
                statements.append(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2 INTEGER PRIMARY KEY, digest BLOB, value BLOB NOT NULL)")
                                      .arg(quotedIdentifier(entity.externalTable(p)), key));
            } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::foreignKey) {
                // Finding the members of an inverseKey relationship means searching this column
                // for a key; the index avoids a scan of the whole table.
                statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                      .arg(quotedIdentifier(entity.name + QLatin1Char('_') + property.name + QStringLiteral("_index")),
                                           quotedIdentifier(entity.name), quotedIdentifier(property.name)));
            } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable
                       && entity.joinOwner[size_t(p)]) {
                // Both sides of a many-to-many carry the same table name, so only the owning side
                // issues the statements. The primary key rejects duplicate pairs and serves
                // lookups by owner, while the extra index serves lookups by member.
                const QString table = quotedIdentifier(entity.joinTable[size_t(p)]);
                statements.append(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (owner INTEGER NOT NULL, member INTEGER NOT NULL, "
                                                 "PRIMARY KEY (owner, member)) WITHOUT ROWID")
                                      .arg(table));
                statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (member)")
                                      .arg(quotedIdentifier(entity.joinTable[size_t(p)] + QStringLiteral("_member")), table));
            }
        }
    }
    return statements;
}

// Can be repeated on a complete store, since each statement has IF NOT EXISTS and the digest
// column is added only where it is absent. An entity table that exists but lacks a column is not
// altered here.
Result<void, PersistenceError> SchemaSql::createMissingTables(Database& database, const Schema& schema)
{
    for (const QString& statement : createStatements(schema)) {
        if (auto done = database.execute(statement); !done)
            return done;
    }
    // Stores made before external values carried their digest get the column (after the
    // value: slower to read, but no copy of gigabytes at an open); their values have none
    // until they are written again or a reader fills it in.
    for (const EntityDescription& entity : schema.entities()) {
        for (int p = 0; p < entity.propertyCount(); ++p) {
            const PropertyDescription& property = entity.property(p);
            if (property.isRelationship || !property.attribute.externalStorage)
                continue;
            // The loop above has already created the external tables, so this reads either a new
            // table that has the digest or an older one that may not.
            auto columns = database.tableColumns(entity.externalTable(p));
            if (!columns)
                return fail(columns.error());
            // SQLite's ADD COLUMN has no IF NOT EXISTS form, and adding a column twice is an
            // error, so the test has to be made here.
            if (columns->contains(QStringLiteral("digest")))
                continue;
            if (auto done = database.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN digest BLOB")
                                                 .arg(quotedIdentifier(entity.externalTable(p))));
                !done)
                return done;
        }
    }
    return {};
}

// Columns are only added: those the schema no longer has stay in the table, and a column that
// exists under the right name is not compared by type or default.
Result<void, PersistenceError> SchemaSql::addMissingColumns(Database& database, const Schema& schema)
{
    for (const EntityDescription& entity : schema.entities()) {
        auto columns = database.tableColumns(entity.name);
        if (!columns)
            return fail(columns.error());
        if (columns->isEmpty())
            continue; // a new table: created whole afterwards
        for (int p : rowColumns(entity)) {
            const PropertyDescription& property = entity.property(p);
            if (columns->contains(property.name))
                continue;
            QString definition = columnDefinition(entity, p);
            const bool required = !property.isRelationship && !property.attribute.optional;
            const bool perRow = property.defaultValue.kind == DefaultValue::Kind::newIdentifier;
            // Constants are excluded because columnDefinition() has already written their DEFAULT,
            // and a second clause must not follow. Optional columns and to-ones need none, since
            // existing rows can hold NULL.
            if (required && property.defaultValue.kind != DefaultValue::Kind::constant) {
                // SQLite needs a constant default to add a NOT NULL column to existing rows:
                // the declared default evaluated once (the current date), or a placeholder
                // replaced row by row below (a new identifier per record).
                const QVariant now = perRow ? QVariant(QString()) : property.defaultValue.evaluate();
                // A property with no declared default evaluates to an invalid value, which is
                // replaced by a string that sqlLiteral() converts to the column's type. The
                // DEFAULT remains part of the table definition, so a later insert that omits the
                // column takes it too.
                definition += QStringLiteral(" DEFAULT ") + sqlLiteral(property.attribute, now.isValid() ? now : QVariant(QString()));
            }
            if (auto added = database.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quotedIdentifier(entity.name), definition));
                !added)
                return added;
            // This also runs for an optional property: its column is added holding NULL, and each
            // existing row then receives its own identifier.
            if (perRow) {
                auto keys = database.prepare(QStringLiteral("SELECT %1 FROM %2").arg(quotedIdentifier(QString::fromLatin1(keyColumn)),
                                                                                   quotedIdentifier(entity.name)));
                if (!keys)
                    return fail(keys.error());
                // All keys are collected first so that the updates do not change the table while
                // it is still being scanned.
                QList<qint64> rows;
                for (;;) {
                    auto row = keys->step();
                    if (!row)
                        return fail(row.error());
                    // A successful step that yields false marks the end of the rows; an error has
                    // already been returned above.
                    if (!*row)
                        break;
                    rows.append(keys->int64(0));
                }
                *keys = Statement();
                // Prepared once and run for each key, with ?1 as the new value and ?2 as the row's
                // key. The assignment before it releases the finished SELECT.
                auto update = database.prepare(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2")
                                                   .arg(quotedIdentifier(entity.name), quotedIdentifier(property.name),
                                                        quotedIdentifier(QString::fromLatin1(keyColumn))));
                if (!update)
                    return fail(update.error());
                for (qint64 key : rows) {
                    // evaluate() is called inside the loop so that each row gets a different
                    // identifier; calling it once outside would give them all the same one.
                    update->bindText(1, property.defaultValue.evaluate().toString());
                    update->bindInt64(2, key);
                    if (auto done = update->run(); !done)
                        return done;
                }
            }
        }
    }
    return {};
}

// Compares names only: column types, defaults and indexes are not examined, and extra columns are
// accepted. The first thing found lacking is returned as a schemaMismatch.
Result<void, PersistenceError> SchemaSql::verify(Database& database, const Schema& schema)
{
    auto missing = [](const QString& what) {
        return PersistenceError{PersistenceError::Kind::schemaMismatch, 0, what};
    };
    // An empty column list is taken to mean that the table does not exist. The error then names
    // the table alone, such as "Book", while a lacking column is reported as "Book.title".
    auto check = [&](const QString& table, const QStringList& expected) -> Result<void, PersistenceError> {
        auto columns = database.tableColumns(table);
        if (!columns)
            return fail(columns.error());
        if (columns->isEmpty())
            return fail(missing(table));
        for (const QString& column : expected) {
            if (!columns->contains(column))
                return fail(missing(table + QLatin1Char('.') + column));
        }
        return {};
    };
    const QString key = QString::fromLatin1(keyColumn);
    for (const EntityDescription& entity : schema.entities()) {
        QStringList expected{key};
        for (int p : rowColumns(entity))
            expected.append(entity.property(p).name);
        if (auto checked = check(entity.name, expected); !checked)
            return checked;
        for (int p = 0; p < entity.propertyCount(); ++p) {
            const PropertyDescription& property = entity.property(p);
            // Stays a success for properties kept in the entity's own table, which was checked
            // above, and for to-manys found through the other table's column.
            Result<void, PersistenceError> checked;
            // The digest column is not demanded, so a table with only the key and the value
            // passes.
            if (!property.isRelationship && property.attribute.externalStorage)
                checked = check(entity.externalTable(p), {key, QStringLiteral("value")});
            else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable)
                checked = check(entity.joinTable[size_t(p)], {QStringLiteral("owner"), QStringLiteral("member")});
            // A join table is checked from both of its sides under the same name, so the second
            // check repeats the first without changing the result.
            if (!checked)
                return checked;
        }
    }
    return {};
}

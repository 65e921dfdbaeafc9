#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/Schema.h"

#include <QString>
#include <QStringList>

class Database;

// The tables of a Schema. Every entity has a table named after it whose key column is `_pk`,
// one column per attribute kept in the row (named after the property) and one per to-one
// relationship (the other row's key, indexed). An attribute with external storage lives in
// its own table "<Entity>_<property>" (`_pk`, `value`), so a scan of the entity never reads
// it. A many-to-many relationship lives in the join table "<Entity>_<property>" of its owning
// side, with the columns `owner` and `member`. The table `_StoreMetadata` holds the store's
// identifier. Names come only from the compiled-in schema.
namespace SchemaSql {

inline constexpr const char* keyColumn = "_pk";
inline constexpr const char* metadataTable = "_StoreMetadata";

// Columns of an entity's own table, in property order (attributes kept in the row and to-one
// relationships), without the key column.
QList<int> rowColumns(const EntityDescription& entity);

// The column definition of one property kept in the row: name, type, NOT NULL and the SQL
// DEFAULT of a constant declared default (what ALTER TABLE ADD COLUMN needs).
QString columnDefinition(const EntityDescription& entity, int property);

// CREATE TABLE / CREATE INDEX statements (IF NOT EXISTS) for every table of the schema.
QStringList createStatements(const Schema& schema);

// Creates what is missing; existing tables are left as they are.
Result<void, PersistenceError> createMissingTables(Database& database, const Schema& schema);

// Adds to the existing tables the row columns the schema has and they lack (ALTER TABLE ADD
// COLUMN): existing rows take the declared default (evaluated once for the current date, per
// row for a new identifier), or none for an optional value or a to-one. Missing tables are
// left to createMissingTables().
Result<void, PersistenceError> addMissingColumns(Database& database, const Schema& schema);

// Checks that every table and column the schema needs exists.
Result<void, PersistenceError> verify(Database& database, const Schema& schema);

} // namespace SchemaSql

/*
 * Walks a store from its recorded schema version to the newest one by applying the stages that
 * chain together. The stored tables are checked before anything changes, and no transaction is
 * opened here, so the caller must hold one for a failure to undo earlier stages.
 */
#include "Persistence/MigrationPlan.h"

#include "Persistence/Database.h"
#include "Persistence/SchemaSql.h"

MigrationPlan::MigrationPlan(std::vector<const Schema*> schemas, std::vector<MigrationStage> stages)
    : m_schemas(std::move(schemas)), m_stages(std::move(stages))
{
}

const Schema* MigrationPlan::schema(int version) const
{
    for (const Schema* schema : m_schemas) {
        if (schema->version() == version)
            return schema;
    }
    return nullptr;
}

Result<void, PersistenceError> MigrationPlan::migrate(Database& database, int storedVersion) const
{
    const Schema* stored = schema(storedVersion);
    if (!stored) {
        return fail(PersistenceError{PersistenceError::Kind::unsupportedVersion, 0,
                                     QStringLiteral("no schema of version %1").arg(storedVersion)});
    }
    // The check comes before the first change, so a store that fails it is left untouched by the
    // stages.
    if (auto checked = SchemaSql::verify(database, *stored); !checked)
        return checked;
    int version = storedVersion;
    // One pass in list order: from version 1, the stages 1 to 2 and 2 to 3 both run, but listed
    // the other way round the second would be skipped.
    for (const MigrationStage& stage : m_stages) {
        if (stage.fromVersion != version)
            continue;
        const Schema* destination = schema(stage.toVersion);
        if (!destination) {
            return fail(PersistenceError{PersistenceError::Kind::migrationFailed, 0,
                                         QStringLiteral("no schema of version %1").arg(stage.toVersion)});
        }
        if (auto added = SchemaSql::addMissingColumns(database, *destination); !added)
            return added;
        if (auto created = SchemaSql::createMissingTables(database, *destination); !created)
            return created;
        // Custom code runs last, so it can fill the columns and tables just added.
        if (stage.custom) {
            if (auto done = stage.custom(database); !done)
                return done;
        }
        version = stage.toVersion;
    }
    if (m_schemas.empty() || version != m_schemas.back()->version()) {
        return fail(PersistenceError{PersistenceError::Kind::migrationFailed, 0,
                                     QStringLiteral("no stage from version %1").arg(version)});
    }
    return {};
}

// The copy holds the schema pointers, not the schemas, which must outlive the returned step.
MigrationStep MigrationPlan::step() const
{
    return [plan = *this](Database& database, int storedVersion) { return plan.migrate(database, storedVersion); };
}

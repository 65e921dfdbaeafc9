#pragma once

#include "Core/Result.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/Schema.h"

#include <functional>
#include <vector>

class Database;

// One step of a migration plan, from one schema version to the next. A lightweight stage
// carries no code: the tables and columns the newer schema adds are created, each added
// column of an existing row takes its declared default (none for an optional one), added
// relationships start empty, and every existing value and link stays. A custom stage runs its
// own SQL after the lightweight changes.
struct MigrationStage {
    int fromVersion = 0;
    int toVersion = 0;
    std::function<Result<void, PersistenceError>(Database& database)> custom; // empty: lightweight

    static MigrationStage lightweight(int fromVersion, int toVersion) { return {fromVersion, toVersion, {}}; }
    bool isLightweight() const { return !custom; }
};

// The schema versions a store has known, oldest first, and the stages between them. A
// container opened with step() brings an older store up to the last schema inside its opening
// transaction: the stored tables must match the schema of the stored version (a store that
// says version 1 but holds something else is refused), then each stage runs in order.
class MigrationPlan {
public:
    MigrationPlan(std::vector<const Schema*> schemas, std::vector<MigrationStage> stages);

    const std::vector<const Schema*>& schemas() const { return m_schemas; }
    const std::vector<MigrationStage>& stages() const { return m_stages; }
    // The schema of a version; nullptr when the plan does not know it.
    const Schema* schema(int version) const;

    Result<void, PersistenceError> migrate(Database& database, int storedVersion) const;
    // The migration step a container runs (the plan is copied into it).
    MigrationStep step() const;

private:
    std::vector<const Schema*> m_schemas;
    std::vector<MigrationStage> m_stages;
};

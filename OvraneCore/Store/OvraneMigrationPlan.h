#pragma once

#include "Persistence/MigrationPlan.h"

// How a catalogue store of an earlier schema version is brought to the current one: the
// schemas OvraneSchemaV1 then OvraneSchemaV2, and one lightweight stage between them. Every
// catalogue container (the user's store, in-memory stores, the sample catalogue) is opened
// with it.
namespace OvraneMigrationPlan {

std::vector<const Schema*> schemas();
std::vector<MigrationStage> stages();
const MigrationPlan& plan();
// The schema of OvraneSchemaV2.
const Schema& currentSchema();

} // namespace OvraneMigrationPlan

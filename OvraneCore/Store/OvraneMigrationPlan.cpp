#include "Store/OvraneMigrationPlan.h"

#include "Store/OvraneSchemaV1.h"
#include "Store/OvraneSchemaV2.h"

std::vector<const Schema*> OvraneMigrationPlan::schemas() { return {&OvraneSchemaV1::schema(), &OvraneSchemaV2::schema()}; }

std::vector<MigrationStage> OvraneMigrationPlan::stages()
{
    return {MigrationStage::lightweight(OvraneSchemaV1::storeVersion, OvraneSchemaV2::storeVersion)};
}

const MigrationPlan& OvraneMigrationPlan::plan()
{
    static const MigrationPlan migrationPlan(schemas(), stages());
    return migrationPlan;
}

const Schema& OvraneMigrationPlan::currentSchema() { return OvraneSchemaV2::schema(); }

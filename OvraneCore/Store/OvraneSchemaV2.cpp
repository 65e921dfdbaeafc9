#include "Store/OvraneSchemaV2.h"

#include "Store/CatalogSchema.h"

static_assert(OvraneSchemaV2::storeVersion == CatalogSchema::currentVersion);

QVersionNumber OvraneSchemaV2::versionIdentifier() { return QVersionNumber(2, 0, 0); }
QStringList OvraneSchemaV2::models() { return CatalogSchema::modelNames(); }
const Schema& OvraneSchemaV2::schema() { return CatalogSchema::schema(); }

#pragma once

#include "Persistence/Schema.h"

#include <QStringList>
#include <QVersionNumber>

// The current version of the catalogue's schema: the eight record types of CatalogSchema.
namespace OvraneSchemaV2 {

inline constexpr int storeVersion = 2;

QVersionNumber versionIdentifier();
// The record types in order: Object3D, Library, PrintRecord, Tag, PrinterProfile,
// FilamentSpool, PrintProject, PrintProjectItem (a new list on each call).
QStringList models();
const Schema& schema();

} // namespace OvraneSchemaV2

#pragma once

#include "Persistence/Schema.h"

#include <QStringList>

#include <vector>

// The catalogue's schema: its eight record types in their fixed order, with every persisted
// property, declared default, external storage and relationship. The one place that describes
// the catalogue's tables; the record classes read and write their values by index into it.
namespace CatalogSchema {

// Record types in the order of the current schema's model list.
enum Entity { object3D, library, printRecord, tag, printerProfile, filamentSpool, printProject, printProjectItem };

// The schema version recorded in the store (PRAGMA user_version) for the current schema.
inline constexpr int currentVersion = 2;

// The current schema, built once.
const Schema& schema();

// The plain names of the record types, in the order above.
QStringList modelNames();

// The properties of each record type in declaration order.
std::vector<PropertyDescription> object3DProperties();
std::vector<PropertyDescription> libraryProperties();
std::vector<PropertyDescription> printRecordProperties();
std::vector<PropertyDescription> tagProperties();
std::vector<PropertyDescription> printerProfileProperties();
std::vector<PropertyDescription> filamentSpoolProperties();
std::vector<PropertyDescription> printProjectProperties();
std::vector<PropertyDescription> printProjectItemProperties();

} // namespace CatalogSchema

#pragma once

#include "Persistence/Record.h"
#include "Persistence/Schema.h"

#include <QStringList>
#include <QVersionNumber>

// The first version of the catalogue's schema, frozen: four record types (objects, libraries,
// print records, tags) as the first stores were written. The application never creates or
// edits these records; only a migration reads a store of this version. The record types bear
// the bare names of the current ones, so each maps to the current type of the same name.
namespace OvraneSchemaV1 {

// The version recorded in a store of this schema (PRAGMA user_version).
inline constexpr int storeVersion = 1;

QVersionNumber versionIdentifier();
// The record types, in order: Object3D, Library, PrintRecord, Tag.
QStringList models();
// Built once.
const Schema& schema();

enum Entity { object3D, library, printRecord, tag };

// What a persistence engine needs of a frozen record type: a record made with its defaults,
// one materialised from the store, its values by property index and its metadata table.
class FrozenRecord : public Record {
public:
    FrozenRecord(Entity entity);
    FrozenRecord(Entity entity, MaterialiseTag tag);
    std::vector<PropertyMetadata> schemaMetadata() const;
};

struct Object3D : FrozenRecord {
    static constexpr const char* entityName = "Object3D";
    Object3D() : FrozenRecord(object3D) {}
    explicit Object3D(MaterialiseTag tag) : FrozenRecord(object3D, tag) {}
};

struct Library : FrozenRecord {
    static constexpr const char* entityName = "Library";
    Library() : FrozenRecord(library) {}
    explicit Library(MaterialiseTag tag) : FrozenRecord(library, tag) {}
};

struct PrintRecord : FrozenRecord {
    static constexpr const char* entityName = "PrintRecord";
    PrintRecord() : FrozenRecord(printRecord) {}
    explicit PrintRecord(MaterialiseTag tag) : FrozenRecord(printRecord, tag) {}
};

struct Tag : FrozenRecord {
    static constexpr const char* entityName = "Tag";
    Tag() : FrozenRecord(tag) {}
    explicit Tag(MaterialiseTag tag) : FrozenRecord(OvraneSchemaV1::tag, tag) {}
};

} // namespace OvraneSchemaV1

#pragma once

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Persistence/Record.h"

// A small schema that exercises every kind of property: owners with items (cascade), groups
// of owners (many-to-many, nullify) and an externally stored blob.
namespace TestSchema {

enum Entity { owner, item, group };
enum OwnerProperty { ownerName, ownerCount, ownerRatio, ownerFlag, ownerDate, ownerLink, ownerTags, ownerBlob,
                     ownerOptionalCount, ownerItems, ownerGroups, ownerCreated };
enum ItemProperty { itemTitle, itemWeight, itemOwner };
enum GroupProperty { groupName, groupMembers };

const Schema& schema(int version = 2);

class TestRecord : public Record {
public:
    TestRecord(int entity, int version = 2) : Record(TestSchema::schema(version), entity) {}
    TestRecord(int entity, int version, MaterialiseTag tag) : Record(TestSchema::schema(version), entity, tag) {}
    using Record::relatedRecordsAs;
};

inline TestRecord* makeOwner(const QString& name)
{
    auto* record = new TestRecord(owner);
    record->setValue(ownerName, name);
    return record;
}

} // namespace TestSchema

/*
 * Builds the two versions of the test schema. The entity list is written out in full for version 2
 * and cut down for version 1; each version then lives in one static Schema, which the records made
 * by the entity factories look up again.
 */
#include "TestSchema.h"

namespace {

std::vector<EntityDescription> entities(int version)
{
    using P = PropertyDescription;
    // Captures version by value so the factory can run after this call returns. It must not run
    // while the schemas are being built: TestRecord calls schema(), which would re-enter the
    // initialisation of its statics.
    EntityDescription owner = EntityDescription::make(QStringLiteral("Owner"), [version] {
                                return new TestSchema::TestRecord(TestSchema::owner, version, Record::materialise);
    }, {});
    // The order must match OwnerProperty, whose enumerators serve as positions: ownerGroups is 10,
    // ownerCreated 11. Relationships name each other in pairs, as items and Item's owner do.
    owner.properties = {
        P::makeAttribute("name", AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute("count", AttributeType::integer, DefaultValue::value(7)),
        P::makeAttribute("ratio", AttributeType::real, DefaultValue::value(0)),
        P::makeAttribute("flag", AttributeType::boolean, DefaultValue::value(false)),
        P::makeAttribute("date", AttributeType::date, DefaultValue::none(), true),
        P::makeAttribute("link", AttributeType::url, DefaultValue::none(), true),
        P::makeAttribute("tags", AttributeType::stringList, DefaultValue::value(QStringList())),
        P::makeAttribute("blob", AttributeType::data, DefaultValue::none(), true, true),
        P::makeAttribute("optionalCount", AttributeType::integer, DefaultValue::none(), true),
        P::makeToMany("items", "Item", "owner", DeleteRule::cascade, true),
        P::makeToMany("groups", "Group", "members"),
        P::makeAttribute("created", AttributeType::date, DefaultValue::currentDate()),
    };
    EntityDescription item = EntityDescription::make(QStringLiteral("Item"), [version] {
                               return new TestSchema::TestRecord(TestSchema::item, version, Record::materialise);
    }, {});
    item.properties = {
        P::makeAttribute("title", AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute("weight", AttributeType::real, DefaultValue::value(1.5)),
        P::makeToOne("owner", "Owner", "items"),
    };
    EntityDescription group = EntityDescription::make(QStringLiteral("Group"), [version] {
                                return new TestSchema::TestRecord(TestSchema::group, version, Record::materialise);
    }, {});
    group.properties = {
        P::makeAttribute("name", AttributeType::string, DefaultValue::value(QString())),
        P::makeToMany("members", "Owner", "groups", DeleteRule::nullify, true),
    };
    if (version == 1) {
        // The first version: owners had no `created` date and there were no groups.
        owner.properties.pop_back();
        // Only the last two properties go, so positions 0 to 9 mean the same in both versions.
        owner.properties.erase(owner.properties.begin() + TestSchema::ownerGroups);
        return {owner, item};
    }
    return {owner, item, group};
}

} // namespace

const Schema& TestSchema::schema(int version)
{
    // Both are built on the first call, whichever version it asks for, and last until the program
    // ends, so returned references stay valid.
    static const Schema first(1, entities(1));
    static const Schema second(2, entities(2));
    return version == 1 ? first : second;
}

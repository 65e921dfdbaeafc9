/*
 * Builds the in-memory description of a store and works out how each relationship is kept in the
 * database. The make functions fill plain descriptions, a Schema takes them over, and its
 * constructor runs finalise(), which fills the per-property vectors that the SQL code later
 * indexes. An inconsistency does not stop construction: its text is kept for validationError(),
 * which has to be checked before the schema is used. Until finalise() has run, an entity's derived
 * vectors are empty and its index is -1.
 */
#include "Persistence/Schema.h"

#include <QDateTime>
#include <QUuid>

// Dates and identifiers are produced afresh at each call, so a caller that wants one value for
// several rows must call once and keep the result. Kind::none gives an invalid QVariant.
QVariant DefaultValue::evaluate() const
{
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::constant:
        return constant;
    case Kind::currentDate:
        return QDateTime::currentDateTimeUtc();
    case Kind::newIdentifier:
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    return {};
}

PropertyDescription PropertyDescription::makeAttribute(QString name, AttributeType type, DefaultValue defaultValue,
                                                       bool optional, bool externalStorage)
{
    PropertyDescription property;
    property.name = std::move(name);
    property.attribute = {type, optional, externalStorage};
    property.defaultValue = std::move(defaultValue);
    return property;
}

// A to-one made here always nullifies and is never the described side, so cascading can only be
// declared through makeToMany().
PropertyDescription PropertyDescription::makeToOne(QString name, QString destination, QString inverse)
{
    PropertyDescription property;
    property.name = std::move(name);
    property.isRelationship = true;
    property.relationship = {std::move(destination), false, std::move(inverse), DeleteRule::nullify, false};
    return property;
}

PropertyDescription PropertyDescription::makeToMany(QString name, QString destination, QString inverse, DeleteRule rule,
                                                    bool described)
{
    PropertyDescription property;
    property.name = std::move(name);
    property.isRelationship = true;
    property.relationship = {std::move(destination), true, std::move(inverse), rule, described};
    // The default is an empty list, so the metadata shows a to-many without members as a list and
    // not as an invalid value.
    property.defaultValue = DefaultValue::value(QVariantList());
    return property;
}

EntityDescription EntityDescription::make(QString name, std::function<Record*()> factory,
                                          std::vector<PropertyDescription> properties)
{
    EntityDescription entity;
    entity.name = std::move(name);
    entity.factory = std::move(factory);
    entity.properties = std::move(properties);
    return entity;
}

// Compares names exactly, including case, and returns the first match. finalise() relies on -1 to
// detect an inverse that does not exist.
int EntityDescription::indexOf(const QString& property) const
{
    for (size_t i = 0; i < properties.size(); ++i) {
        if (properties[i].name == property)
            return int(i);
    }
    return -1;
}

// For an entity "Book" and its property "cover" this gives "Book_cover". The index is not checked,
// so it must be a valid property index.
QString EntityDescription::externalTable(int property) const
{
    return name + QLatin1Char('_') + properties[size_t(property)].name;
}

Schema::Schema(int version, std::vector<EntityDescription> entities) : m_version(version), m_entities(std::move(entities))
{
    finalise();
}

int Schema::entityIndex(const QString& name) const
{
    for (size_t i = 0; i < m_entities.size(); ++i) {
        if (m_entities[i].name == name)
            return int(i);
    }
    return -1;
}

void Schema::finalise()
{
    // Keeps the first problem only: once a text is stored, later ones are dropped, so correcting
    // one error may bring up the next.
    auto invalid = [this](const QString& text) {
        if (m_validationError.isEmpty())
            m_validationError = text;
    };
    // This pass must finish for all entities before relationships are resolved, because choosing a
    // join table's owner compares the index of both entities.
    for (size_t e = 0; e < m_entities.size(); ++e) {
        EntityDescription& entity = m_entities[e];
        entity.index = int(e);
        const size_t count = entity.properties.size();
        // These starting values stay in place for attributes and for relationships rejected below.
        // An attribute therefore also reads as foreignKey, which is why users of storage test
        // isRelationship first.
        entity.relationshipOrdinal.assign(count, -1);
        entity.relationshipIndices.clear();
        entity.destinationEntity.assign(count, -1);
        entity.inverseProperty.assign(count, -1);
        entity.storage.assign(count, RelationshipStorage::foreignKey);
        entity.joinTable.assign(count, QString());
        entity.joinOwner.assign(count, false);
        // RecordValues has a fixed table of 64 slots indexed by property, so a larger index would
        // fall outside it.
        if (count > 64)
            invalid(entity.name + QStringLiteral(": more than 64 properties"));
        for (size_t p = 0; p < count; ++p) {
            const PropertyDescription& property = entity.properties[p];
            // Keeps a property from taking the name of the key column `_pk`, which shares the
            // table with the property columns.
            if (property.name.startsWith(QLatin1Char('_')))
                invalid(entity.name + QStringLiteral(".") + property.name + QStringLiteral(": reserved name"));
            if (!property.isRelationship)
                continue;
            // With the properties title, author (relationship), pages and tags (relationship), the
            // ordinals become -1, 0, -1, 1 and the indices 1, 3.
            entity.relationshipOrdinal[p] = int(entity.relationshipIndices.size());
            entity.relationshipIndices.push_back(int(p));
        }
    }
    for (EntityDescription& entity : m_entities) {
        for (int p : entity.relationshipIndices) {
            const RelationshipDescription& relationship = entity.properties[size_t(p)].relationship;
            const int destination = entityIndex(relationship.destination);
            if (destination < 0) {
                invalid(entity.name + QStringLiteral(": unknown destination ") + relationship.destination);
                continue;
            }
            const EntityDescription& other = m_entities[size_t(destination)];
            const int inverse = other.indexOf(relationship.inverse);
            // Both sides must name each other: the inverse has to be a relationship that points
            // back to this property and to this entity. Otherwise the two sides could be resolved
            // to different columns or tables.
            if (inverse < 0 || !other.properties[size_t(inverse)].isRelationship
                || other.properties[size_t(inverse)].relationship.inverse != entity.properties[size_t(p)].name
                || other.properties[size_t(inverse)].relationship.destination != entity.name) {
                invalid(entity.name + QLatin1Char('.') + entity.properties[size_t(p)].name + QStringLiteral(": bad inverse"));
                continue;
            }
            entity.destinationEntity[size_t(p)] = destination;
            entity.inverseProperty[size_t(p)] = inverse;
            // The two flags together select the storage. If Book.author is a to-one and
            // Author.books a to-many, author gets foreignKey and books gets inverseKey, and both
            // are served by the author column of Book.
            const bool toMany = relationship.toMany;
            const bool inverseToMany = other.properties[size_t(inverse)].relationship.toMany;
            if (!toMany && !inverseToMany) {
                invalid(entity.name + QLatin1Char('.') + entity.properties[size_t(p)].name
                        + QStringLiteral(": one-to-one relationships are not supported"));
            } else if (!toMany) {
                entity.storage[size_t(p)] = RelationshipStorage::foreignKey;
            } else if (!inverseToMany) {
                entity.storage[size_t(p)] = RelationshipStorage::inverseKey;
            } else {
                // The join table belongs to the described side (or, failing that, the side whose
                // entity comes first) and is named after it.
                const bool otherDescribed = other.properties[size_t(inverse)].relationship.described;
                // With neither side described, Book.tags (entity 0) and Tag.books (entity 1) give
                // ownership to Book, and both sides arrive at the table name "Book_tags". Within a
                // single entity the lower property index owns the table.
                const bool owner = relationship.described
                    || (!otherDescribed && (entity.index < other.index
                                            || (entity.index == other.index && p < inverse)));
                entity.storage[size_t(p)] = RelationshipStorage::joinTable;
                entity.joinOwner[size_t(p)] = owner;
                entity.joinTable[size_t(p)] = owner ? entity.name + QLatin1Char('_') + entity.properties[size_t(p)].name
                                                    : other.name + QLatin1Char('_') + other.properties[size_t(inverse)].name;
            }
        }
    }
}

// Defaults are evaluated during the call, so two calls can differ in dates and identifiers. The
// entity index must be valid, so a -1 from entityIndex() has to be caught beforehand.
std::vector<PropertyMetadata> Schema::metadata(int entityIndex) const
{
    const EntityDescription& entity = m_entities[size_t(entityIndex)];
    std::vector<PropertyMetadata> table;
    table.reserve(entity.properties.size());
    for (size_t p = 0; p < entity.properties.size(); ++p) {
        const PropertyDescription& property = entity.properties[p];
        const bool hasDescription = property.isRelationship ? property.relationship.described
                                                          : property.attribute.externalStorage;
        table.push_back({property.name, int(p), property.defaultValue.evaluate(), hasDescription});
    }
    return table;
}

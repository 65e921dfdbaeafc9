#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class Record;

// The description of a store: its record types (entities), their persisted properties in
// declaration order, declared defaults, external storage and relationships with their delete
// rules and inverses. The container creates its tables from it; records read and write their
// values by property index into it. A Schema is built once by the program (never from user
// input), so its names are the only identifiers that ever appear in SQL.

enum class AttributeType { string, integer, real, boolean, date, url, data, stringList };

enum class DeleteRule { nullify, cascade };

// A declared initial value: a constant as written in the declaration (a whole-number default
// of a floating-point property is held as an integer), or an expression evaluated each time.
struct DefaultValue {
    enum class Kind { none, constant, currentDate, newIdentifier };

    Kind kind = Kind::none;
    QVariant constant;

    static DefaultValue none() { return {}; }
    static DefaultValue value(QVariant v) { return {Kind::constant, std::move(v)}; }
    static DefaultValue currentDate() { return {Kind::currentDate, {}}; }
    static DefaultValue newIdentifier() { return {Kind::newIdentifier, {}}; }

    // The value as declared: evaluated now for the current date and new identifiers.
    QVariant evaluate() const;
};

struct AttributeDescription {
    AttributeType type = AttributeType::string;
    bool optional = false;
    bool externalStorage = false; // kept outside the row and loaded only when read
};

struct RelationshipDescription {
    QString destination; // entity name
    bool toMany = false;
    QString inverse;     // property name on the destination
    DeleteRule deleteRule = DeleteRule::nullify;
    bool described = false; // this side carries the relationship description
};

struct PropertyDescription {
    QString name;
    bool isRelationship = false;
    AttributeDescription attribute;
    RelationshipDescription relationship;
    DefaultValue defaultValue;

    static PropertyDescription makeAttribute(QString name, AttributeType type, DefaultValue defaultValue,
                                             bool optional = false, bool externalStorage = false);
    static PropertyDescription makeToOne(QString name, QString destination, QString inverse);
    static PropertyDescription makeToMany(QString name, QString destination, QString inverse,
                                          DeleteRule rule = DeleteRule::nullify, bool described = false);
};

// How a relationship is kept in the database, worked out by Schema::finalise().
enum class RelationshipStorage {
    foreignKey,  // a to-one: a column of this entity's table holding the other row's key
    inverseKey,  // a to-many whose inverse is a to-one: found through the other table's column
    joinTable,   // a many-to-many: rows of a join table
};

struct EntityDescription {
    QString name;
    std::vector<PropertyDescription> properties;
    // Builds an empty record of this entity for the store to fill (materialising).
    std::function<Record*()> factory;

    // Worked out by Schema::finalise():
    int index = -1;
    std::vector<int> relationshipOrdinal;  // per property: its index among relationships, or -1
    std::vector<int> relationshipIndices;  // property indices of the relationships
    std::vector<int> destinationEntity;    // per property: destination entity index, or -1
    std::vector<int> inverseProperty;      // per property: inverse property index, or -1
    std::vector<RelationshipStorage> storage; // per property (meaningful for relationships)
    std::vector<QString> joinTable;        // per property: join table name for joinTable storage
    std::vector<bool> joinOwner;           // per property: this side is the join table's owner column

    static EntityDescription make(QString name, std::function<Record*()> factory,
                                  std::vector<PropertyDescription> properties);

    int indexOf(const QString& property) const;
    const PropertyDescription& property(int index) const { return properties[size_t(index)]; }
    int propertyCount() const { return int(properties.size()); }
    // The table of one externally stored attribute.
    QString externalTable(int property) const;
};

// One entry of a record type's schema metadata table: the property, its declared default
// (evaluated now) and its description when it carries one.
struct PropertyMetadata {
    QString name;
    int keyPath = -1; // the property's index in its entity
    QVariant defaultValue;
    bool hasDescription = false;
};

class Schema {
public:
    Schema() = default;
    Schema(int version, std::vector<EntityDescription> entities);

    int version() const { return m_version; }
    const std::vector<EntityDescription>& entities() const { return m_entities; }
    const EntityDescription& entity(int index) const { return m_entities[size_t(index)]; }
    int entityIndex(const QString& name) const;

    // Empty when the schema is consistent; otherwise what is wrong (a programming error).
    QString validationError() const { return m_validationError; }

    // The metadata table of one entity, defaults evaluated now.
    std::vector<PropertyMetadata> metadata(int entity) const;

private:
    void finalise();

    int m_version = 0;
    std::vector<EntityDescription> m_entities;
    QString m_validationError;
};

#include "Store/OvraneSchemaV1.h"

#include <QStringList>

namespace OvraneSchemaV1 {

namespace {

template <class T>
EntityDescription entity(std::vector<PropertyDescription> properties)
{
    return EntityDescription::make(QString::fromLatin1(T::entityName), [] { return new T(Record::materialise); },
                                   std::move(properties));
}

// The record types written out in full as the first stores have them, so that no later change
// of a current property (its type, its default, its options) changes how such a store is read.
std::vector<PropertyDescription> object3DProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("fileURL"), AttributeType::url, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("fileExtension"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("fileSize"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("creationDate"), AttributeType::date, DefaultValue::currentDate()),
        P::makeAttribute(QStringLiteral("fileCreationDate"), AttributeType::date, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("fileModificationDate"), AttributeType::date, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("notes"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("sourceFolderName"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("bookmarkData"), AttributeType::data, DefaultValue::none(), true, true),
        P::makeAttribute(QStringLiteral("thumbnailData"), AttributeType::data, DefaultValue::none(), true, true),
        P::makeAttribute(QStringLiteral("printerName"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("material"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("source"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("license"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("isFavorite"), AttributeType::boolean, DefaultValue::value(false)),
        P::makeToMany(QStringLiteral("printRecords"), QStringLiteral("PrintRecord"), QStringLiteral("object3D"), DeleteRule::cascade, true),
        P::makeToMany(QStringLiteral("libraries"), QStringLiteral("Library"), QStringLiteral("objects"), DeleteRule::nullify, false),
        P::makeAttribute(QStringLiteral("searchIdentifier"), AttributeType::string, DefaultValue::newIdentifier()),
        P::makeAttribute(QStringLiteral("aiTags"), AttributeType::stringList, DefaultValue::value(QStringList())),
        P::makeAttribute(QStringLiteral("tags"), AttributeType::stringList, DefaultValue::value(QStringList())),
        P::makeAttribute(QStringLiteral("aiSummary"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("rating"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("printQualityRating"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("printScaleRatio"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("isMissing"), AttributeType::boolean, DefaultValue::value(false)),
        P::makeAttribute(QStringLiteral("originalFileURL"), AttributeType::url, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("isStoredOnCloud"), AttributeType::boolean, DefaultValue::value(false)),
        P::makeAttribute(QStringLiteral("cloudBookmarkData"), AttributeType::data, DefaultValue::none(), true, true),
    };
}

std::vector<PropertyDescription> libraryProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("creationDate"), AttributeType::date, DefaultValue::currentDate()),
        P::makeAttribute(QStringLiteral("iconName"), AttributeType::string, DefaultValue::value(QStringLiteral("books.vertical.fill"))),
        P::makeAttribute(QStringLiteral("libraryIdentifier"), AttributeType::string, DefaultValue::newIdentifier()),
        P::makeToMany(QStringLiteral("objects"), QStringLiteral("Object3D"), QStringLiteral("libraries"), DeleteRule::nullify, true),
    };
}

std::vector<PropertyDescription> printRecordProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("printerName"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("qualityRating"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(3))),
        P::makeAttribute(QStringLiteral("filamentName"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("date"), AttributeType::date, DefaultValue::currentDate()),
        P::makeToOne(QStringLiteral("object3D"), QStringLiteral("Object3D"), QStringLiteral("printRecords")),
    };
}

std::vector<PropertyDescription> tagProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("colorHex"), AttributeType::string, DefaultValue::value(QStringLiteral("#34C759"))),
    };
}

} // namespace

QVersionNumber versionIdentifier() { return QVersionNumber(1, 0, 0); }

QStringList models()
{
    QStringList names;
    for (const EntityDescription& entity : schema().entities())
        names.append(entity.name);
    return names;
}

const Schema& schema()
{
    static const Schema first(storeVersion, {
        entity<Object3D>(object3DProperties()),
        entity<Library>(libraryProperties()),
        entity<PrintRecord>(printRecordProperties()),
        entity<Tag>(tagProperties()),
    });
    return first;
}

// Qualified: inside the class, a bare schema() would be Record::schema(), read before it is set.
FrozenRecord::FrozenRecord(Entity entity) : Record(OvraneSchemaV1::schema(), entity) {}
FrozenRecord::FrozenRecord(Entity entity, MaterialiseTag tag) : Record(OvraneSchemaV1::schema(), entity, tag) {}

std::vector<PropertyMetadata> FrozenRecord::schemaMetadata() const { return schema().metadata(entityIndex()); }

} // namespace OvraneSchemaV1

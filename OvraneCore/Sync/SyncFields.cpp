/*
 * Decides from the schema how each property travels, converts single values to and from JSON, and
 * builds blank records for incoming objects. The predicates look at the property's kind, storage,
 * type and, for local and derived values, its name, so renaming a property in the schema can
 * change how it is synchronised. encode and decode must stay in step, type by type, because what
 * one computer encodes another decodes. A text list is the exception: encode writes it as an
 * array, while decode refuses it.
 */
#include "Sync/SyncFields.h"

#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

namespace SyncFields {

// The first letter is left out of the suffix so that both "bookmarkData" and a longer name such as
// "fileBookmarkData" match.
bool isLocalOnly(const PropertyDescription& property)
{
    return !property.isRelationship && property.name.endsWith(QLatin1String("ookmarkData"));
}

bool isSet(const EntityDescription& entity, int index)
{
    const PropertyDescription& property = entity.property(index);
    // A many-to-many link is seen from both entities; counting it on the owning side alone keeps
    // each pair from being sent twice. On the other side the property is neither a set nor a
    // scalar.
    if (property.isRelationship)
        return entity.storage[size_t(index)] == RelationshipStorage::joinTable && entity.joinOwner[size_t(index)];
    return property.attribute.type == AttributeType::stringList;
}

bool isScalar(const EntityDescription& entity, int index)
{
    const PropertyDescription& property = entity.property(index);
    // A to-one link is a scalar on the side whose row holds the foreign key; the inverse side has
    // no column and is not sent.
    if (property.isRelationship)
        return entity.storage[size_t(index)] == RelationshipStorage::foreignKey;
    return !isLocalOnly(property) && property.attribute.type != AttributeType::stringList;
}

bool isBlob(const PropertyDescription& property)
{
    return !property.isRelationship && property.attribute.externalStorage && property.attribute.type == AttributeType::data;
}

// The test goes by name: any attribute starting with "mesh" counts as derived, so a value the user
// edits must not be given such a name.
bool isDerived(const PropertyDescription& property)
{
    return !property.isRelationship
        && (property.name.startsWith(QLatin1String("mesh")) || property.name == QLatin1String("shapeDescriptor")
            || property.name == QLatin1String("aiTags") || property.name == QLatin1String("isMissing"));
}

QSet<QString> derivedProperties(const EntityDescription& entity)
{
    QSet<QString> names;
    for (int i = 0; i < entity.propertyCount(); ++i)
        if (isDerived(entity.property(i)))
            names.insert(entity.property(i).name);
    return names;
}

QJsonValue encode(const QVariant& value, AttributeType type)
{
    // An unset value travels as an explicit null, which decode accepts for optional attributes
    // alone.
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (type) {
    case AttributeType::string:
        return value.toString();
    case AttributeType::integer:
        // Sent as text because a JSON number read as a double is exact only up to 2^53:
        // 9007199254740993 would come back as 9007199254740992.
        return QString::number(value.toLongLong());
    case AttributeType::real:
        return value.toDouble();
    case AttributeType::boolean:
        return value.toBool();
    case AttributeType::date:
        return QString::number(value.toDateTime().toMSecsSinceEpoch());
    case AttributeType::url:
        return value.toUrl().toString(QUrl::FullyEncoded);
    case AttributeType::data:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case AttributeType::stringList:
        return QJsonArray::fromStringList(value.toStringList());
    }
    return QJsonValue::Null;
}

std::optional<QVariant> decode(const QJsonValue& value, const AttributeDescription& attribute)
{
    if (value.isNull())
        return attribute.optional ? std::optional<QVariant>(QVariant()) : std::nullopt;
    bool ok = false;
    switch (attribute.type) {
    case AttributeType::string:
        return value.isString() ? std::optional<QVariant>(value.toString()) : std::nullopt;
    case AttributeType::integer: {
        // toString gives an empty text for anything but a JSON string, and toLongLong then fails,
        // so a bare JSON number is refused here and for dates.
        const qint64 number = value.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant::fromValue(number)) : std::nullopt;
    }
    case AttributeType::real:
        return value.isDouble() ? std::optional<QVariant>(value.toDouble()) : std::nullopt;
    case AttributeType::boolean:
        return value.isBool() ? std::optional<QVariant>(value.toBool()) : std::nullopt;
    case AttributeType::date: {
        const qint64 milliseconds = value.toString().toLongLong(&ok);
        // The count of milliseconds names an instant, so it is rebuilt in UTC and does not depend
        // on the computer's time zone.
        return ok ? std::optional<QVariant>(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC)) : std::nullopt;
    }
    case AttributeType::url: {
        const QUrl url(value.toString(), QUrl::StrictMode);
        return value.isString() && url.isValid() ? std::optional<QVariant>(url) : std::nullopt;
    }
    case AttributeType::data: {
        if (!value.isString())
            return std::nullopt;
        // Without the abort option Qt skips invalid characters and would return altered bytes. A
        // character outside Latin-1 becomes '?' in toLatin1, which is not Base64 and is refused as
        // well.
        auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional<QVariant>(*bytes) : std::nullopt;
    }
    case AttributeType::stringList:
        // Lists travel element by element as set members, so one arriving as a single value is
        // refused.
        return std::nullopt;
    }
    return std::nullopt;
}

// The record is allocated with new and handed out as a bare pointer. The constructor arguments are
// placeholders for the fields to be filled in afterwards; a new entity needs its branch here, or
// its name gives a null pointer that the caller must check for.
Record* makeNew(const QString& entity)
{
    if (entity == QLatin1String(Object3D::entityName))
        return new Object3D(QString(), std::nullopt, QString(), 0, QString(), std::nullopt, std::nullopt, std::nullopt);
    if (entity == QLatin1String(Library::entityName))
        return new Library(QString(), QString::fromLatin1(Library::defaultIconName));
    // The date starts as the present moment, so it differs between computers until the received
    // one replaces it.
    if (entity == QLatin1String(PrintRecord::entityName))
        return new PrintRecord(QString(), PrintRecord::defaultQuality, QString(), QDateTime::currentDateTimeUtc(), 0, 0);
    if (entity == QLatin1String(Tag::entityName))
        return new Tag(QString(), QString::fromLatin1(Tag::defaultColorHex));
    if (entity == QLatin1String(PrinterProfile::entityName))
        return new PrinterProfile(QString(), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, false);
    if (entity == QLatin1String(FilamentSpool::entityName))
        return new FilamentSpool(QString(), QString(), 1.24, 1.75, 0, QString(), 0);
    if (entity == QLatin1String(PrintProject::entityName))
        return new PrintProject(QString(), QString());
    if (entity == QLatin1String(PrintProjectItem::entityName))
        return new PrintProjectItem(1, 0);
    return nullptr;
}

// Without a slash the whole text is returned, so "Tag/ab12" and "Tag" both give "Tag".
QString entityOfObject(const QString& object) { return object.section(QLatin1Char('/'), 0, 0); }

} // namespace SyncFields

/*
 * Implements the library record: values live in Record and are reached by Property index. A
 * request from a user goes through madeByUser(), which cleans the name before it calls the
 * constructor that stores it as given.
 */
#include "Store/Library.h"

#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"


Library::Library(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::library, tag) {}

Library* Library::madeByUser(const QString& name)
{
    // Only the ends are trimmed: "  Toys " becomes "Toys", while three spaces become empty and
    // give null. Otherwise the caller receives a newly allocated record to take charge of.
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? nullptr : new Library(trimmed, QString::fromLatin1(defaultIconName));
}

// Leaves libraryIdentifier to the schema's newIdentifier() default.
Library::Library(const QString& name, const QString& iconName) : Record(CatalogSchema::schema(), CatalogSchema::library)
{
    setName(name);
    setCreationDate(QDateTime::currentDateTimeUtc());
    setIconName(iconName);
}

std::vector<PropertyMetadata> Library::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::library);
}

// Indexes must match the order in libraryProperties().
QString Library::name() const { return stringValue(int(Property::name)); }
void Library::setName(const QString& value) { setValue(int(Property::name), value); }
QDateTime Library::creationDate() const { return dateValue(int(Property::creationDate)); }
void Library::setCreationDate(const QDateTime& value) { setValue(int(Property::creationDate), value); }
QString Library::iconName() const { return stringValue(int(Property::iconName)); }
void Library::setIconName(const QString& value) { setValue(int(Property::iconName), value); }
QString Library::libraryIdentifier() const { return stringValue(int(Property::libraryIdentifier)); }
void Library::setLibraryIdentifier(const QString& value) { setValue(int(Property::libraryIdentifier), value); }
QList<Object3D*> Library::objects() const { return relatedRecordsAs<Object3D>(int(Property::objects)); }
void Library::setObjects(const QList<Object3D*>& value) { setRelatedRecordsFrom(int(Property::objects), value); }

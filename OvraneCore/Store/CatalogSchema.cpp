/*
 * Describes the catalogue's tables as data: a function for each record type lists its properties,
 * and schema() gathers the lists into one shared Schema. Record constructors hand that schema and
 * an Entity number to Record, and the accessors then address a value by its position in the list,
 * so these lists and the Property enums must keep the same order. A relationship is declared on
 * both sides, each naming the other as its inverse. Each entry also carries a factory, through
 * which a record can be created without knowing its class.
 */
#include "Store/CatalogSchema.h"

#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

namespace {

// Pairs a property list with the table name and factory of T. T therefore needs a Latin-1
// entityName and a constructor taking the materialise tag. That constructor, unlike the ones for
// new records, takes no field values.
template <class T>
EntityDescription entity(std::vector<PropertyDescription> properties)
{
    // The lambda must not be called while the schema is still being built: constructors such as
    // FilamentSpool's call schema() themselves, and would re-enter the initialisation of its
    // static.
    return EntityDescription::make(QString::fromLatin1(T::entityName), [] { return new T(Record::materialise); },
                                   std::move(properties));
}

} // namespace

// Returns the same object on each call, so the reference can be kept by the records that are
// constructed with it. The first call builds the lists; if several threads arrive together, the
// language makes the others wait until it is complete.
const Schema& CatalogSchema::schema()
{
    // The entries must stand in the order of the Entity enum, because records pick theirs by
    // number: filamentSpool is 5 and so has to be the sixth entry. Swapping two lines would give a
    // record class the property list of another type.
    static const Schema current(currentVersion, {
                                                    entity<Object3D>(object3DProperties()),
                                                    entity<Library>(libraryProperties()),
                                                    entity<PrintRecord>(printRecordProperties()),
                                                    entity<Tag>(tagProperties()),
                                                    entity<PrinterProfile>(printerProfileProperties()),
                                                    entity<FilamentSpool>(filamentSpoolProperties()),
                                                    entity<PrintProject>(printProjectProperties()),
                                                    entity<PrintProjectItem>(printProjectItemProperties()),
                                                });
    return current;
}

// Reads the names back from the built schema instead of keeping a second list, so a type added
// there appears here too, at the same position.
QStringList CatalogSchema::modelNames()
{
    QStringList names;
    for (const EntityDescription& entity : schema().entities())
        names.append(entity.name);
    return names;
}

// The largest list: file details, user notes, mesh measures and links to three other record types.
// A property's place is its index, counted from 0: name is 0, fileURL 1, fileExtension 2.
// Inserting or moving a line shifts those after it, so the matching enum has to change in the same
// step. Deleting an object cascades to its print records and project items, while libraries uses
// nullify, so the libraries stay and only lose the link.
std::vector<PropertyDescription> CatalogSchema::object3DProperties()
{
    using P = PropertyDescription;
    // Attributes declared with DefaultValue::none() also pass true as the next argument, and those
    // with a default leave it out. The three topology attributes, from meshBoundaryEdgeCount to
    // meshOutwardOrientation, have no default, which keeps "not examined" distinct from a count of
    // 0 or a false; the sizes, volume and areas start at 0 instead. Dates and identifiers use
    // currentDate() and newIdentifier() because this list is built once: a plain value computed
    // here would be shared by the records created later.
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
        P::makeAttribute(QStringLiteral("meshFingerprint"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("meshFingerprintVersion"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("shapeDescriptor"), AttributeType::data, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("meshGeometryVersion"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("meshWidthMM"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("meshDepthMM"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("meshHeightMM"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("meshVolumeMM3"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("meshSurfaceAreaMM2"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("meshOverhangAreaMM2"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("meshBoundaryEdgeCount"), AttributeType::integer, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("meshNonManifoldEdgeCount"), AttributeType::integer, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("meshOutwardOrientation"), AttributeType::boolean, DefaultValue::none(), true),
        P::makeToMany(QStringLiteral("projectItems"), QStringLiteral("PrintProjectItem"), QStringLiteral("object3D"), DeleteRule::cascade, true),
        P::makeAttribute(QStringLiteral("originalFileURL"), AttributeType::url, DefaultValue::none(), true),
        P::makeAttribute(QStringLiteral("isStoredOnCloud"), AttributeType::boolean, DefaultValue::value(false)),
        P::makeAttribute(QStringLiteral("cloudBookmarkData"), AttributeType::data, DefaultValue::none(), true, true),
    };
}

// The order matches Library::Property, from name at 0 to objects at 4. The link to objects is
// many-to-many: its inverse, libraries, is also a to-many, and both sides use nullify, so deleting
// either end leaves the other in place. The two sides differ in their last argument, true here and
// false on libraries.
std::vector<PropertyDescription> CatalogSchema::libraryProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("creationDate"), AttributeType::date, DefaultValue::currentDate()),
        P::makeAttribute(QStringLiteral("iconName"), AttributeType::string, DefaultValue::value(QString::fromLatin1(Library::defaultIconName))),
        P::makeAttribute(QStringLiteral("libraryIdentifier"), AttributeType::string, DefaultValue::newIdentifier()),
        P::makeToMany(QStringLiteral("objects"), QStringLiteral("Object3D"), QStringLiteral("libraries"), DeleteRule::nullify, true),
    };
}

// A print record hangs between an object and a spool. The to-one sides name no delete rule; the
// effect of a deletion is set on the opposite side. Deleting the object removes the record by
// cascade, whereas deleting the spool only clears the link, so the print history of the object
// survives. A record left at the default 0 gramsUsed takes nothing off its spool.
std::vector<PropertyDescription> CatalogSchema::printRecordProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("printerName"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("qualityRating"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(PrintRecord::defaultQuality))),
        P::makeAttribute(QStringLiteral("filamentName"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("date"), AttributeType::date, DefaultValue::currentDate()),
        P::makeToOne(QStringLiteral("object3D"), QStringLiteral("Object3D"), QStringLiteral("printRecords")),
        P::makeAttribute(QStringLiteral("gramsUsed"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("durationMinutes"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeToOne(QStringLiteral("spool"), QStringLiteral("FilamentSpool"), QStringLiteral("printRecords")),
    };
}

// Tags have no relationship to objects: Object3D keeps its tags as a plain list of strings.
// Nothing in the schema therefore carries a rename or deletion of a Tag over to the objects.
std::vector<PropertyDescription> CatalogSchema::tagProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("colorHex"), AttributeType::string, DefaultValue::value(QString::fromLatin1(Tag::defaultColorHex))),
    };
}

// The defaults repeat the numbers of PrintSettings::builtIn(): 0.4 and 0.2 mm, a 220 × 220 × 250
// bed, 60 and 150 mm/s, 15 % infill and 2 walls. They are written out separately, so a change to
// one has to be made in the other to keep a default profile equal to the built-in settings.
std::vector<PropertyDescription> CatalogSchema::printerProfileProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("profileIdentifier"), AttributeType::string, DefaultValue::newIdentifier()),
        P::makeAttribute(QStringLiteral("creationDate"), AttributeType::date, DefaultValue::currentDate()),
        P::makeAttribute(QStringLiteral("nozzleDiameter"), AttributeType::real, DefaultValue::value(0.4)),
        P::makeAttribute(QStringLiteral("layerHeight"), AttributeType::real, DefaultValue::value(0.2)),
        P::makeAttribute(QStringLiteral("bedWidth"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(220))),
        P::makeAttribute(QStringLiteral("bedDepth"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(220))),
        P::makeAttribute(QStringLiteral("bedHeight"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(250))),
        P::makeAttribute(QStringLiteral("printSpeed"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(60))),
        P::makeAttribute(QStringLiteral("travelSpeed"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(150))),
        P::makeAttribute(QStringLiteral("infillDensity"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(15))),
        P::makeAttribute(QStringLiteral("wallLoops"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(2))),
        P::makeAttribute(QStringLiteral("isDefault"), AttributeType::boolean, DefaultValue::value(false)),
    };
}

std::vector<PropertyDescription> CatalogSchema::filamentSpoolProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("spoolIdentifier"), AttributeType::string, DefaultValue::newIdentifier()),
        P::makeAttribute(QStringLiteral("openedDate"), AttributeType::date, DefaultValue::currentDate()),
        P::makeAttribute(QStringLiteral("materialName"), AttributeType::string, DefaultValue::value(QStringLiteral("PLA"))),
        P::makeAttribute(QStringLiteral("densityGCm3"), AttributeType::real, DefaultValue::value(1.24)),
        P::makeAttribute(QStringLiteral("filamentDiameter"), AttributeType::real, DefaultValue::value(1.75)),
        P::makeAttribute(QStringLiteral("pricePerKilogram"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("priceCurrencyCode"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("netGrams"), AttributeType::real, DefaultValue::value(QVariant::fromValue<qint64>(1000))),
        P::makeAttribute(QStringLiteral("isArchived"), AttributeType::boolean, DefaultValue::value(false)),
        P::makeToMany(QStringLiteral("printRecords"), QStringLiteral("PrintRecord"), QStringLiteral("spool"), DeleteRule::nullify, true),
    };
}

// Deleting a project cascades to its items, which have no use outside it. The objects those items
// point to remain, because the item's own link to Object3D carries no cascade.
std::vector<PropertyDescription> CatalogSchema::printProjectProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("name"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("notes"), AttributeType::string, DefaultValue::value(QString())),
        P::makeAttribute(QStringLiteral("creationDate"), AttributeType::date, DefaultValue::currentDate()),
        P::makeAttribute(QStringLiteral("projectIdentifier"), AttributeType::string, DefaultValue::newIdentifier()),
        P::makeToMany(QStringLiteral("items"), QStringLiteral("PrintProjectItem"), QStringLiteral("project"), DeleteRule::cascade, true),
    };
}

// Joins a project to an object and adds the counts, which a direct many-to-many link could not
// hold. The item goes when either the project or the object is deleted, as both declare a cascade
// towards it. A new item starts with 1 piece wanted and 0 printed.
std::vector<PropertyDescription> CatalogSchema::printProjectItemProperties()
{
    using P = PropertyDescription;
    return {
        P::makeAttribute(QStringLiteral("quantity"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(1))),
        P::makeAttribute(QStringLiteral("printedCount"), AttributeType::integer, DefaultValue::value(QVariant::fromValue<qint64>(0))),
        P::makeAttribute(QStringLiteral("addedDate"), AttributeType::date, DefaultValue::currentDate()),
        P::makeToOne(QStringLiteral("object3D"), QStringLiteral("Object3D"), QStringLiteral("projectItems")),
        P::makeToOne(QStringLiteral("project"), QStringLiteral("PrintProject"), QStringLiteral("items")),
    };
}

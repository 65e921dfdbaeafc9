#include "Store/OvraneSchemaV1.h"

#include "Store/CatalogSchema.h"

#include <QSet>

namespace OvraneSchemaV1 {

namespace {

// A current property list with the properties the second version added left out.
std::vector<PropertyDescription> without(std::vector<PropertyDescription> properties, const QSet<QString>& added)
{
    std::erase_if(properties, [&](const PropertyDescription& property) { return added.contains(property.name); });
    return properties;
}

template <class T>
EntityDescription entity(std::vector<PropertyDescription> properties)
{
    return EntityDescription::make(QString::fromLatin1(T::entityName), [] { return new T(Record::materialise); },
                                   std::move(properties));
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
        entity<Object3D>(without(CatalogSchema::object3DProperties(),
                                 {QStringLiteral("meshFingerprint"), QStringLiteral("meshFingerprintVersion"),
                                  QStringLiteral("shapeDescriptor"), QStringLiteral("meshGeometryVersion"),
                                  QStringLiteral("meshWidthMM"), QStringLiteral("meshDepthMM"), QStringLiteral("meshHeightMM"),
                                  QStringLiteral("meshVolumeMM3"), QStringLiteral("meshSurfaceAreaMM2"),
                                  QStringLiteral("meshOverhangAreaMM2"), QStringLiteral("meshBoundaryEdgeCount"),
                                  QStringLiteral("meshNonManifoldEdgeCount"), QStringLiteral("meshOutwardOrientation"),
                                  QStringLiteral("projectItems")})),
        entity<Library>(CatalogSchema::libraryProperties()),
        entity<PrintRecord>(without(CatalogSchema::printRecordProperties(),
                                    {QStringLiteral("gramsUsed"), QStringLiteral("durationMinutes"), QStringLiteral("spool")})),
        entity<Tag>(CatalogSchema::tagProperties()),
    });
    return first;
}

// Qualified: inside the class, a bare schema() would be Record::schema(), read before it is set.
FrozenRecord::FrozenRecord(Entity entity) : Record(OvraneSchemaV1::schema(), entity) {}
FrozenRecord::FrozenRecord(Entity entity, MaterialiseTag tag) : Record(OvraneSchemaV1::schema(), entity, tag) {}

std::vector<PropertyMetadata> FrozenRecord::schemaMetadata() const { return schema().metadata(entityIndex()); }

} // namespace OvraneSchemaV1

/*
 * Copies chosen metadata of one object and later writes back just those fields. The bit mask kept
 * at capture decides both directions, so a field left out keeps its current value.
 */
#include "Catalog/MetadataSnapshot.h"

#include "Store/Object3D.h"

MetadataSnapshot MetadataSnapshot::capture(Object3D& object, unsigned fields)
{
    MetadataSnapshot snapshot;
    snapshot.object = &object;
    snapshot.fields = fields;
    if (fields & favorite)
        snapshot.isFavorite = object.isFavorite();
    if (fields & printer)
        snapshot.printerName = object.printerName();
    if (fields & material)
        snapshot.material = object.material();
    if (fields & tags)
        snapshot.tags = object.tags();
    return snapshot;
}

// Writes through the stored pointer, so the object must still exist.
void MetadataSnapshot::restore() const
{
    if (fields & favorite)
        object->setIsFavorite(isFavorite);
    if (fields & printer)
        object->setPrinterName(printerName);
    if (fields & material)
        object->setMaterial(material);
    if (fields & tags)
        object->setTags(tags);
}

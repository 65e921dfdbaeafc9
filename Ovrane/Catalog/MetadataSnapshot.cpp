/*
 * Copies chosen metadata fields out of an object and later writes the same ones back: the bit mask
 * given to capture() is stored in the snapshot, and restore() tests it again.
 */
#include "Catalog/MetadataSnapshot.h"

#include "Store/Object3D.h"

MetadataSnapshot MetadataSnapshot::capture(Object3D& object, unsigned fields)
{
    MetadataSnapshot snapshot;
    // Held as a plain pointer, so the object has to outlive the snapshot for restore() to be
    // usable.
    snapshot.object = &object;
    snapshot.fields = fields;
    if (fields & favoriteField)
        snapshot.isFavorite = object.isFavorite();
    if (fields & printerField)
        snapshot.printerName = object.printerName();
    if (fields & materialField)
        snapshot.material = object.material();
    if (fields & tagsField)
        snapshot.tags = object.tags();
    return snapshot;
}

void MetadataSnapshot::restore() const
{
    if (fields & favoriteField)
        object->setIsFavorite(isFavorite);
    if (fields & printerField)
        object->setPrinterName(printerName);
    if (fields & materialField)
        object->setMaterial(material);
    if (fields & tagsField)
        object->setTags(tags);
}

/*
 * Copies one catalogue object into a plain value and turns such a value into JSON. The object
 * itself supplies all the fields but the missing mark, which is asked of this machine's file
 * store. The JSON is built from the copied fields alone, so it needs neither the object nor the
 * store.
 */
#include "Intents/Object3DEntity.h"

#include "FileAccess/DeviceFileStore.h"
#include "Store/Object3D.h"

#include <QJsonArray>

Object3DEntity Object3DEntity::of(const Object3D& object, const DeviceFileStore& deviceFiles)
{
    Object3DEntity entity;
    entity.id = object.searchIdentifier();
    entity.name = object.name();
    entity.formatDisplayName = object.fileFormat().displayName();
    entity.sourceFolderName = object.sourceFolderName();
    entity.material = object.material();
    entity.printerName = object.printerName();
    entity.tags = object.tags();
    entity.rating = object.rating();
    entity.isMissing = deviceFiles.isMissing(object);
    return entity;
}

QJsonObject Object3DEntity::toJson() const
{
    // The tags become a JSON array, the rating a number and isMissing a boolean.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("formatDisplayName"), formatDisplayName},
        {QStringLiteral("sourceFolderName"), sourceFolderName},
        {QStringLiteral("material"), material},
        {QStringLiteral("printerName"), printerName},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("rating"), rating},
        {QStringLiteral("isMissing"), isMissing},
    };
}

/*
 * Builds the access value for an object's file, preferring the cloud bookmark for an object stored
 * there.
 */
#include "FileAccess/DeviceFileStore.h"

#include "Store/Object3D.h"

Object3DFileAccess DeviceFileStore::fileAccess(const Object3D& object)
{
    if (object.isStoredOnCloud()) {
        // A cloud object without this bookmark falls through to the device path below.
        if (std::optional<QByteArray> cloud = object.cloudBookmarkData())
            return Object3DFileAccess{object.fileURL(), std::move(cloud), {}, false};
    }
    Object3DFileAccess access{object.fileURL(), bookmarkData(object), {}, false};
    completeFileAccess(access, object);
    return access;
}

void DeviceFileStore::completeFileAccess(Object3DFileAccess&, const Object3D&) {}

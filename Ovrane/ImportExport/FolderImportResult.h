#pragma once

#include <QList>

class Object3D;

// The outcome of a folder import: the new objects in scan order, and the entries the scan
// could not read or bookmark.
struct FolderImportResult {
    QList<Object3D*> objects;
    int unreadableCount = 0;
};

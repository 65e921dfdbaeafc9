#pragma once

#include "ImportExport/SkippedFiles.h"

#include <QList>

class Object3D;

// The outcome of a folder import: the new objects in scan order, the files it passed over (by
// reason), how many model files of the enabled formats the scan found (those already in the
// catalogue included; so far, when it was stopped during the scan), and whether the user
// stopped it (the objects are then those written before the stop).
struct FolderImportResult {
    QList<Object3D*> objects;
    SkippedFiles skipped;
    int foundCount = 0;
    bool wasCancelled = false;
};

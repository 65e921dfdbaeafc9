#pragma once

#include "ImportExport/ImportExportError.h"

#include <QList>

#include <optional>

class Object3D;

// The outcome of an import of dropped or opened items: the new objects in the order they were
// made (the files first, then each folder's), the entries that could not be read (the
// folders' unreadable entries and the dropped files that were gone), the error that stopped
// the run (never a cancellation) and whether the user cancelled it.
struct ItemsImportResult {
    QList<Object3D*> objects;
    int unreadableCount = 0;
    std::optional<ImportExportError> error;
    bool wasCancelled = false;
};

#pragma once

#include "ImportExport/ImportExportError.h"
#include "ImportExport/SkippedFiles.h"

#include <QList>

#include <optional>

class Object3D;

// The outcome of an import of dropped or opened items: the new objects in the order they were
// made (the files first, then each folder's), the files passed over (the dropped files that
// were gone, unreadable or of a format not imported, and the folders' own), how many model
// files of the enabled formats were named or found, the error that stopped the run (never a
// cancellation) and whether the user stopped it (the objects made before the stop stay).
struct ItemsImportResult {
    QList<Object3D*> objects;
    SkippedFiles skipped;
    int foundCount = 0;
    std::optional<ImportExportError> error;
    bool wasCancelled = false;
};

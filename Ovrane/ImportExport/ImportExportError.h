#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why an import, a file access, an export or a re-import failed. The first five kinds are the
// application errors these operations raise, with the application's French texts; the others
// carry the detail of a lower layer (the store, the file system, the manifest decoder) so the
// message says what went wrong.
struct ImportExportError {
    enum class Kind {
        cancelled,              // the user cancelled a folder import: shown to nobody
        missingBookmark,        // no bookmark is stored for the object
        accessDenied,           // the bookmark cannot be resolved, or access was refused
        unableToCreateBookmark, // no bookmark can be made for the file
        noObjectsToExport,      // the chosen libraries hold no object
        invalidLibraryPackage,  // the folder is not a library export (no manifest, or one too large)
        catalogueUnreadable,    // the catalogue could not be fetched to compare paths
        saveFailed,             // the store refused the save (detail: its description)
        fileSystem,             // a folder, a copy or a write failed (detail: the file error)
        invalidManifest,        // the manifest is not valid JSON of the expected shape (detail: where)
        fileNotFound,           // no file at the path given (detail: the path)
        wrongFormat,            // a relink to a file of another format (detail: the object's format)
    };

    Kind kind = Kind::cancelled;
    QString detail;

    static ImportExportError cancellation() { return {Kind::cancelled, {}}; }
    bool isCancellation() const { return kind == Kind::cancelled; }

    // The French text shown to the user.
    QString description() const;
    bool operator==(const ImportExportError&) const = default;
};
static_assert(UserFacingError<ImportExportError>);

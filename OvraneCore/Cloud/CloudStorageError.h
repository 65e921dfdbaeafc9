#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why keeping a model file in the cloud folder, or taking it out, did not work.
struct CloudStorageError {
    enum class Kind {
        copyFailed,                // the copy into the folder failed (`underlying` says why)
        sourceFileNotFound,        // the record has no file location
        cloudFolderNotConfigured, // no cloud folder was chosen
        cannotAccessSourceFile,    // the model file cannot be reached
        cannotAccessCloudFolder,  // the chosen folder does not exist
        noOriginalFileURL,         // the record has no location to go back to
        notStoredOnCloud,          // the record does not point at a copy in the folder
        tooManyConflicts,          // the file's name and its 99 numbered variants are all taken
        originalFileMissing,       // nothing lies at the former location: the copy is the only one
        saveFailed,                // the catalogue could not be saved (`underlying` is its text)
    };

    Kind kind = Kind::copyFailed;
    // The wrapped error's own description, for copyFailed and saveFailed.
    QString underlying;

    QString description() const;
    bool isCancellation() const { return false; }
};

static_assert(UserFacingError<CloudStorageError>);

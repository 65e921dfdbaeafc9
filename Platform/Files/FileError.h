#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// A failed file operation: what was attempted, on which file, and the system's reason.
struct FileError {
    enum class Kind { notFound, notReadable, notWritable, tooLarge, ioFailure, diskFull };

    Kind kind = Kind::ioFailure;
    QString path;
    int systemError = 0; // errno, 0 when none

    // The error of a failed write with that errno: diskFull for a full disk or quota,
    // tooLarge beyond the file size limit, notFound, else notWritable.
    static FileError writeFailure(const QString& path, int systemError);

    // French description shown to the user, the system's reason in French too (a full disk is
    // told as such whatever the kind).
    QString description() const;
    bool isCancellation() const { return false; }
};

static_assert(UserFacingError<FileError>);

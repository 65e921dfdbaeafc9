#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// A failed file operation: what was attempted, on which file, and the system's reason.
struct FileError {
    enum class Kind { notFound, notReadable, notWritable, tooLarge, ioFailure };

    Kind kind = Kind::ioFailure;
    QString path;
    int systemError = 0; // errno, 0 when none

    // French description shown to the user.
    QString description() const;
    bool isCancellation() const { return false; }
};

static_assert(UserFacingError<FileError>);

#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why a bookmark could not be made or resolved.
struct BookmarkError {
    enum class Kind {
        notFound,  // the file is not where the bookmark says, nor on its filesystem mounted elsewhere
        malformed, // the bytes are no bookmark of this application (or of a newer version)
    };

    Kind kind = Kind::notFound;
    QString path;

    QString description() const;
    bool isCancellation() const { return false; }
};

static_assert(UserFacingError<BookmarkError>);

#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why bytes are not a property list this application reads.
struct PropertyListError {
    enum class Kind { notPropertyList, tooLarge, tooDeep, wrongKind };

    Kind kind = Kind::notPropertyList;
    QString detail; // the XML error or what was found; technical, for the log

    QString description() const;
    bool isCancellation() const { return false; }
};

static_assert(UserFacingError<PropertyListError>);

#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// The error of work that stopped because its CancellationToken was cancelled. Callers that
// cancelled do not show it; it only ends the work without a partial result.
struct CancellationError {
    QString description() const;
    bool isCancellation() const { return true; }

    friend bool operator==(const CancellationError&, const CancellationError&) = default;
};

static_assert(UserFacingError<CancellationError>);

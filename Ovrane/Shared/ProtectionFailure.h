#pragma once

#include "Core/UserFacingError.h"

#include <QString>

#include <optional>

// The protective backup copy that must precede a risky operation could not be taken, so the
// operation did not start: nothing was changed.
struct ProtectionFailure {
    // The backup coordinator's last error text at the moment the copy failed.
    std::optional<QString> detail;

    // The sentence, then on a second line the detail when there is a non-empty one.
    QString description() const { return description(detail); }
    bool isCancellation() const { return false; }
    // The same text for a coordinator's error text (the settings call it directly).
    static QString description(const std::optional<QString>& detail);
};

static_assert(UserFacingError<ProtectionFailure>);

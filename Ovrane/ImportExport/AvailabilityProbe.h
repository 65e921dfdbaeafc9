#pragma once

#include <QByteArray>

#include <optional>

// Whether a bookmark still leads to an existing file, and a fresh bookmark when it was stale.
struct AvailabilityProbe {
    bool isAvailable = false;
    std::optional<QByteArray> refreshedBookmark;
    bool operator==(const AvailabilityProbe&) const = default;
};

#pragma once

// The error of work that stopped because its CancellationToken was cancelled. Callers that
// cancelled do not show it; it only ends the work without a partial result.
struct CancellationError {
    friend bool operator==(const CancellationError&, const CancellationError&) = default;
};

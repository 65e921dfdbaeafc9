#pragma once

#include <QString>

#include <concepts>

// What every error type of the application answers, so one alert can show any of them:
// description() is the French text for the current locale; isCancellation() says the work
// stopped because its caller cancelled it, which a caller that cancelled does not show.
template <typename E>
concept UserFacingError = requires(const E& error) {
    { error.description() } -> std::same_as<QString>;
    { error.isCancellation() } -> std::same_as<bool>;
};

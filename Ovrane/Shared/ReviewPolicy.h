#pragma once

#include <QDateTime>

#include <optional>

// When the application may ask for a review: at most twice, the first time no earlier than 15
// whole days after the first launch, the second no earlier than 60 whole days after the first.
namespace ReviewPolicy {

inline constexpr int minimumDaysSinceFirstLaunch = 15;
inline constexpr int minimumDaysBetweenRequests = 60;
inline constexpr int maximumRequests = 2;

// Whole days from one date to a later one (truncated; never negative).
int wholeDays(const QDateTime& from, const QDateTime& to);
bool shouldRequest(int daysSinceFirstLaunch, std::optional<int> daysSinceLastRequest, int requestsMade);

} // namespace ReviewPolicy

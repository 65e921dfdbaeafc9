/*
 * Decides from day counts and the number of past requests, without reading a clock or stored
 * state.
 */
#include "Shared/ReviewPolicy.h"

namespace ReviewPolicy {

int wholeDays(const QDateTime& from, const QDateTime& to)
{
    const qint64 seconds = from.secsTo(to);
    // 172799 seconds, one short of two days, gives 1.
    return seconds <= 0 ? 0 : int(seconds / 86400);
}

bool shouldRequest(int daysSinceFirstLaunch, std::optional<int> daysSinceLastRequest, int requestsMade)
{
    if (requestsMade >= maximumRequests || daysSinceFirstLaunch < minimumDaysSinceFirstLaunch)
        return false;
    if (requestsMade <= 0)
        return true;
    // After a first request, an unknown date for it refuses the second.
    return daysSinceLastRequest && *daysSinceLastRequest >= minimumDaysBetweenRequests;
}

} // namespace ReviewPolicy

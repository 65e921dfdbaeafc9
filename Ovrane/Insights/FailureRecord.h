#pragma once

#include <QDateTime>

#include <optional>

// When work on an object's file last failed, and the file's modification date then. The work
// is tried again once the file changed or the back-off is over, never on every request (a
// cell shown again, an inspector opened again).
struct FailureRecord {
    std::optional<QDateTime> failedAt;
    std::optional<QDateTime> fileDate;

    void noteFailure(const QDateTime& now, const std::optional<QDateTime>& fileDateNow)
    {
        failedAt = now;
        fileDate = fileDateNow;
    }
    void clear() { *this = FailureRecord(); }
    bool allowsRetry(const QDateTime& now, const std::optional<QDateTime>& fileDateNow, qint64 backOffMilliseconds) const
    {
        return !failedAt || fileDate != fileDateNow || failedAt->msecsTo(now) >= backOffMilliseconds;
    }
};

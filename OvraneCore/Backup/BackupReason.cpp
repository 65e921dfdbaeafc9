/*
 * Converts backup reasons to and from their raw text through one table indexed by the enum's
 * integer value, so the table must keep the enum's declaration order.
 */
#include "Backup/BackupReason.h"

namespace {
const char* const rawValues[] = {"scheduled", "manual", "beforeRestore", "beforeErase", "beforeMerge", "beforeImport"};
}

QString BackupReasons::rawValue(BackupReason reason)
{
    return QString::fromLatin1(rawValues[int(reason)]);
}

std::optional<BackupReason> BackupReasons::fromRawValue(const QString& text)
{
    for (BackupReason reason : all)
        if (text == QLatin1String(rawValues[int(reason)]))
            return reason;
    return std::nullopt;
}

bool BackupReasons::isProtective(BackupReason reason)
{
    return reason != BackupReason::scheduled && reason != BackupReason::manual;
}

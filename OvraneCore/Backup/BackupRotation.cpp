/*
 * Gathers the names to keep in one set through successive passes, none of which takes a name out
 * again. Forced, newest and recent protective copies come first. The calendar passes then work as
 * a funnel: sorted files shrink to one copy per day, days beyond the daily quota feed the weeks,
 * and days beyond the weekly quota feed the months.
 */
#include "Backup/BackupRotation.h"

#include <algorithm>

QSet<QString> BackupRotation::keptFileNames(const QList<BackupFile>& files, const QDateTime& now,
                                            const QTimeZone& timeZone, const QSet<QString>& alwaysKeep)
{
    QSet<QString> kept;
    for (const BackupFile& file : files)
        if (alwaysKeep.contains(file.id()))
            kept.insert(file.id());
    if (files.isEmpty())
        return kept;

    // The newest copy of the present (ties: the first in the list).
    const BackupFile* newest = nullptr;
    for (const BackupFile& file : files)
        if (file.createdAt <= now && (!newest || file.createdAt > newest->createdAt))
            newest = &file;
    if (newest)
        kept.insert(newest->id());

    for (const BackupFile& file : files) {
        if (!BackupReasons::isProtective(file.reason))
            continue;
        const qint64 age = file.createdAt.secsTo(now);
        // The limit is inclusive: a copy aged exactly 30 days, 2592000 seconds, stays. A negative
        // age means a date after now.
        if (age >= 0 && age <= qint64(protectiveDays) * secondsPerDay)
            kept.insert(file.id());
    }

    // Bucket order: present before future, routine before protective, newer before older.
    QList<const BackupFile*> ordered;
    for (const BackupFile& file : files)
        ordered.append(&file);
    std::stable_sort(ordered.begin(), ordered.end(), [&now](const BackupFile* a, const BackupFile* b) {
        const bool futureA = a->createdAt > now, futureB = b->createdAt > now;
        if (futureA != futureB)
            return !futureA;
        const bool protectiveA = BackupReasons::isProtective(a->reason), protectiveB = BackupReasons::isProtective(b->reason);
        if (protectiveA != protectiveB)
            return !protectiveA;
        return a->createdAt > b->createdAt;
    });

    QList<const BackupFile*> days;
    QSet<QDate> seenDays;
    // The first file met for a day represents it, so the sort above decides. That order puts
    // routine copies before protective ones across all days, which is why the days are sorted by
    // date again afterwards.
    for (const BackupFile* file : std::as_const(ordered)) {
        const QDate day = file->createdAt.toTimeZone(timeZone).date();
        if (!seenDays.contains(day)) {
            seenDays.insert(day);
            days.append(file);
        }
    }
    // Days of the present newest first, then the future ones.
    std::stable_sort(days.begin(), days.end(), [&now](const BackupFile* a, const BackupFile* b) {
        const bool futureA = a->createdAt > now, futureB = b->createdAt > now;
        if (futureA != futureB)
            return !futureA;
        return a->createdAt > b->createdAt;
    });

    for (qsizetype i = 0; i < days.size() && i < dailyCount; ++i)
        kept.insert(days[i]->id());
    if (days.size() <= dailyCount)
        return kept;

    QList<const BackupFile*> monthlyCandidates;
    QSet<QPair<int, int>> seenWeeks;
    for (qsizetype i = dailyCount; i < days.size(); ++i) {
        int weekYear = 0;
        // The week's own year belongs in the key: 30 December 2024 falls in week 1 of 2025.
        const int week = days[i]->createdAt.toTimeZone(timeZone).date().weekNumber(&weekYear);
        const QPair<int, int> key{weekYear, week};
        // Another day of a chosen week is dropped for good and does not reach the monthly pass.
        if (seenWeeks.contains(key))
            continue;
        if (seenWeeks.size() >= weeklyCount) {
            monthlyCandidates.append(days[i]);
            continue;
        }
        seenWeeks.insert(key);
        kept.insert(days[i]->id());
    }

    QSet<QPair<int, int>> seenMonths;
    for (const BackupFile* file : std::as_const(monthlyCandidates)) {
        const QDate date = file->createdAt.toTimeZone(timeZone).date();
        const QPair<int, int> key{date.year(), date.month()};
        if (seenMonths.contains(key))
            continue;
        // Candidates run in day order, so once the quota is full no later one can be kept.
        if (seenMonths.size() >= monthlyCount)
            break;
        seenMonths.insert(key);
        kept.insert(file->id());
    }
    return kept;
}

#pragma once

#include "Backup/BackupFile.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QTimeZone>

// The retention policy of a backup directory: which files a rotation keeps.
namespace BackupRotation {

inline constexpr int dailyCount = 7;
inline constexpr int weeklyCount = 4;
inline constexpr int monthlyCount = 6;
inline constexpr int protectiveDays = 30;
inline constexpr qint64 secondsPerDay = 86400;

// The names to keep among the files, at `now`, with days, ISO weeks and months taken in the
// given time zone: the newest copy; every protective copy at most 30 days old; one copy for
// each of the 7 latest days that have copies (a routine copy before a protective one), then
// one for each of 4 further weeks, then 6 further months.
//
// A clock set back must not turn this against the user: copies dated after `now` are neither
// the newest copy nor kept for their age, and they take calendar places only after the copies
// of the present, so they leave once enough real copies exist; `alwaysKeep` (the copy just
// written, the copy being restored) is kept whatever the rules say.
QSet<QString> keptFileNames(const QList<BackupFile>& files, const QDateTime& now, const QTimeZone& timeZone,
                            const QSet<QString>& alwaysKeep = {});

} // namespace BackupRotation

#pragma once

#include <QString>

#include <array>
#include <optional>

// Why a backup was made: the daily automatic copy, a copy the user asked for, or a protective
// copy taken just before a risky operation. Written in file names and manifests as its raw text.
enum class BackupReason { scheduled, manual, beforeRestore, beforeErase, beforeMerge, beforeImport };

namespace BackupReasons {

inline constexpr std::array<BackupReason, 6> all{BackupReason::scheduled,     BackupReason::manual,
                                                  BackupReason::beforeRestore, BackupReason::beforeErase,
                                                  BackupReason::beforeMerge,   BackupReason::beforeImport};

QString rawValue(BackupReason reason);
// Exact, case-sensitive match of one of the six raw texts.
std::optional<BackupReason> fromRawValue(const QString& text);
// The four copies taken before a risky operation.
bool isProtective(BackupReason reason);

} // namespace BackupReasons

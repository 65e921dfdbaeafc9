#pragma once

// Named places in the backup engine where a test can make the process die or a write fail, so
// crash safety is tested on the real code. Set through the environment variable
// OVRANE_BACKUP_FAULTS as a comma-separated list of "name" (kill the process there) or
// "name=N" (kill at the N-th pass) or "name:enospc" (fail the write there as a full disk).
// Without the variable every check is one relaxed load.
namespace BackupFaultPoints {

enum class Action { none, fail };

// Kills the process (SIGKILL) when the point is armed to kill at this pass; answers `fail`
// when it is armed to fail.
Action hit(const char* name);

// Re-reads the variable (tests that set it in their own process).
void reload();

} // namespace BackupFaultPoints

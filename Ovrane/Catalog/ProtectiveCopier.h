#pragma once

#include "Backup/BackupReason.h"
#include "Shared/ProtectionFailure.h"

#include <QString>

#include <functional>
#include <optional>

class BackupCoordinator;
class LibraryViewModel;

// The way to the backup coordinator that a window's environment may hold: takes a protective
// copy of the catalogue before a risky operation. An empty copier stands for an environment
// without coordinator, where no copy is taken and the operation goes on.
struct ProtectiveCopier {
    // Takes a copy unless one of that reason younger than `maxAge` seconds exists, then answers
    // whether the catalogue is protected.
    std::function<void(BackupReason reason, double maxAge, std::function<void(bool)> done)> make;
    // The coordinator's last error text, read when a copy failed.
    std::function<std::optional<QString>()> lastError;

    // The copier over a coordinator; empty for none.
    static ProtectiveCopier of(BackupCoordinator* coordinator);

    explicit operator bool() const { return static_cast<bool>(make); }

    // Runs `proceed` once the catalogue is protected (at once without coordinator); when the
    // copy fails, `failed` gets the failure with the coordinator's message and nothing else
    // runs.
    void protect(BackupReason reason, double maxAge, std::function<void()> proceed,
                 std::function<void(const ProtectionFailure&)> failed) const;
    // The same, a failure going to the state's `lastError` (while the state lives).
    void protect(BackupReason reason, double maxAge, LibraryViewModel& viewModel, std::function<void()> proceed) const;

    // The two ages the operations ask for: a copy of the same reason younger than ten minutes
    // counts, or always a fresh one.
    static constexpr double recentAge = 600;
    static constexpr double freshAge = 0;
};

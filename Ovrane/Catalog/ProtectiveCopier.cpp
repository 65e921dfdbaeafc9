/*
 * Wraps a backup coordinator in two callables and uses them to run an operation only after its
 * protective copy. of() builds the pair, and the view model form of protect() passes through the
 * general one with its own failure handler.
 */
#include "Catalog/ProtectiveCopier.h"

#include "Backup/BackupCoordinator.h"
#include "Catalog/LibraryViewModel.h"

#include <QPointer>

ProtectiveCopier ProtectiveCopier::of(BackupCoordinator* coordinator)
{
    if (!coordinator)
        return {};
    QPointer<BackupCoordinator> guarded(coordinator);
    return {[guarded](BackupReason reason, double maxAge, std::function<void(bool)> done) {
                // The coordinator may have been destroyed since of(); answering false makes
                // protect() report a failure instead of leaving the operation without an answer.
                if (!guarded) {
                    done(false);
                    return;
                }
                guarded->makeProtectiveCopy(reason, maxAge, std::move(done));
            },
            [guarded]() -> std::optional<QString> { return guarded ? guarded->lastError() : std::nullopt; }};
}

void ProtectiveCopier::protect(BackupReason reason, double maxAge, std::function<void()> proceed,
                               std::function<void(const ProtectionFailure&)> failed) const
{
    if (!make) {
        proceed();
        return;
    }
    // Copied into the callback so that it doesn't depend on this copier still existing when the
    // answer arrives.
    auto error = lastError;
    make(reason, maxAge, [proceed = std::move(proceed), failed = std::move(failed), error](bool protectedOK) {
        if (protectedOK)
            proceed();
        else
            failed(ProtectionFailure{error ? error() : std::nullopt});
    });
}

void ProtectiveCopier::protect(BackupReason reason, double maxAge, LibraryViewModel& viewModel,
                               std::function<void()> proceed) const
{
    QPointer<LibraryViewModel> guarded(&viewModel);
    protect(reason, maxAge, std::move(proceed), [guarded](const ProtectionFailure& failure) {
        if (guarded)
            guarded->setLastError(failure);
    });
}

/*
 * Runs one duplicate merge at a time: a request checks for duplicates, waits for the protective
 * copy, then merges and announces the change. The running flag spans the wait, so requests made
 * meanwhile are dropped. No plan is kept across the wait; the merge computes a fresh one from the
 * catalogue as it is by then.
 */
#include "Catalog/DuplicateMerger.h"

#include "Backup/BackupCoordinator.h"
#include "Catalog/CatalogMergePlan.h"
#include "Catalog/LibraryViewModel.h"
#include "Shared/NotificationHub.h"
#include "Shared/ProtectionFailure.h"

DuplicateMerger::DuplicateMerger(Operations operations, ProtectiveCopy protectiveCopy, QObject* parent)
    : QObject(parent), m_operations(std::move(operations)), m_protectiveCopy(std::move(protectiveCopy))
{
}

DuplicateMerger::Operations DuplicateMerger::stateOperations()
{
    return {[](LibraryViewModel& state) {
                const std::shared_ptr<CatalogMergePlan> plan = state.imports().duplicatePlan();
                return plan && !plan->isEmpty();
            },
            [](LibraryViewModel& state) {
                if (const std::shared_ptr<CatalogMergePlan> plan = state.imports().duplicatePlan())
                    state.imports().mergeDuplicates(*plan);
            }};
}

DuplicateMerger::ProtectiveCopy DuplicateMerger::protectiveCopy(BackupCoordinator* backups)
{
    if (!backups)
        return {};
    QPointer<BackupCoordinator> guarded(backups);
    return [guarded](std::function<void(bool, std::optional<QString>)> done) {
        if (!guarded) {
            done(false, std::nullopt);
            return;
        }
        guarded->makeProtectiveCopy(BackupReason::beforeMerge, protectiveCopyMaxAge,
                                    [guarded, done = std::move(done)](bool ok) {
                                        // The error text is read only after a failure, and only
                                        // while the coordinator still exists.
                                        done(ok, ok || !guarded ? std::nullopt : guarded->lastError());
                                    });
    };
}

void DuplicateMerger::request(LibraryViewModel& state)
{
    // The flag is tested first, so no plan is computed while a merge is waiting for its copy.
    if (m_running || !m_operations.hasDuplicates || !m_operations.mergeDuplicates || !m_operations.hasDuplicates(state))
        return;
    m_running = true;
    QPointer<LibraryViewModel> asking(&state);
    auto merge = [this, asking](bool ok, std::optional<QString> detail) {
        // Cleared ahead of the branches, so a closed window or a refused copy does not block later
        // requests.
        m_running = false;
        // The window's state can be destroyed during the copy; nothing is merged then, but
        // finished still fires.
        if (!asking) {
            emit finished(false);
            return;
        }
        if (!ok) {
            asking->status().setLastError(ProtectionFailure{std::move(detail)});
            emit finished(false);
            return;
        }
        m_operations.mergeDuplicates(*asking);
        // Posted after the merge, so that windows reloading on it read the merged records.
        NotificationHub::shared().postCatalogDidChange();
        emit finished(true);
    };
    if (m_protectiveCopy)
        m_protectiveCopy(std::move(merge));
    else
        merge(true, std::nullopt);
}

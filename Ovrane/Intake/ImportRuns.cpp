/*
 * Lets one import run at a time and ties an optional protective copy to it. start() claims the run
 * with begin(), takes the copy, then gives the caller's import a Finish that leads to end(). A
 * caller that uses begin() directly must call end() itself.
 */
#include "Intake/ImportRuns.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "Resources/AppResources.h"

#include <QPointer>

QString ImportRunError::description() const
{
    return AppResources::text("Un import est déjà en cours. Attendez qu'il se termine ou arrêtez-le avant d'en "
                              "commencer un autre.");
}

ImportRuns::ImportRuns(LibraryOperations& operations, QObject* parent) : QObject(parent), m_operations(operations) {}

bool ImportRuns::isRunning() const
{
    // The flag covers the time of the protective copy, when the operations are not importing yet.
    return m_running || m_operations.isImporting();
}

bool ImportRuns::begin(LibraryViewModel& viewModel)
{
    if (isRunning()) {
        viewModel.setLastError(ImportRunError{});
        return false;
    }
    m_running = true;
    emit runningChanged(true);
    return true;
}

void ImportRuns::end()
{
    // A repeated Finish emits no second signal.
    if (!m_running)
        return;
    m_running = false;
    emit runningChanged(false);
}

bool ImportRuns::start(LibraryViewModel& viewModel, const ProtectiveCopier& copier,
                       std::optional<Protection> protection, std::function<void(Finish)> import)
{
    if (!begin(viewModel))
        return false;
    QPointer<ImportRuns> self(this);
    QPointer<LibraryViewModel> state(&viewModel);
    Finish finish = [self] {
        if (self)
            self->end();
    };
    // The view model may be destroyed while the copy is taken; the run must still end then, or
    // later ones would be refused.
    auto proceed = [state, finish, import = std::move(import)] {
        if (!state) {
            finish();
            return;
        }
        import(finish);
    };
    if (!protection) {
        proceed();
        return true;
    }
    copier.protect(protection->reason, protection->maxAge, proceed, [state, finish](const ProtectionFailure& failure) {
        finish();
        if (state)
            state->setLastError(failure);
    });
    return true;
}

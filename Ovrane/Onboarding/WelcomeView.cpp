/*
 * Builds the onboarding widget and supplies the function that imports its first folder. The
 * returned function claims a run, asks for a protective copy, and only in that copy's success
 * callback creates the library and starts the import. The view model and the runs are held through
 * guarded pointers, since these callbacks may arrive after either object is gone.
 */
#include "Onboarding/WelcomeView.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "Intake/ImportRuns.h"

#include <QApplication>
#include <QPointer>

#include <memory>

OnboardingView::ImportFolder WelcomeView::importFolder(LibraryViewModel& viewModel, LibraryOperations& operations,
                                                       ImportRuns& runs, ProtectiveCopier backups)
{
    QPointer<LibraryViewModel> state(&viewModel);
    QPointer<ImportRuns> guardedRuns(&runs);
    LibraryOperations* ops = &operations;
    return [state, guardedRuns, ops, backups](const QString& folder, const QString& name, OnboardingView::ImportDone done) {
        if (!state || !guardedRuns)
            return;
        // The run is claimed ahead of the copy, so it covers both copy and import. A refused begin
        // returns without calling end, because the run under way belongs to another caller.
        if (!guardedRuns->begin(*state)) {
            done(std::nullopt, state->status().lastError() ? state->status().lastError()->description() : QString());
            return;
        }
        auto finish = [guardedRuns] {
            if (guardedRuns)
                guardedRuns->end();
        };
        backups.protect(
            BackupReason::beforeImport, ProtectiveCopier::recentAge,
            [state, ops, folder, name, done, finish] {
                if (!state) {
                    finish();
                    return;
                }
                Library* library = ops->createLibrary(name, {});
                // What the import reports while it runs is the welcome's to show.
                auto reported = std::make_shared<std::optional<QString>>();
                // The connection handle is shared so that the import's completion can disconnect
                // it. Listening starts before the import does, to catch errors raised during it.
                auto watch = std::make_shared<QMetaObject::Connection>(
                    QObject::connect(&state->status(), &CatalogStatus::lastErrorChanged, state, [state, reported] {
                        // A cancellation is not recorded, so by itself it leaves the count as the
                        // result. A later error overwrites an earlier one, and clearing the status
                        // keeps the recorded text.
                        if (state && state->status().lastError() && !state->status().lastError()->isCancellation())
                            *reported = state->status().lastError()->description();
                    }));
                ops->importFolder(folder, library, [done, finish, reported, watch](const QList<Object3D*>& imported) {
                    QObject::disconnect(*watch);
                    finish();
                    // A recorded error outranks the count: 12 objects imported with one error
                    // reported give the message and no count.
                    if (*reported)
                        done(std::nullopt, **reported);
                    else
                        done(static_cast<int>(imported.size()), QString());
                });
            },
            [done, finish](const ProtectionFailure& failure) {
                finish();
                done(std::nullopt, failure.description());
            });
    };
}

OnboardingView* WelcomeView::make(const Environment& environment, std::function<void()> continueAction, QWidget* parent)
{
    OnboardingView::Inputs inputs;
    inputs.icon = QApplication::windowIcon();
    inputs.privacyPolicyURL = environment.privacyPolicyURL;
    inputs.openLivret = environment.openLivret;
    // The import needs all three objects; if one is null, the function stays empty.
    if (environment.viewModel && environment.operations && environment.runs)
        inputs.importFolder =
            importFolder(*environment.viewModel, *environment.operations, *environment.runs, environment.backups);
    inputs.finish = std::move(continueAction);
    return new OnboardingView(std::move(inputs), environment.destination, parent);
}

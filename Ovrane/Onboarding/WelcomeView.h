#pragma once

#include "Catalog/ProtectiveCopier.h"
#include "Onboarding/OnboardingView.h"

#include <QUrl>

#include <functional>
#include <optional>

class BackupDestinationStore;
class ImportRuns;
class LibraryOperations;
class LibraryViewModel;

// The catalogue window's first-run welcome: the onboarding fed with the application's icon,
// the privacy page, the manual and, once the window has its catalogue state, the import of a
// first folder into a new library.
namespace WelcomeView {

struct Environment {
    LibraryViewModel* viewModel = nullptr;  // null while the window's state is being set up
    LibraryOperations* operations = nullptr;
    ImportRuns* runs = nullptr;
    ProtectiveCopier backups;
    BackupDestinationStore* destination = nullptr; // the coordinator's destination, if any
    std::function<void()> openLivret;
    // The maker's privacy page; absent while the build names no site.
    std::optional<QUrl> privacyPolicyURL;
};

// The first import: a recent protective copy (its failure is the onboarding's error and
// nothing is created), then a new library of that name, then the folder imported into it. An
// error the import reports is the onboarding's error too; the library stays, possibly empty.
// A run of the window already going refuses it with its message.
// Until the user chooses, the copy goes to this computer (the destination's default).
OnboardingView::ImportFolder importFolder(LibraryViewModel& viewModel, LibraryOperations& operations,
                                          ImportRuns& runs, ProtectiveCopier backups);

OnboardingView* make(const Environment& environment, std::function<void()> continueAction, QWidget* parent = nullptr);

} // namespace WelcomeView

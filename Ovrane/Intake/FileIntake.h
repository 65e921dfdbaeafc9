#pragma once

#include "Catalog/LibraryViewModel.h"
#include "Catalog/ProtectiveCopier.h"
#include "Intake/ImportRuns.h"
#include "Sheets/ContentSheets.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class LibraryOperations;
class QFileDialog;
class QWidget;
class ReviewPrompt;
class UserDefaults;

// The catalogue window's way in for model files: the three open panels (a folder, files, an
// exported library), the drops on the window and the files opened from outside. Each road ends
// in one import of the window's catalogue state, after a protective copy where the road asks
// for one; imports that add objects are counted for the review prompt, and a folder import
// offers to put its objects into a library.
//
// Until the window has its catalogue state, nothing is imported and files opened from outside
// stay pending for a window that can take them.
class FileIntake : public QObject {
    Q_OBJECT
public:
    // What a list of outside URLs leaves for an import.
    struct Accepted {
        QStringList paths;
        bool hasDirectory = false;
        // The other local files, which are not imported: the import names them to the user.
        QStringList ignored;
    };

    // `reviewPrompt` may be null; `defaults` gives the enabled import formats.
    FileIntake(QWidget* window, ProtectiveCopier backups, ReviewPrompt* reviewPrompt, UserDefaults& defaults);

    // The window's state, once it has one; the runs and the sheets use it.
    void setCatalogueState(LibraryViewModel* viewModel, LibraryOperations* operations, ContentSheets* sheets,
                           ImportRuns* runs);
    bool hasCatalogueState() const { return m_viewModel && m_operations; }
    // Where files opened from outside wait (the application's pending list): takes them all.
    void setPendingSource(std::function<QList<QUrl>()> takePending, std::function<bool()> hasPending);

    QFileDialog* presentFolderImporter();
    QFileDialog* presentFileImporter();
    QFileDialog* presentLibraryPackageImporter();

    // The panels' completions.
    void importChosenFolder(const QString& folder);
    void importChosenFiles(const QStringList& files);
    void importChosenLibraryPackage(const QString& folder);

    // Drops and outside requests: whether at least one URL was accepted and a run started. The
    // files left out are named, with why, once the run ends; an outside request of nothing but
    // such files runs to say so (a drop of them is refused before it lands).
    bool importExternalURLs(const QList<QUrl>& urls);
    // Imports what waits in the pending list, when this window has its state (else leaves it).
    void drainPendingExternalURLs();
    // Makes `widget` accept drops of model files and folders.
    void installDropTarget(QWidget* widget);

    // Existing folders, and files with a model extension whether they exist or not (enabled or
    // not: the import skips disabled ones, and says so), in their order; the other local files
    // are `ignored`.
    static Accepted acceptExternalURLs(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recordImport(int count) const;

    QWidget* m_window;
    ProtectiveCopier m_backups;
    ReviewPrompt* m_reviewPrompt;
    UserDefaults& m_defaults;
    QPointer<LibraryViewModel> m_viewModel;
    LibraryOperations* m_operations = nullptr;
    QPointer<ContentSheets> m_sheets;
    QPointer<ImportRuns> m_runs;
    std::function<QList<QUrl>()> m_takePending;
    std::function<bool()> m_hasPending;
};

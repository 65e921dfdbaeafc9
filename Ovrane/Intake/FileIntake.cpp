/*
 * Turns folders, files and URLs that reach the catalogue window into imports. Panel choices, drops
 * and pending URLs converge on ImportRuns::start(), which is handed a lambda that calls
 * LibraryOperations and ends the run through finish(). The completions call finish() first, so the
 * run ends even if this object has been destroyed meanwhile; only then is the count recorded.
 * setCatalogueState() has to come before an import: until then the import methods return without
 * effect, though the panels can already be opened.
 */
#include "Intake/FileIntake.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "Formats/ModelFileFormat.h"
#include "ImportExport/ImportManager.h"
#include "Intake/ImportRuns.h"
#include "Intake/OpenPanels.h"
#include "Resources/AppResources.h"
#include "Shared/ReviewPrompt.h"
#include "Sheets/ContentSheets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>

FileIntake::FileIntake(QWidget* window, ProtectiveCopier backups, ReviewPrompt* reviewPrompt, UserDefaults& defaults)
    : QObject(window), m_window(window), m_backups(std::move(backups)), m_reviewPrompt(reviewPrompt),
      m_defaults(defaults)
{
}

// The view model, sheets and runs are held through QPointer and read as null once destroyed.
// `operations` is a plain pointer, so it must stay valid as long as this object or a run started
// here may use it. hasCatalogueState() does not look at `runs`, so the import methods test it
// separately.
void FileIntake::setCatalogueState(LibraryViewModel* viewModel, LibraryOperations* operations, ContentSheets* sheets,
                                   ImportRuns* runs)
{
    m_viewModel = viewModel;
    m_operations = operations;
    m_sheets = sheets;
    m_runs = runs;
}

void FileIntake::setPendingSource(std::function<QList<QUrl>()> takePending, std::function<bool()> hasPending)
{
    m_takePending = std::move(takePending);
    m_hasPending = std::move(hasPending);
}

QFileDialog* FileIntake::presentFolderImporter()
{
    auto* panel = OpenPanels::folder(
        m_window, AppResources::text("Importer"), AppResources::text("Importer un dossier"),
        AppResources::text("Scanne récursivement un dossier et ajoute les objets 3D reconnus au catalogue."));
    connect(panel, &QFileDialog::fileSelected, this, &FileIntake::importChosenFolder);
    panel->show();
    return panel;
}

QFileDialog* FileIntake::presentFileImporter()
{
    auto* panel =
        OpenPanels::files(m_window, AppResources::text("Importer"), ImportManager::enabledExtensions(m_defaults));
    connect(panel, &QFileDialog::filesSelected, this, &FileIntake::importChosenFiles);
    panel->show();
    return panel;
}

QFileDialog* FileIntake::presentLibraryPackageImporter()
{
    auto* panel = OpenPanels::folder(m_window, AppResources::text("Importer"),
                                     AppResources::text("Choisissez un dossier d'export Ovrane"));
    connect(panel, &QFileDialog::fileSelected, this, &FileIntake::importChosenLibraryPackage);
    panel->show();
    return panel;
}

void FileIntake::importChosenFolder(const QString& folder)
{
    if (folder.isEmpty() || !hasCatalogueState() || !m_runs)
        return;
    QPointer<FileIntake> self(this);
    // Copied out of the member because the lambda may run only after the protective copy, when
    // this object, and m_operations with it, may be gone.
    LibraryOperations* operations = m_operations;
    m_runs->start(*m_viewModel, m_backups, ImportRuns::Protection{BackupReason::beforeImport, ProtectiveCopier::recentAge},
                  [self, operations, folder](const ImportRuns::Finish& finish) {
                      operations->importFolder(folder, nullptr, [self, finish](const QList<Object3D*>& imported) {
                          finish();
                          if (!self)
                              return;
                          self->recordImport(static_cast<int>(imported.size()));
                          if (!imported.isEmpty() && self->m_sheets)
                              self->m_sheets->presentAssignLibrary(imported);
                      });
                  });
}

void FileIntake::importChosenFiles(const QStringList& files)
{
    if (files.isEmpty() || !hasCatalogueState() || !m_runs)
        return;
    QPointer<FileIntake> self(this);
    LibraryOperations* operations = m_operations;
    m_runs->start(*m_viewModel, m_backups, std::nullopt, [self, operations, files](const ImportRuns::Finish& finish) {
        operations->importFiles(files, nullptr, [self, finish](const QList<Object3D*>& imported) {
            finish();
            if (self)
                self->recordImport(static_cast<int>(imported.size()));
        });
    });
}

void FileIntake::importChosenLibraryPackage(const QString& folder)
{
    if (folder.isEmpty() || !hasCatalogueState() || !m_runs)
        return;
    LibraryOperations* operations = m_operations;
    m_runs->start(*m_viewModel, m_backups, ImportRuns::Protection{BackupReason::beforeImport, ProtectiveCopier::freshAge},
                  [operations, folder](const ImportRuns::Finish& finish) {
                      // `finish` itself is the completion here, so the run ends with the import
                      // and nothing is recorded for the review prompt.
                      operations->importLibraryPackage(folder, finish);
                  });
}

FileIntake::Accepted FileIntake::acceptExternalURLs(const QList<QUrl>& urls)
{
    Accepted accepted;
    for (const QUrl& url : urls) {
        // Remote URLs are dropped altogether and do not appear in `ignored`.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // The folder test comes first so that a folder whose name ends in a model extension still
        // sets hasDirectory. A path that does not exist is no directory and is judged by its
        // extension alone.
        if (info.isDir()) {
            accepted.paths.append(path);
            accepted.hasDirectory = true;
        } else if (ImportManager::hasModelExtension(path, ModelFileFormat::supportedExtensions())) {
            accepted.paths.append(path);
        } else {
            accepted.ignored.append(path);
        }
    }
    return accepted;
}

bool FileIntake::importExternalURLs(const QList<QUrl>& urls)
{
    if (!hasCatalogueState() || !m_runs)
        return false;
    const Accepted accepted = acceptExternalURLs(urls);
    if (accepted.paths.isEmpty() && accepted.ignored.isEmpty())
        return false;
    QPointer<FileIntake> self(this);
    LibraryOperations* operations = m_operations;
    std::optional<ImportRuns::Protection> protection;
    // One folder among the URLs is enough to ask for the copy; loose files go without one, as from
    // the file panel.
    if (accepted.hasDirectory)
        protection = ImportRuns::Protection{BackupReason::beforeImport, ProtectiveCopier::recentAge};
    // For example, one model file and one file of another type give one path and one ignored
    // entry: both go to importItems(), no copy is asked for, and the result is true if the run
    // starts. With the second file alone the run can still start, but the result is false.
    const bool started = m_runs->start(
        *m_viewModel, m_backups, protection,
        [self, operations, paths = accepted.paths + accepted.ignored](const ImportRuns::Finish& finish) {
            operations->importItems(paths, [self, finish](int count) {
                finish();
                if (self)
                    self->recordImport(count);
            });
        });
    return started && !accepted.paths.isEmpty();
}

void FileIntake::drainPendingExternalURLs()
{
    // A window without its state leaves the list to the next window that can import it.
    if (!hasCatalogueState() || !m_takePending)
        return;
    if (m_hasPending && !m_hasPending())
        return;
    // A running import would refuse them: they wait for the end of the run.
    if (m_runs && m_runs->isRunning()) {
        // Single-shot, since a lasting connection would call this again at each later change of
        // the run state. When called back, the method makes all its checks afresh and connects
        // again if a run is still on.
        connect(m_runs, &ImportRuns::runningChanged, this, &FileIntake::drainPendingExternalURLs,
                Qt::SingleShotConnection);
        return;
    }
    // Taken only after the checks above, because the source hands over its whole list: the earlier
    // returns leave it in place for a later call.
    const QList<QUrl> urls = m_takePending();
    if (!urls.isEmpty())
        importExternalURLs(urls);
}

void FileIntake::installDropTarget(QWidget* widget)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool FileIntake::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves both
        // cases.
        auto* drag = static_cast<QDropEvent*>(event);
        const bool acceptable = hasCatalogueState() && drag->mimeData()->hasUrls() &&
                                !acceptExternalURLs(drag->mimeData()->urls()).paths.isEmpty();
        if (acceptable)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The drop is accepted only if a run started with at least one usable path, so a drop made
        // during another import is ignored.
        if (drop->mimeData()->hasUrls() && importExternalURLs(drop->mimeData()->urls()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FileIntake::recordImport(int count) const
{
    if (m_reviewPrompt)
        m_reviewPrompt->recordImport(count);
}

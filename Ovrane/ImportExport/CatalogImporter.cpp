/*
 * Runs imports for a window by chaining continuations onto the import engine's futures, each in
 * this object's context so that the observed state changes on its thread. Folder and item runs lie
 * between beginImport and endImport, which hold one cancellation source and one idle inhibitor,
 * and a second such run is refused meanwhile. Item runs read their files first, then continueItems
 * takes one folder at a time from a shared record until it ends the run. Plain file imports stay
 * outside this state.
 */
#include "ImportExport/CatalogImporter.h"

#include "Concurrency/BackgroundTask.h"
#include "Formats/ModelFileFormat.h"
#include "ImportExport/ImportManager.h"
#include "Resources/AppResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>


CatalogImporter::CatalogImporter(const CatalogAccess& access, QObject* parent) : QObject(parent), m_access(access) {}

QString CatalogImporter::progressText() const
{
    if (m_sourceName)
        return AppResources::text("Analyse de « %1 » : %2 fichiers 3D trouvés").arg(*m_sourceName, QString::number(m_discoveredFileCount));
    return AppResources::text("Analyse en cours…");
}

// Only asks for the stop: the observed state is reset later, when the run's own continuation
// reaches endImport. Without a run it does nothing.
void CatalogImporter::cancel()
{
    if (m_cancellation)
        m_cancellation->cancel();
}

void CatalogImporter::setImporting(bool importing)
{
    if (m_isImporting == importing)
        return;
    m_isImporting = importing;
    emit isImportingChanged(importing);
}

void CatalogImporter::setSourceName(const std::optional<QString>& name)
{
    if (m_sourceName == name)
        return;
    m_sourceName = name;
    emit sourceNameChanged(sourceName());
    // The progress text is built from both the name and the count, so each of the two setters
    // announces it as well.
    emit progressTextChanged(progressText());
}

void CatalogImporter::setDiscoveredFileCount(int count)
{
    if (m_discoveredFileCount == count)
        return;
    m_discoveredFileCount = count;
    emit discoveredFileCountChanged(count);
    emit progressTextChanged(progressText());
}

void CatalogImporter::beginImport()
{
    // One token for the whole run, made first: a window that hears of the run can stop it at
    // once, whichever part of it is under way.
    m_cancellation = CancellationSource();
    m_inhibitor = IdleInhibitor(QString::fromUtf8(activityReason));
    setImporting(true);
}

// The token goes first, so a slot called by the signals below no longer finds one. importFinished
// comes last, when m_isImporting is already false and a slot can start the next run.
void CatalogImporter::endImport()
{
    m_cancellation.reset();
    setSourceName(std::nullopt);
    setDiscoveredFileCount(0);
    setImporting(false);
    m_inhibitor.release();
    emit importFinished();
}

void CatalogImporter::noteDiscovered(const QPointer<CatalogImporter>& importer, int count)
{
    // Called on the scan's thread, where the importer is never touched: only every 25th count
    // (and the first) is handed to the GUI thread, and a late hand-over never lowers the figure.
    if (count != 1 && count % progressStep != 0)
        return;
    // Counts 1, 25 and 50 are posted, 2 to 24 are not. The call is addressed to the application
    // object because the importer may be gone by then; the QPointer is tested only once the call
    // runs on the GUI thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [importer, count] {
            if (importer && importer->m_isImporting && importer->m_discoveredFileCount < count)
                importer->setDiscoveredFileCount(count);
        },
        Qt::QueuedConnection);
}

// Needs beginImport to have run, since it reads the token from m_cancellation. It does not end the
// run: importFolder and continueItems do that, so several folders can share one run.
QFuture<Result<FolderImportResult, ImportExportError>> CatalogImporter::runFolderImport(const QString& folder)
{
    // The cleaned path has no trailing slash: "/a/Models/" is shown as "Models".
    setSourceName(QDir(QDir::cleanPath(folder)).dirName());
    setDiscoveredFileCount(0);
    QPointer<CatalogImporter> importer(this);
    auto progress = [importer](int count) { noteDiscovered(importer, count); };
    return ImportManager::importFolder(folder, m_access, m_cancellation->token(), progress)
        .then(this, [this](Result<FolderImportResult, ImportExportError> result) {
            // The total found, shown once the scan is over (the steps of 25 would leave it out).
            if (result && !result->wasCancelled)
                setDiscoveredFileCount(std::max(m_discoveredFileCount, result->foundCount));
            return result;
        });
}

QFuture<std::optional<Result<FolderImportResult, ImportExportError>>> CatalogImporter::importFolder(const QString& folder)
{
    using Outcome = std::optional<Result<FolderImportResult, ImportExportError>>;
    if (m_isImporting)
        return BackgroundTask::ready<Outcome>(std::nullopt);
    beginImport();
    return runFolderImport(folder).then(this, [this](Result<FolderImportResult, ImportExportError> result) -> Outcome {
        // The state is reset before the result is passed on, so whoever waits for this future
        // finds the importer free again.
        endImport();
        return result;
    });
}

QFuture<Result<QList<Object3D*>, ImportExportError>> CatalogImporter::importFiles(const QStringList& paths)
{
    // This import can overlap a folder run, whose end releases m_inhibitor, so it holds an
    // inhibitor of its own, kept alive by the continuation.
    auto inhibitor = std::make_shared<IdleInhibitor>(QString::fromUtf8(activityReason));
    return ImportManager::importFiles(paths, m_access).then(this, [inhibitor](Result<QList<Object3D*>, ImportExportError> result) {
        inhibitor->release();
        return result;
    });
}

// The state handed from one continuation to the next. next is the index of the folder to read;
// setting it to folders.size() is how any step ends the run.
struct CatalogImporter::ItemsRun {
    QStringList folders;
    qsizetype next = 0;
    ItemsImportResult result;
};

QFuture<std::optional<ItemsImportResult>> CatalogImporter::importItems(const QStringList& paths)
{
    if (m_isImporting)
        return BackgroundTask::ready<std::optional<ItemsImportResult>>(std::nullopt);
    beginImport();

    auto run = std::make_shared<ItemsRun>();
    const QSet<QString> enabled = ImportManager::enabledExtensions(*m_access.defaults);
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // A folder named twice with the same text is read once; files are passed on as often
            // as they are named.
            if (!run->folders.contains(path))
                run->folders.append(path);
            continue;
        }
        // Every file the user named is imported or said not to be, with the reason.
        using Reason = SkippedFiles::Reason;
        if (ImportManager::hasModelExtension(path, enabled)) {
            // Counted before the file is checked: one readable file, one missing file and one of a
            // disabled format give a count of 2 and two skipped entries.
            ++run->result.foundCount;
            if (info.isFile() && info.isReadable())
                files.append(path);
            else
                run->result.skipped.add(Reason::unreadable, info.fileName()); // gone, locked: the others go on
        } else if (ImportManager::hasModelExtension(path, ModelFileFormat::supportedExtensions())) {
            run->result.skipped.add(Reason::disabledFormat, info.fileName());
        } else {
            run->result.skipped.add(Reason::unknownFormat, info.fileName());
        }
    }
    // Also right when there are no folders either: continueItems then ends the run at once, and
    // the skipped files are still reported.
    if (files.isEmpty())
        return continueItems(run);
    return ImportManager::importFiles(files, m_access)
        .then(this,
              [this, run](Result<QList<Object3D*>, ImportExportError> imported) {
                  if (imported) {
                      run->result.objects = *imported;
                  } else {
                      run->result.error = imported.error();
                      run->next = run->folders.size(); // the run stops here
                  }
                  // The continuation returns a future itself; unwrap below flattens the two into
                  // the one the caller holds.
                  return continueItems(run);
              })
        .unwrap();
}

// Each call either ends the run or starts one folder whose continuation calls it again, so
// endImport is reached once per run. A stop that comes when no folder is left does not set
// wasCancelled here.
QFuture<std::optional<ItemsImportResult>> CatalogImporter::continueItems(const std::shared_ptr<ItemsRun>& run)
{
    // Stopped while the files or the folder before were read: no further folder is begun.
    if (run->next < run->folders.size() && m_cancellation && m_cancellation->isCancelled()) {
        run->result.wasCancelled = true;
        run->next = run->folders.size();
    }
    if (run->next >= run->folders.size()) {
        endImport();
        return BackgroundTask::ready(std::make_optional(std::move(run->result)));
    }
    // The index moves on before the folder is read, so the continuation finds the following one.
    const QString folder = run->folders[run->next++];
    return runFolderImport(folder)
        .then(this,
              [this, run](Result<FolderImportResult, ImportExportError> imported) {
                  if (imported) {
                      // Objects of a folder stopped halfway are kept too, as they were already
                      // written.
                      run->result.objects += imported->objects;
                      run->result.skipped.add(imported->skipped);
                      run->result.foundCount += imported->foundCount;
                      if (imported->wasCancelled) {
                          run->result.wasCancelled = true;
                          run->next = run->folders.size();
                      }
                  } else {
                      // A stop reported as an error becomes wasCancelled, not an error to show.
                      // What earlier files and folders gave stays in the result either way.
                      if (imported.error().isCancellation())
                          run->result.wasCancelled = true;
                      else
                          run->result.error = imported.error();
                      run->next = run->folders.size();
                  }
                  return continueItems(run);
              })
        .unwrap();
}

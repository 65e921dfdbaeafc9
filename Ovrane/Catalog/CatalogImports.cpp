/*
 * Carries out a window's imports, exports, duplicate merges, relinks and conversions, and brings
 * its catalogue state up to date afterwards. Long work runs behind futures; each continuation has
 * this object as its context, so it runs on this object's thread and changes the snapshot, the
 * insights and the status there. File and folder imports that succeed go through finishImport
 * before their outcome is told, while library packages and merges do their own reloads. Errors go
 * to the status, and skipped files or finished work become notices.
 */
#include "Catalog/CatalogImports.h"

#include "Catalog/CatalogBackgroundWork.h"
#include "Catalog/CatalogEdits.h"
#include "Catalog/CatalogSnapshot.h"
#include "Catalog/CatalogStatus.h"
#include "Catalog/DuplicateMergePlan.h"

#include "Concurrency/BackgroundTask.h"
#include "ImportExport/CatalogImporter.h"
#include "ImportExport/ImportManager.h"
#include "ImportExport/LibraryExporter.h"
#include "Insights/ObjectInsightsStore.h"
#include "Services/AppSceneLoading.h"
#include "Services/ConversionDestination.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Shared/AppError.h"
#include "Shared/NotificationHub.h"
#include "Shared/OperationError.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace {

// A number as the current locale writes it.
QString localNumber(qint64 value)
{
    // A default-built QLocale is the application's default locale, so 12500 gets that locale's
    // group separator.
    return QLocale().toString(value);
}

} // namespace

// The importer is made in the initialiser list from catalogAccess(), which reads the snapshot, the
// device files and the defaults: those members must stay declared before m_importer.
CatalogImports::CatalogImports(CatalogSnapshot& snapshot, CatalogEdits& edits, CatalogBackgroundWork& background,
                               CatalogStatus& status, ObjectInsightsStore& insights, SearchIndexing& searchIndex,
                               DeviceFileStore& deviceFiles, UserDefaults* defaults, QObject* parent)
    : QObject(parent), m_snapshot(snapshot), m_edits(edits), m_background(background), m_status(status),
      m_insights(insights), m_searchIndex(searchIndex), m_deviceFiles(deviceFiles), m_defaults(defaults),
      m_importer(new CatalogImporter(catalogAccess(), this))
{
}

CatalogImports::~CatalogImports() = default;

CatalogAccess CatalogImports::catalogAccess() const
{
    return CatalogAccess{&m_snapshot.modelContext(), &m_deviceFiles, m_defaults};
}

void CatalogImports::finishImport(const QList<Object3D*>& objects, Library* library)
{
    // The import saved on a context of its own: the list is fetched anew.
    m_snapshot.markObjectListStale();
    m_snapshot.reloadObjects();
    m_searchIndex.reindex(m_snapshot.modelContext());
    // After the reload, because addObjects skips objects the catalogue does not hold. It is an
    // edit of its own, with its own save and undo step: undoing it concerns the library, not the
    // import.
    if (library && !objects.isEmpty())
        m_edits.addObjects(objects, library);
    // The reload and the reindex above are done even for an empty list; only the announcement
    // needs new objects.
    if (objects.isEmpty())
        return;
    NotificationHub::shared().postCatalogDidChange();
}

void CatalogImports::reportOutcome(const SkippedFiles& skipped, std::optional<StoppedImport> stopped)
{
    QStringList lines;
    if (stopped) {
        // French takes the singular for 0 and 1.
        const QString imported = (stopped->imported <= 1 ? AppResources::text("%1 objet importé")
                                                         : AppResources::text("%1 objets importés"))
                                     .arg(localNumber(stopped->imported));
        const QString found = (stopped->found <= 1 ? AppResources::text("%1 fichier 3D trouvé")
                                                   : AppResources::text("%1 fichiers 3D trouvés"))
                                  .arg(localNumber(stopped->found));
        // Each number picks its own noun: 1 object out of 12 files gives "Import arrêté : 1 objet
        // importé sur 12 fichiers 3D trouvés."
        lines.append(AppResources::text("Import arrêté : %1 sur %2.").arg(imported, found));
    }
    lines += skipped.lines();
    // An earlier notice is left as it is when there is nothing to tell.
    if (lines.isEmpty())
        return;
    m_status.setOperationNotice(OperationNotice{OperationNotice::Kind::importSkipped, lines.join(QLatin1Char('\n'))});
}

QFuture<QList<Object3D*>> CatalogImports::importFolder(const QString& folder, Library* library)
{
    // The library may be deleted while the import runs: the pointer is then null, and finishImport
    // puts the objects into no library.
    QPointer<Library> target = library;
    return m_importer->importFolder(folder).then(
        this, [this, target](const std::optional<Result<FolderImportResult, ImportExportError>>& outcome) {
            if (!outcome)
                return QList<Object3D*>(); // an import is already running
            if (!*outcome) {
                // A stop that arrives as an error is not shown as one; a stop that comes with a
                // result is told further down, through wasCancelled.
                if (!outcome->error().isCancellation())
                    m_status.setLastError(outcome->error());
                // A save that failed after others leaves their objects: the list shows them.
                finishImport({}, nullptr);
                return QList<Object3D*>();
            }
            const FolderImportResult& result = **outcome;
            // Comes before the test for a stop: objects written before the user stopped are listed
            // and put into the library all the same.
            finishImport(result.objects, target.data());
            if (result.wasCancelled) {
                // What was written stays; the user is told how far it went, and is not asked
                // to put the objects anywhere.
                reportOutcome(result.skipped, StoppedImport{result.objects.size(), result.foundCount});
                return QList<Object3D*>();
            }
            reportOutcome(result.skipped);
            return result.objects;
        });
}

QFuture<QList<Object3D*>> CatalogImports::importFiles(const QStringList& paths, Library* library)
{
    QPointer<Library> target = library;
    return m_importer->importFiles(paths).then(this, [this, target](const Result<QList<Object3D*>, ImportExportError>& outcome) {
        if (!outcome) {
            m_status.setLastError(outcome.error());
            return QList<Object3D*>();
        }
        // This outcome carries objects only, without skipped files, so there is nothing for
        // reportOutcome.
        finishImport(*outcome, target.data());
        return *outcome;
    });
}

QFuture<int> CatalogImports::importItems(const QStringList& paths)
{
    return m_importer->importItems(paths).then(this, [this](const std::optional<ItemsImportResult>& outcome) {
        if (!outcome)
            return 0;
        // Comes before the error is looked at, so that objects written before a failure are
        // listed. They go into no library.
        finishImport(outcome->objects, nullptr);
        // One message at most: an error takes the place of the notice, and a stop adds its line to
        // the skipped files.
        if (outcome->error)
            m_status.setLastError(*outcome->error);
        else if (outcome->wasCancelled)
            reportOutcome(outcome->skipped, StoppedImport{outcome->objects.size(), outcome->foundCount});
        else
            reportOutcome(outcome->skipped);
        // Counts what was written even when an error or a stop ended the import: 3 objects written
        // before a stop give 3.
        return int(outcome->objects.size());
    });
}

QFuture<void> CatalogImports::importLibraryPackage(const QString& folder)
{
    return LibraryExporter::importLibraries(folder, catalogAccess())
        .then(this, [this](const Result<void, ImportExportError>& outcome) {
            if (!outcome) {
                m_status.setLastError(outcome.error());
                return;
            }
            // A package brings libraries as well as objects; finishImport would leave the library
            // list as it was.
            m_snapshot.markObjectListStale();
            m_snapshot.reloadObjects();
            m_snapshot.reloadLibraries();
            m_searchIndex.reindex(m_snapshot.modelContext());
        });
}

QFuture<void> CatalogImports::exportLibraries(const QList<Library*>& libraries, const QString& destination)
{
    return LibraryExporter::exportLibraries(libraries, destination, m_deviceFiles)
        .then(this, [this, destination](const Result<qsizetype, ImportExportError>& outcome) {
            if (!outcome) {
                m_status.setLastError(outcome.error());
                return;
            }
            // Where the export went, so the user can find it.
            const QString folder = QFileInfo(destination).absoluteFilePath();
            // The outcome is the number of objects exported: 1 takes the text that names only the
            // folder, 1200 the one with the number, written for the locale.
            m_status.setOperationNotice(OperationNotice{
                OperationNotice::Kind::exportDone,
                *outcome == 1 ? AppResources::text("1 objet exporté dans « %1 ».").arg(folder)
                              : AppResources::text("%1 objets exportés dans « %2 ».").arg(localNumber(*outcome), folder)});
        });
}

std::shared_ptr<CatalogMergePlan> CatalogImports::duplicatePlan()
{
    // Made from the lists the snapshot holds at this moment, on the same context mergeDuplicates
    // later applies the plan to.
    return DuplicateMergePlan::make(m_snapshot.objects(), m_snapshot.libraries(), m_snapshot.tagDefinitions(), m_snapshot.modelContext());
}

void CatalogImports::mergeDuplicates(const CatalogMergePlan& plan)
{
    if (plan.isEmpty())
        return;
    plan.apply(m_snapshot.modelContext());
    // When the save fails, nothing is reloaded, reindexed or announced.
    if (!m_snapshot.saveEdit())
        return;
    // The plan was made from objects, libraries and tag definitions, so all three lists are read
    // again.
    m_snapshot.reloadObjects();
    m_snapshot.reloadLibraries();
    m_snapshot.reloadTags();
    m_searchIndex.reindex(m_snapshot.modelContext());
    NotificationHub::shared().postCatalogDidChange();
}

void CatalogImports::relocate(Object3D* object, const QString& path)
{
    if (!m_snapshot.isPresent(object))
        return;
    // The relink comes first: when it fails, the thumbnail, the mesh metrics and the insight are
    // kept.
    if (auto relinked = ImportManager::relink(*object, path, m_deviceFiles); !relinked) {
        m_status.setLastError(relinked.error());
        return;
    }
    // What was worked out from the former file is dropped, since the new one may differ.
    object->setThumbnailData(std::nullopt);
    object->clearMeshMetrics();
    // Reset before the mark is cleared: in the other order the reset would come after the new
    // value.
    m_insights.resetInsight(object->persistentModelID());
    m_insights.insight(*object)->setIsMissing(false);
    m_snapshot.bumpRevision();
    if (!m_snapshot.saveEdit())
        return;
    // Put off to the next turn of the event loop, so this method ends before the thumbnail is
    // asked for. With `this` as context the call is dropped if this object goes first.
    QTimer::singleShot(0, this, [background = &m_background, object] { background->generateThumbnailIfNeeded(object); });
    // The other windows showing the object follow its new place too.
    NotificationHub::shared().postCatalogDidChange();
}

QFuture<void> CatalogImports::relocateMissingFiles(const QString& folder)
{
    QList<Object3D*> missing;
    for (Object3D* object : m_snapshot.objects()) {
        // Goes by the missing mark in the insights, the same one that a relink clears.
        if (m_insights.insight(*object)->isMissing())
            missing.append(object);
    }
    // Nothing is marked missing: done at once, without a walk of the folder or a notice.
    if (missing.isEmpty())
        return BackgroundTask::done();
    // The folder is walked off the GUI thread; the relinks happen back on it.
    return BackgroundTask::run([folder] { return ImportManager::modelFilesByName(folder); })
        .then(this, [this, missing](const std::shared_ptr<QHash<QString, QStringList>>& index) {
            qint64 repaired = 0;
            for (Object3D* object : missing) {
                // Another window may have removed it meanwhile.
                if (!m_snapshot.isPresent(object) || !object->fileURL())
                    continue;
                // Matched by file name alone, wherever under the folder the file lies. A name
                // found in two subfolders gives two candidates, and the object keeps its old
                // place.
                const QStringList candidates = index->value(object->fileURL()->fileName());
                if (candidates.size() != 1)
                    continue; // no file of that name, or several: never guessed
                // A failed relink ends this object's turn only; the loop goes on with the next.
                if (auto relinked = ImportManager::relink(*object, candidates.first(), m_deviceFiles); !relinked) {
                    m_status.setLastError(relinked.error());
                    continue;
                }
                object->setThumbnailData(std::nullopt);
                object->clearMeshMetrics();
                if (m_insights.existingInsight(object->persistentModelID()))
                    m_insights.resetInsight(object->persistentModelID());
                m_insights.insight(*object)->setIsMissing(false);
                QTimer::singleShot(0, this, [background = &m_background, object] { background->generateThumbnailIfNeeded(object); });
                // Only the repaired object is indexed again, not the whole catalogue.
                m_searchIndex.index(*object);
                ++repaired;
            }
            // One save for the whole batch, once the loop is over.
            m_snapshot.saveEdit();
            if (repaired > 0)
                NotificationHub::shared().postCatalogDidChange();
            // With 5 missing objects and 3 relinked, the notice says 3 repaired and 2 still
            // missing; the 2 include objects whose name matched several files.
            m_status.setOperationNotice(OperationNotice{OperationNotice::Kind::batchRepair,
                                               AppResources::text("%1 fichiers réparés, %2 toujours introuvables")
                                                   .arg(localNumber(repaired), localNumber(missing.size() - repaired))});
        });
}

QFuture<void> CatalogImports::convertObject(Object3D* object, ModelFileFormat format, const QString& chosen)
{
    // The file written always carries its format's extension, as on the command line.
    auto named = ConversionDestination::resolve(chosen, format);
    // The name is settled before the source is looked for, so when both would fail the error shown
    // is the destination's.
    if (!named) {
        m_status.setLastError(named.error());
        return BackgroundTask::done();
    }
    // Resolved here because the object belongs to this thread; the worker gets only the path.
    auto source = ImportManager::resolveFileAccess(*object, m_deviceFiles);
    if (!source) {
        m_status.setLastError(source.error());
        return BackgroundTask::done();
    }
    // For GLB, choosing "piece" gives "piece.glb", which differs from the choice and so counts as
    // completed; choosing "piece.glb" does not.
    const QString destination = *named;
    // The panel asked before replacing the file it named; one whose name was completed here was
    // never shown, so it is not replaced.
    const bool completed = destination != chosen;
    // The road of every format the loader reads: the importer's formats through the converter,
    // 3MF, glTF and GLB through the application's own readers.
    return BackgroundTask::run([path = *source, format, destination, completed]() -> std::optional<OperationError> {
               // Looked at on the worker, just before the conversion. A name kept as chosen skips
               // this test.
               if (completed && QFileInfo::exists(destination))
                   return OperationError(AppError::destinationExists(destination));
               auto converted = AppSceneLoading::convertModelFile(path, format, destination);
               if (!converted)
                   return OperationError(converted.error());
               return std::nullopt;
           })
        .then(this, [this, destination](const std::shared_ptr<std::optional<OperationError>>& failure) {
            // Two layers: the shared pointer holds the task's result, and the optional inside it
            // is empty when the conversion succeeded.
            if (!*failure) {
                // Where the converted file went, so the user can find it.
                const QFileInfo written(destination);
                // Both places are filled in one `arg` call: with two calls, a file name that
                // itself holds "%1" would receive the folder.
                m_status.setOperationNotice(OperationNotice{
                    OperationNotice::Kind::conversionDone,
                    AppResources::text("« %1 » a été enregistré dans « %2 ».").arg(written.fileName(), written.absolutePath())});
            } else if (!(*failure)->isCancellation()) {
                // A cancelled conversion gives neither an error nor a notice.
                m_status.setLastError(**failure);
            }
        });
}

// Imports, exports, merges and file repair of LibraryViewModel.

#include "Catalog/LibraryViewModel.h"

#include "Concurrency/BackgroundTask.h"
#include "ImportExport/CatalogImporter.h"
#include "ImportExport/ImportManager.h"
#include "ImportExport/LibraryExporter.h"
#include "Insights/ObjectInsightsStore.h"
#include "ModelFiles/ModelConverter.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Shared/NotificationHub.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>

namespace {

// A number as the current locale writes it.
QString localNumber(qint64 value)
{
    return QLocale().toString(value);
}

} // namespace

CatalogAccess LibraryViewModel::catalogAccess() const
{
    return CatalogAccess{&m_modelContext, m_services.deviceFiles, m_services.defaults};
}

void LibraryViewModel::finishImport(const QList<Object3D*>& objects, Library* library)
{
    // The import saved on a context of its own: the list is fetched anew.
    m_objectListStale = true;
    // The reload must come first: the index is rebuilt from m_objects, which would otherwise lack
    // the new objects. An empty import still refreshes the list and the index but posts no
    // notification.
    reloadObjects();
    searchIndex().reindex(m_objects);
    if (library && !objects.isEmpty())
        addObjects(objects, library);
    if (objects.isEmpty())
        return;
    NotificationHub::shared().postCatalogDidChange();
}

void LibraryViewModel::reportSkippedFiles(qint64 count)
{
    if (count <= 0)
        return;
    setOperationNotice(OperationNotice{
        OperationNotice::Kind::importSkipped,
        AppResources::text("%1 fichier(s) n'ont pas pu être lus et ont été ignorés (permissions, liens rompus ou "
                           "volume indisponible).")
            .arg(localNumber(count))});
}

QFuture<QList<Object3D*>> LibraryViewModel::importFolder(const QString& folder, Library* library)
{
    // The library may be deleted while the import runs. The guarded pointer is then null, and the
    // objects are still imported, without joining a library.
    QPointer<Library> target = library;
    return m_importer->importFolder(folder).then(
        this, [this, target](const std::optional<Result<FolderImportResult, ImportExportError>>& outcome) {
            if (!outcome)
                return QList<Object3D*>(); // an import is already running
            if (!*outcome) {
                // Cancelling is the user's choice and shows no error; the caller gets an empty
                // list, as for a failure.
                if (!outcome->error().isCancellation())
                    setLastError(outcome->error());
                return QList<Object3D*>();
            }
            // The first dereference opens the optional and the second the result, both checked
            // above.
            const FolderImportResult& result = **outcome;
            finishImport(result.objects, target.data());
            reportSkippedFiles(result.unreadableCount);
            return result.objects;
        });
}

QFuture<QList<Object3D*>> LibraryViewModel::importFiles(const QStringList& paths, Library* library)
{
    QPointer<Library> target = library;
    return m_importer->importFiles(paths).then(this, [this, target](const Result<QList<Object3D*>, ImportExportError>& outcome) {
        if (!outcome) {
            setLastError(outcome.error());
            return QList<Object3D*>();
        }
        finishImport(*outcome, target.data());
        return *outcome;
    });
}

QFuture<int> LibraryViewModel::importItems(const QStringList& paths)
{
    return m_importer->importItems(paths).then(this, [this](const std::optional<ItemsImportResult>& outcome) {
        if (!outcome)
            return 0;
        // An error takes precedence over the notice of skipped files, and a cancelled run shows no
        // such notice.
        if (outcome->error)
            setLastError(*outcome->error);
        else if (!outcome->wasCancelled)
            reportSkippedFiles(outcome->unreadableCount);
        // Reached after an error or a cancellation too, so the objects imported up to then appear
        // in the list and are counted.
        finishImport(outcome->objects, nullptr);
        return int(outcome->objects.size());
    });
}

QFuture<void> LibraryViewModel::importLibraryPackage(const QString& folder)
{
    return LibraryExporter::importLibraries(folder, catalogAccess())
        .then(this, [this](const Result<void, ImportExportError>& outcome) {
            if (!outcome) {
                setLastError(outcome.error());
                return;
            }
            // Marked stale before the reload, as in finishImport, so that the list is fetched anew
            // before it is indexed.
            m_objectListStale = true;
            reloadObjects();
            reloadLibraries();
            searchIndex().reindex(m_objects);
        });
}

QFuture<void> LibraryViewModel::exportLibraries(const QList<Library*>& libraries, const QString& destination)
{
    return LibraryExporter::exportLibraries(libraries, destination, deviceFiles())
        .then(this, [this](const Result<void, ImportExportError>& outcome) {
            if (!outcome)
                setLastError(outcome.error());
        });
}

std::shared_ptr<CatalogMergePlan> LibraryViewModel::duplicatePlan()
{
    if (!m_hooks.planDuplicates)
        return nullptr;
    return m_hooks.planDuplicates(m_objects, m_libraries, m_tagDefinitions, m_modelContext);
}

void LibraryViewModel::mergeDuplicates(const CatalogMergePlan& plan)
{
    if (plan.isEmpty())
        return;
    // The whole plan is applied before a single save, so a failure rolls back every merge
    // together. No undo is registered.
    plan.apply(m_modelContext);
    if (!saveEdit())
        return;
    reloadObjects();
    reloadLibraries();
    reloadTags();
    searchIndex().reindex(m_objects);
    NotificationHub::shared().postCatalogDidChange();
}

void LibraryViewModel::relocate(Object3D* object, const QString& path)
{
    if (!isPresent(object))
        return;
    // Relinking comes first: if it fails, the thumbnail, the metrics and the insight of the former
    // file are kept.
    if (auto relinked = ImportManager::relink(*object, path, deviceFiles()); !relinked) {
        setLastError(relinked.error());
        return;
    }
    // These values came from the former file. The thumbnail has to be emptied, because
    // generateThumbnailIfNeeded returns at once when one exists.
    object->setThumbnailData(std::nullopt);
    object->clearMeshMetrics();
    m_insights.resetInsight(object->persistentModelID());
    m_insights.insight(*object)->setIsMissing(false);
    bumpRevision();
    if (!saveEdit())
        return;
    // Rendering waits until control is back in the event loop. With this as the context, the call
    // is dropped if the view model is destroyed first.
    QTimer::singleShot(0, this, [this, object] { generateThumbnailIfNeeded(object); });
}

QFuture<void> LibraryViewModel::relocateMissingFiles(const QString& folder)
{
    // The missing objects are listed before the walk, so a file that goes missing during it is not
    // considered.
    QList<Object3D*> missing;
    for (Object3D* object : std::as_const(m_objects)) {
        if (m_insights.insight(*object)->isMissing())
            missing.append(object);
    }
    if (missing.isEmpty())
        return BackgroundTask::done();
    // The folder is walked off the GUI thread; the relinks happen back on it.
    return BackgroundTask::run([folder] { return ImportManager::modelFilesByName(folder); })
        .then(this, [this, missing](const std::shared_ptr<QHash<QString, QStringList>>& index) {
            qint64 repaired = 0;
            for (Object3D* object : missing) {
                // Another window may have removed it meanwhile.
                if (!isPresent(object) || !object->fileURL())
                    continue;
                // Files are matched by name alone. If "cube.stl" lies in two subfolders, both
                // paths are candidates and the object stays missing.
                const QStringList candidates = index->value(object->fileURL()->fileName());
                if (candidates.size() != 1)
                    continue; // no file of that name, or several: never guessed
                if (auto relinked = ImportManager::relink(*object, candidates.first(), deviceFiles()); !relinked) {
                    // A failed relink does not stop the batch; when several fail, the last one
                    // sets the error.
                    setLastError(relinked.error());
                    continue;
                }
                object->setThumbnailData(std::nullopt);
                object->clearMeshMetrics();
                if (m_insights.existingInsight(object->persistentModelID()))
                    m_insights.resetInsight(object->persistentModelID());
                m_insights.insight(*object)->setIsMissing(false);
                QTimer::singleShot(0, this, [this, object] { generateThumbnailIfNeeded(object); });
                searchIndex().index(*object);
                ++repaired;
            }
            saveEdit();
            // The second number covers everything not relinked, including objects removed
            // meanwhile: 5 missing and 3 repaired gives 3 and 2.
            setOperationNotice(OperationNotice{OperationNotice::Kind::batchRepair,
                                               AppResources::text("%1 fichiers réparés, %2 toujours introuvables")
                                                   .arg(localNumber(repaired), localNumber(missing.size() - repaired))});
        });
}

QFuture<void> LibraryViewModel::convertObject(Object3D* object, ModelFileFormat format, const QString& destination)
{
    // Access is resolved before the worker starts, so a file that cannot be reached is reported at
    // once and the worker needs no catalogue object.
    auto source = ImportManager::resolveFileAccess(*object, deviceFiles());
    if (!source) {
        setLastError(source.error());
        return BackgroundTask::done();
    }
    return BackgroundTask::run([path = *source, format, destination] {
               return ModelConverter::convert(path, format, destination);
           })
        .then(this, [this](const std::shared_ptr<Result<void, ModelConverterError>>& converted) {
            // The outer pointer is opened first, then the result; a cancelled conversion ends
            // without an error.
            if (!*converted && !converted->error().isCancellation())
                setLastError(converted->error());
        });
}

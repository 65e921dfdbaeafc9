#include "ImportExport/ImportManager.h"

#include "Cloud/CloudStorageService.h"

#include "Bookmarks/Bookmark.h"
#include "Concurrency/BackgroundTask.h"
#include "Defaults/UserDefaults.h"
#include "Desktop/FileManagerReveal.h"
#include "FileAccess/DeviceFileStore.h"
#include "ImportExport/FolderScan.h"
#include "ImportExport/PathResolver.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The catalogue as the GUI thread saw it when an import began: its objects and their file
// paths, which a worker resolves.
struct CatalogSnapshot {
    QList<QPointer<Object3D>> objects;
    QStringList paths;
};

Result<CatalogSnapshot, ImportExportError> takeSnapshot(ModelContext& context)
{
    auto objects = context.fetch<Object3D>();
    if (!objects) // comparing with an empty catalogue would import everything again as new
        return fail(ImportExportError{ImportExportError::Kind::catalogueUnreadable, objects.error().description()});
    CatalogSnapshot snapshot;
    snapshot.objects.reserve(objects->size());
    snapshot.paths.reserve(objects->size());
    for (Object3D* object : std::as_const(*objects)) {
        if (const std::optional<QUrl> url = object->fileURL(); url && url->isLocalFile()) {
            snapshot.objects.append(object);
            snapshot.paths.append(url->toLocalFile());
        }
    }
    return snapshot;
}

QStringList resolveAll(const QStringList& paths)
{
    PathResolver resolver;
    QStringList keys;
    keys.reserve(paths.size());
    for (const QString& path : paths)
        keys.append(resolver.resolve(path));
    return keys;
}

ImportManager::CatalogPathMap mapOf(const CatalogSnapshot& snapshot, const QStringList& keys)
{
    ImportManager::CatalogPathMap map;
    map.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        Object3D* object = snapshot.objects[i].data();
        if (object && !object->isDeleted() && !map.contains(keys[i]))
            map.insert(keys[i], object);
    }
    return map;
}

QString fileName(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString baseName(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString extensionOf(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

QString folderNameOf(const QString& path) { return fileName(QDir::cleanPath(path + QStringLiteral("/.."))); }

Object3D* newObject(const DiscoveredFile& file, const QString& sourceFolderName)
{
    return new Object3D(baseName(file.path), QUrl::fromLocalFile(file.path), extensionOf(file.path), file.fileSize,
                        sourceFolderName, file.bookmarkData, file.creationDate, file.modificationDate);
}

Result<void, ImportExportError> saveOrWithdraw(const QList<Object3D*>& inserted, const CatalogAccess& access)
{
    auto saved = access.context->save();
    if (saved)
        return {};
    ImportManager::withdraw(inserted, access);
    return fail(ImportExportError{ImportExportError::Kind::saveFailed, saved.error().description()});
}

// The unsaved objects of a context (saved ones are read by the worker).
CatalogSnapshot pendingSnapshot(ModelContext& context)
{
    CatalogSnapshot snapshot;
    for (Record* record : context.insertedRecords()) {
        auto* object = qobject_cast<Object3D*>(record);
        if (!object || object->isDeleted())
            continue;
        if (const std::optional<QUrl> url = object->fileURL(); url && url->isLocalFile()) {
            snapshot.objects.append(object);
            snapshot.paths.append(url->toLocalFile());
        }
    }
    return snapshot;
}

// What a folder import's worker did besides the records it handed over.
struct FolderImportWork {
    int foundCount = 0;
    SkippedFiles skipped;
    bool wasCancelled = false;
};

// How many new records a folder import writes per transaction: a stop lands between two
// writes, and what was written stays.
constexpr std::size_t recordsPerSave = 200;

// The road of a folder import's saved records into the GUI thread's context: the worker hands
// each written batch over as soon as it is saved, the GUI thread brings the records in a
// hundred per turn of its event loop (so no turn takes long), and once the worker has ended and
// every record handed over is in, the import's future ends with them, in scan order.
//
// The worker keeps at most one batch ahead of the window: it writes the next batch only once
// the one before the last is in. Writing runs faster than the window takes records in, and a
// worker that wrote everything at once would leave the user's stop, given while the window
// still shows the import, nothing to stop. A window that takes nothing in for a while (its
// context gone, the application quitting) no longer holds the worker back.
class FolderHandover : public std::enable_shared_from_this<FolderHandover> {
public:
    using Outcome = Result<FolderImportResult, ImportExportError>;

    FolderHandover(ModelContext& context, CancellationToken token, std::function<void(Outcome)> finish)
        : m_context(&context), m_token(std::move(token)), m_finish(std::move(finish))
    {
    }

    // On the worker, before a write: waits until the window has taken in all but the last batch
    // handed over, the token is cancelled or the window stops taking records in.
    void waitForTheWindow(const CancellationToken& token)
    {
        using namespace std::chrono_literals;
        std::unique_lock lock(m_mutex);
        auto lastMove = std::chrono::steady_clock::now();
        qsizetype seen = m_broughtIn;
        while (!m_unpaced && m_handedOver - m_broughtIn > qsizetype(recordsPerSave) && !token.isCancelled()) {
            m_moved.wait_for(lock, 20ms); // the token cannot wake it: it is read every 20 ms
            if (m_broughtIn != seen) {
                seen = m_broughtIn;
                lastMove = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastMove > 2s) {
                m_unpaced = true;
            }
        }
    }
    // On the worker: a batch written (posted to the GUI thread, where it comes before the end).
    void handOver(QList<PersistentIdentifier> saved)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_handedOver += saved.size();
        }
        // The application object outlives every context; a context gone meanwhile is seen there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = shared_from_this(), saved = std::move(saved)] {
                self->m_pending += saved;
                self->step();
            },
            Qt::QueuedConnection);
    }
    // On the GUI thread: the end of the work.
    void end(Result<FolderImportWork, ImportExportError> work)
    {
        m_end = std::move(work);
        step();
    }

private:
    // On the GUI thread.
    void step()
    {
        if (m_stepScheduled)
            return; // the turn already asked for takes what came
        if (!m_context) {
            noteBroughtIn(true);
            m_finish(Outcome(FolderImportResult{}));
            return;
        }
        constexpr qsizetype perTurn = 100;
        const qsizetype end = std::min(m_pending.size(), m_next + perTurn);
        for (; m_next < end; ++m_next) {
            auto record = m_context->record(m_pending[m_next]);
            if (record && *record)
                m_objects.append(static_cast<Object3D*>(*record));
        }
        noteBroughtIn(false);
        if (m_next < m_pending.size()) {
            m_stepScheduled = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [self = shared_from_this()] {
                self->m_stepScheduled = false;
                self->step();
            });
            return;
        }
        if (!m_end)
            return; // more may come
        if (!*m_end) {
            m_finish(Outcome(fail(m_end->error())));
            return;
        }
        const FolderImportWork& work = **m_end;
        // A stop that came once everything was written, while the records were brought in, is
        // still a stop the user asked for: they are told how far the import had gone.
        const bool stopped = work.wasCancelled || m_token.isCancelled();
        m_finish(Outcome(FolderImportResult{std::move(m_objects), work.skipped, work.foundCount, stopped}));
    }

    // On the GUI thread: lets the worker know how far the window has come.
    void noteBroughtIn(bool contextGone)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_broughtIn = m_next;
            m_unpaced = m_unpaced || contextGone;
        }
        m_moved.notify_all();
    }

    QPointer<ModelContext> m_context;
    CancellationToken m_token;
    std::mutex m_mutex;
    std::condition_variable m_moved;
    qsizetype m_handedOver = 0; // by the worker, under the mutex
    qsizetype m_broughtIn = 0;  // by the GUI thread, under the mutex
    bool m_unpaced = false;     // under the mutex
    std::function<void(Outcome)> m_finish;
    QList<PersistentIdentifier> m_pending;
    qsizetype m_next = 0;
    QList<Object3D*> m_objects;
    std::optional<Result<FolderImportWork, ImportExportError>> m_end;
    bool m_stepScheduled = false;
};

struct PreparationOutcome {
    std::vector<DiscoveredFile> files;
    std::optional<ImportExportError> error;
    QStringList catalogueKeys;
};

} // namespace

void ImportManager::withdraw(const QList<Object3D*>& inserted, const CatalogAccess& access)
{
    for (Object3D* object : inserted) {
        if (access.deviceFiles)
            access.deviceFiles->setBookmarkData(std::nullopt, *object);
        access.context->deleteRecord(object);
    }
}

QString ImportManager::resolvedPath(const QString& path)
{
    PathResolver resolver;
    return resolver.resolve(path);
}

Result<ImportManager::CatalogPathMap, ImportExportError> ImportManager::catalogObjectsByPath(ModelContext& context)
{
    auto snapshot = takeSnapshot(context);
    if (!snapshot)
        return fail(snapshot.error());
    return mapOf(*snapshot, resolveAll(snapshot->paths));
}

QFuture<Result<FolderImportResult, ImportExportError>> ImportManager::importFolder(const QString& folder,
                                                                                   const CatalogAccess& access,
                                                                                   const CancellationToken& token,
                                                                                   std::function<void(int)> progress)
{
    using Outcome = Result<FolderImportResult, ImportExportError>;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QSet<QString> enabled = enabledExtensions(*access.defaults);
    // The catalogue as the GUI thread holds it, unsaved objects included, is compared as well
    // as the saved one the worker reads.
    const QStringList pendingPaths = pendingSnapshot(*access.context).paths;
    ModelContext* context = access.context;
    ModelContainer* container = &context->container();

    // Everything but bringing the records into the GUI thread's context runs on a worker, with a
    // context of its own: the scan, the catalogue's paths, the new records and their writes.
    return BackgroundTask::runSteps<Outcome>(context, [&](const CancellationToken&, auto finish) {
        auto handover = std::make_shared<FolderHandover>(*context, token, std::move(finish));
        BackgroundTask::run([handover, container, root, enabled, token, progress = std::move(progress),
                             pendingPaths]() -> Result<FolderImportWork, ImportExportError> {
            FolderImportWork done;
            auto scan = FolderScan::scan(
                root, enabled, token,
                [&done, &progress](int count) {
                    done.foundCount = count;
                    if (progress)
                        progress(count);
                },
                unreadModelExtensions());
            done.wasCancelled = !scan || token.isCancelled();
            if (done.wasCancelled)
                return done; // stopped while the folder was walked: nothing was written
            done.skipped = std::move(scan->skipped);
            auto context = container->makeContext();
            if (!context)
                return fail(ImportExportError{ImportExportError::Kind::catalogueUnreadable, context.error().description()});
            auto saved = takeSnapshot(**context);
            if (!saved)
                return fail(saved.error());
            PathResolver resolver;
            QSet<QString> known;
            for (const QString& path : std::as_const(saved->paths) + pendingPaths)
                known.insert(resolver.resolve(path));
            std::vector<const DiscoveredFile*> fresh;
            for (const DiscoveredFile& file : scan->files) {
                if (!known.contains(file.resolvedPath)) {
                    fresh.push_back(&file);
                    known.insert(file.resolvedPath);
                }
            }
            const QString sourceFolderName = fileName(root);
            for (std::size_t first = 0; first < fresh.size(); first += recordsPerSave) {
                // A stop keeps what was written and writes nothing more.
                handover->waitForTheWindow(token);
                if (token.isCancelled()) {
                    done.wasCancelled = true;
                    break;
                }
                const std::size_t last = std::min(fresh.size(), first + recordsPerSave);
                QList<PersistentIdentifier> batch;
                batch.reserve(qsizetype(last - first));
                for (std::size_t i = first; i < last; ++i) {
                    Object3D* object = newObject(*fresh[i], sourceFolderName);
                    (*context)->insert(object);
                    batch.append(object->persistentModelID());
                }
                // A failed write leaves none of its records behind (the worker's context
                // goes with them); the batches written before stay.
                if (auto written = (*context)->save(); !written)
                    return fail(ImportExportError{ImportExportError::Kind::saveFailed, written.error().description()});
                handover->handOver(std::move(batch));
            }
            return done;
        })
        .then(QCoreApplication::instance(),
              [handover](std::shared_ptr<Result<FolderImportWork, ImportExportError>> work) { handover->end(std::move(*work)); });
    });
}

Result<DiscoveredFile, ImportExportError> ImportManager::prepareImport(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    DiscoveredFile file;
    const QByteArray name = QFile::encodeName(clean);
    if (FolderScan::examine(AT_FDCWD, name.constData(), clean, MountTable::system().mounts(), file)
        != FolderScan::FileStatus::modelFile)
        return fail(ImportExportError{ImportExportError::Kind::unableToCreateBookmark, clean});
    file.resolvedPath = resolvedPath(clean);
    return file;
}

QFuture<Result<QList<Object3D*>, ImportExportError>> ImportManager::importFiles(const QStringList& paths,
                                                                                const CatalogAccess& access)
{
    using Outcome = Result<QList<Object3D*>, ImportExportError>;
    const QSet<QString> enabled = enabledExtensions(*access.defaults);
    QStringList kept;
    for (const QString& path : paths) {
        if (hasModelExtension(path, enabled))
            kept.append(path);
    }
    auto snapshot = takeSnapshot(*access.context);
    if (!snapshot)
        return BackgroundTask::ready<Outcome>(fail(snapshot.error()));
    auto catalogue = std::make_shared<CatalogSnapshot>(std::move(*snapshot));

    auto work = BackgroundTask::run([kept, paths = catalogue->paths] {
        PreparationOutcome outcome;
        for (const QString& path : kept) {
            auto prepared = prepareImport(path);
            if (!prepared) {
                outcome.error = prepared.error();
                return outcome;
            }
            outcome.files.push_back(std::move(*prepared));
        }
        outcome.catalogueKeys = resolveAll(paths);
        return outcome;
    });
    return work.then(access.context, [access, catalogue](std::shared_ptr<PreparationOutcome> outcome) -> Outcome {
        if (outcome->error)
            return fail(*outcome->error);
        CatalogPathMap known = mapOf(*catalogue, outcome->catalogueKeys);
        QList<Object3D*> objects;
        for (const DiscoveredFile& file : outcome->files) {
            if (known.contains(file.resolvedPath))
                continue;
            Object3D* object = makeObject(file, access);
            objects.append(object);
            known.insert(file.resolvedPath, object);
        }
        if (auto saved = saveOrWithdraw(objects, access); !saved)
            return fail(saved.error());
        return objects;
    });
}

Object3D* ImportManager::makeObject(const DiscoveredFile& file, const CatalogAccess& access)
{
    Object3D* object = newObject(file, folderNameOf(file.path));
    access.context->insert(object);
    access.deviceFiles->setBookmarkData(file.bookmarkData, *object);
    return object;
}

Result<Object3D*, ImportExportError> ImportManager::importFile(const QString& path, const CatalogAccess& access,
                                                               CatalogPathMap& knownObjects)
{
    const QString key = resolvedPath(path);
    if (Object3D* known = knownObjects.value(key); known && !known->isDeleted())
        return known;
    auto prepared = prepareImport(path);
    if (!prepared)
        return fail(prepared.error());
    Object3D* object = makeObject(*prepared, access);
    knownObjects.insert(key, object);
    return object;
}

// --- Files the catalogue holds ---

Result<QString, ImportExportError> ImportManager::resolveFileAccess(Object3D& object, DeviceFileStore& deviceFiles)
{
    const std::optional<QByteArray> bookmark = deviceFiles.bookmarkData(object);
    if (!bookmark)
        return fail(ImportExportError{ImportExportError::Kind::missingBookmark, {}});
    auto resolved = Bookmark::resolve(*bookmark);
    if (!resolved)
        return fail(ImportExportError{ImportExportError::Kind::accessDenied, {}});
    QByteArray recorded = *bookmark;
    if (resolved->isStale) {
        if (auto fresh = Bookmark::create(resolved->url))
            recorded = *fresh;
    }
    deviceFiles.storeRefreshedBookmarkData(recorded, object);
    return resolved->url.toLocalFile();
}

Result<bool, ImportExportError> ImportManager::fileExists(Object3D& object, DeviceFileStore& deviceFiles)
{
    return withFileAccess(object, deviceFiles, [](const QString& path) { return QFileInfo::exists(path); });
}

Result<void, ImportExportError> ImportManager::revealInFileManager(Object3D& object, DeviceFileStore& deviceFiles)
{
    auto shown = withFileAccess(object, deviceFiles, [](const QString& path) {
        FileManagerReveal::reveal(path);
        return true;
    });
    if (!shown)
        return fail(shown.error());
    return {};
}

AvailabilityProbe ImportManager::probeAvailability(const Object3DFileAccess& access)
{
    AvailabilityProbe probe;
    Object3DFileAccess probing = access;
    probing.regeneratesBookmark = false;
    probing.onRefreshedBookmark = [&probe](const QByteArray& fresh) { probe.refreshedBookmark = fresh; };
    probe.isAvailable = probing.reachable().has_value();
    if (!probe.isAvailable)
        probe.refreshedBookmark.reset();
    return probe;
}

bool ImportManager::settleAvailability(Object3D& object, const AvailabilityProbe& probe, const QByteArray& probedBookmark,
                                       DeviceFileStore& deviceFiles, CloudStorageService* cloudStorage)
{
    if (probe.isAvailable) {
        if (probe.refreshedBookmark || !probedBookmark.isEmpty())
            deviceFiles.storeRefreshedBookmarkData(probe.refreshedBookmark.value_or(probedBookmark), object);
        return true;
    }
    return cloudStorage && cloudStorage->relinkFromCloudFolder(object);
}

Result<void, ImportExportError> ImportManager::relink(Object3D& object, const QString& path, DeviceFileStore& deviceFiles)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (!QFileInfo::exists(clean))
        return fail(ImportExportError{ImportExportError::Kind::fileNotFound, clean});
    // The object stays what it is: a repair finds its file again, it never makes it another model.
    const ModelFileFormat format = object.fileFormat();
    if (format != ModelFileFormat::other && ModelFileFormat::fromFileExtension(extensionOf(clean)) != format)
        return fail(ImportExportError{ImportExportError::Kind::wrongFormat, format.displayName()});
    auto prepared = prepareImport(path);
    if (!prepared)
        return fail(prepared.error());
    // Everything that follows from the file changes together, so the object never pairs the
    // new file with the old format, the old bookmark or the old size.
    deviceFiles.setBookmarkData(prepared->bookmarkData, object);
    deviceFiles.setMissing(false, object);
    object.setBookmarkData(prepared->bookmarkData);
    object.setFileURL(QUrl::fromLocalFile(prepared->path));
    object.setName(baseName(prepared->path));
    object.setFileExtension(extensionOf(prepared->path));
    object.setFileSize(prepared->fileSize);
    object.setFileCreationDate(prepared->creationDate);
    object.setFileModificationDate(prepared->modificationDate);
    return {};
}

QHash<QString, QStringList> ImportManager::modelFilesByName(const QString& folder)
{
    QHash<QString, QStringList> byName;
    const QSet<QString>& supported = ModelFileFormat::supportedExtensions();
    FolderScan::walk(QDir::cleanPath(QDir(folder).absolutePath()), {}, CancellationToken::none(),
                     [&](const FolderScan::Entry& entry) {
                         const QString name = QFile::decodeName(entry.name);
                         struct stat info {};
                         if (supported.contains(extensionOf(name)) && ::fstatat(entry.folderFd, entry.name, &info, 0) == 0
                             && S_ISREG(info.st_mode))
                             byName[name].append(QFile::decodeName(QByteArray::fromStdString(entry.path)));
                     },
                     [](const std::string&) {}); // what cannot be read is passed over
    return byName;
}

// --- Formats ---

bool ImportManager::hasModelExtension(const QString& path, const QSet<QString>& extensions)
{
    return extensions.contains(extensionOf(path));
}

const QSet<QString>& ImportManager::unreadModelExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("3dm"),  QStringLiteral("3ds"),  QStringLiteral("amf"),    QStringLiteral("blend"),
        QStringLiteral("c4d"),  QStringLiteral("f3d"),  QStringLiteral("fcstd"),  QStringLiteral("iges"),
        QStringLiteral("igs"),  QStringLiteral("lwo"),  QStringLiteral("ma"),     QStringLiteral("max"),
        QStringLiteral("mb"),   QStringLiteral("off"),  QStringLiteral("scad"),   QStringLiteral("skp"),
        QStringLiteral("sldprt"), QStringLiteral("step"), QStringLiteral("stp"),  QStringLiteral("usd"),
        QStringLiteral("usda"), QStringLiteral("usdc"), QStringLiteral("vrml"),   QStringLiteral("wrl"),
        QStringLiteral("x3d"),
    };
    return extensions;
}

QList<ModelFileFormat> ImportManager::importableFormats()
{
    QList<ModelFileFormat> formats;
    for (ModelFileFormat format : ModelFileFormat::allCases()) {
        if (format != ModelFileFormat::other)
            formats.append(format);
    }
    return formats;
}

QSet<QString> ImportManager::enabledExtensions(const UserDefaults& defaults)
{
    QSet<QString> enabled;
    for (const QString& extension : defaults.value(QLatin1String(enabledExtensionsKey)).toStringList()) {
        if (!extension.isEmpty())
            enabled.insert(extension.toLower());
    }
    if (!enabled.isEmpty())
        return enabled;
    for (ModelFileFormat format : importableFormats())
        enabled.insert(format.rawValue());
    return enabled;
}

void ImportManager::setEnabledExtensions(const QSet<QString>& extensions, UserDefaults& defaults)
{
    QStringList sorted;
    for (const QString& extension : extensions) {
        if (!extension.isEmpty() && !sorted.contains(extension.toLower()))
            sorted.append(extension.toLower());
    }
    if (sorted.isEmpty())
        return;
    std::sort(sorted.begin(), sorted.end());
    defaults.setValue(QLatin1String(enabledExtensionsKey), sorted);
}

/*
 * Writes the catalogue out as a manifest file plus thumbnail blobs, and later deletes what
 * rotation and pruning no longer need. write() takes the directory lock, has snapshot() gather the
 * records and store the missing blobs, syncs those blobs, and only then commits the manifest that
 * names them. It ends in rotateLocked(), which deletes old manifests, and pruneLocked(), which
 * collects the digests still named and drops the other blobs. The methods ending in Locked expect
 * their caller to hold the directory lock. A process-wide cache of digests per manifest spares
 * pruning from decoding the same files again.
 */
#include "Backup/BackupStore.h"

#include "Backup/BackupDirectoryLock.h"
#include "Backup/BackupFaultPoints.h"
#include "Backup/BackupRotation.h"
#include "Concurrency/CancellationError.h"
#include "Files/AtomicFileWriter.h"
#include "Logging/Log.h"
#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The digests named by each manifest, kept by path with the file's size and change time:
// manifests are never rewritten in place, so a pruning reads a manifest once per process.
struct CachedDigests {
    // No file has this size, so an entry left at its defaults matches nothing on disk.
    qint64 size = -1;
    // In nanoseconds since the epoch, as fileIdentity() computes it.
    qint64 changeTime = 0;
    QSet<BlobDigest> digests;
};
// Guards digestCache, which all stores of the process share; it is held for the lookup or the
// insertion only.
QMutex digestCacheMutex;
QHash<QString, CachedDigests> digestCache;

// Returns the size and change time with an empty digest set, for the caller to compare or fill in.
// Nothing is returned when stat fails, for instance because the file is gone.
std::optional<CachedDigests> fileIdentity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds are joined in one number: 2 s and 5 ns give 2000000005. The change
    // time also moves when a file is replaced by another of the same size, which the size alone
    // would miss.
    return CachedDigests{qint64(info.st_size), qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, {}};
}

// Must be called once the file stands at its final path, since the identity stored is the one read
// here. When stat fails nothing is cached, and the next pruning simply reads the manifest.
void rememberDigests(const QString& path, const QSet<BlobDigest>& digests)
{
    auto identity = fileIdentity(path);
    if (!identity)
        return;
    identity->digests = digests;
    QMutexLocker lock(&digestCacheMutex);
    digestCache.insert(path, *identity);
}

// Gives the cached set when size and change time still match, else decodes the manifest and caches
// the result. An empty result means a missing file, an unreadable one or a cancellation;
// pruneLocked() tells the last apart by asking the token.
std::optional<QSet<BlobDigest>> digestsOf(const QString& path, const CancellationToken& cancel)
{
    const auto identity = fileIdentity(path);
    if (!identity)
        return std::nullopt;
    {
        // The inner block releases the mutex before the manifest is decoded, so a long read does
        // not hold up other users of the cache.
        QMutexLocker lock(&digestCacheMutex);
        const auto it = digestCache.constFind(path);
        if (it != digestCache.cend() && it->size == identity->size && it->changeTime == identity->changeTime)
            return it->digests;
    }
    // A manifest not met yet is read and decoded whole (seconds for a large catalogue).
    if (cancel.isCancelled())
        return std::nullopt;
    auto manifest = BackupManifest::read(path);
    if (!manifest)
        return std::nullopt;
    const QSet<BlobDigest> digests = manifest->thumbnailDigests();
    rememberDigests(path, digests);
    return digests;
}

BackupError writeFailure(const QString& detail)
{
    return BackupError::writeFailed(detail);
}

// A cancellation travels as an ordinary write failure carrying the cancellation's text, so callers
// handle a single kind of error.
BackupError cancelled()
{
    return BackupError::writeFailed(CancellationError{}.description());
}

} // namespace

Result<BackupStore, FileError> BackupStore::open(const QString& directory)
{
    if (!QDir().mkpath(directory))
        return fail(FileError{FileError::Kind::notWritable, directory, errno});
    // The blob folder is opened before the store is built, so no BackupStore exists without one.
    auto thumbnails = BackupBlobStore::open(directory + QStringLiteral("/thumbnails"));
    if (!thumbnails)
        return fail(thumbnails.error());
    return BackupStore(directory, std::move(*thumbnails));
}

QString BackupStore::currentAppVersion()
{
    return QCoreApplication::applicationVersion();
}

QList<BackupFile> BackupStore::list() const
{
    QList<BackupFile> files;
    const QDir dir(m_directory);
    if (!dir.exists())
        return files;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Names that fromURL() does not accept as a backup are passed over. Directories are
        // offered too, with a size of 0.
        if (auto file = BackupFile::fromURL(QUrl::fromLocalFile(info.absoluteFilePath()), info.isFile() ? info.size() : 0))
            files.append(*file);
    }
    // Newest first is an order isBackupDue() relies on: it decides on the first file that is not
    // in the future.
    std::stable_sort(files.begin(), files.end(),
                     [](const BackupFile& a, const BackupFile& b) { return a.createdAt > b.createdAt; });
    return files;
}

bool BackupStore::isBackupDue(const QDateTime& now) const
{
    for (const BackupFile& file : list()) {
        if (file.createdAt > now)
            continue;
        // The list runs from newest to oldest, so this is the newest copy not dated after `now`,
        // and older ones cannot change the answer. With 86400 seconds to a day, a copy 86399
        // seconds old is not due and one of 86400 is.
        return file.createdAt.secsTo(now) >= 86400;
    }
    return true;
}

// An empty optional is a success meaning that nothing was due; a failure means that a copy was due
// and could not be written.
Result<std::optional<BackupFile>, BackupError> BackupStore::backUpIfDue(const QDateTime& now, ModelContext& context)
{
    if (!isBackupDue(now))
        return std::optional<BackupFile>();
    auto written = write(BackupReason::scheduled, now, currentAppVersion(), context);
    if (!written)
        return fail(written.error());
    return std::optional<BackupFile>(*written);
}

// Clears the temporary manifests of copies that were interrupted. The directory lock must be held,
// or the file another copy is still writing could be deleted.
void BackupStore::removeLeftovers() const
{
    // Matches names such as ".ovrane-x.json.a1B2c3", with a leading dot and six characters after
    // ".json."; a name that ends in ".json" does not match.
    static const QRegularExpression leftover(QStringLiteral("^\\.ovrane-.*\\.json\\.[A-Za-z0-9]{6}$"));
    const QDir dir(m_directory);
    // The names sought begin with a dot, so without QDir::Hidden the listing would leave them out.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (leftover.match(name).hasMatch())
            ::unlink(QFile::encodeName(dir.filePath(name)).constData());
    m_thumbnails.removeLeftovers();
}

Result<BackupFile, BackupError> BackupStore::write(BackupReason reason, const QDateTime& date, const QString& appVersion,
                                                   ModelContext& context, const QSet<QString>& pinned,
                                                   const QTimeZone& timeZone, const CancellationToken& cancel)
{
    // Declared before newBlobs and so destroyed after it: on a failure the blobs are discarded
    // while the directory is still locked.
    BackupDirectoryLock lock(m_directory);
    removeLeftovers();

    // Two copies of one second never replace each other: the later takes the next free second.
    QDateTime stamp = date;
    QString name = BackupFile::fileName(stamp, reason);
    // If the names for 10:00:00 and 10:00:01 are taken for this reason, the copy is stamped
    // 10:00:02. The shifted stamp is also the date put in the manifest and returned to the caller.
    // The lock keeps another copy from taking the name found here.
    while (QFileInfo::exists(m_directory + QLatin1Char('/') + name)) {
        stamp = stamp.addSecs(1);
        name = BackupFile::fileName(stamp, reason);
    }

    // A copy that fails takes back the thumbnails it wrote: nothing names them, and on a full
    // disk they would hold the space ordinary edits need.
    m_thumbnails.beginCopy();
    // Its destructor runs on each early return below, so no failure path has to discard the blobs
    // itself.
    struct DiscardUnlessKept {
        BackupBlobStore& blobs;
        bool kept = false;
        ~DiscardUnlessKept()
        {
            if (!kept)
                blobs.discardCopy();
        }
    } newBlobs{m_thumbnails};

    auto manifest = snapshot(reason, stamp, appVersion, context, cancel);
    if (!manifest)
        return fail(manifest.error());
    if (cancel.isCancelled())
        return fail(cancelled());
    auto bytes = manifest->encoded(cancel);
    if (!bytes)
        return fail(bytes.error().isCancellation() ? cancelled() : writeFailure(bytes.error().description()));
    // The blobs must be on the disk before the manifest is committed; otherwise a power cut could
    // leave a manifest naming thumbnails that were never stored.
    if (!m_thumbnails.syncToDisk())
        return fail(writeFailure(FileError{FileError::Kind::ioFailure, m_thumbnails.directory(), errno}.description()));

    const QString path = m_directory + QLatin1Char('/') + name;
    AtomicFileWriter writer;
    auto written = writer.open(path);
    // In slices, each put on the disk before the next, so a cancelled copy stops between them
    // rather than after the whole manifest's sync (a large catalogue's is over a hundred
    // megabytes, and a busy disk takes its time).
    constexpr qsizetype slice = qsizetype(4) << 20;
    // A slice is 4 MiB (4194304 bytes), so a 10 MiB manifest goes out as 4, 4 and 2. The first
    // error makes `written` false and ends the loop; it is reported after the commit step, which
    // is then skipped.
    for (qsizetype offset = 0; written && offset < bytes->size(); offset += slice) {
        if (cancel.isCancelled()) {
            writer.cancel();
            return fail(cancelled());
        }
        written = writer.write(bytes->constData() + offset, size_t(std::min(slice, bytes->size() - offset)));
        if (written)
            written = writer.syncWritten();
    }
    BackupFaultPoints::hit("manifestWrite");
    // The last point at which a cancellation undoes the copy. Once the commit below succeeds the
    // copy stands, and the token only affects rotation and pruning.
    if (written && cancel.isCancelled()) {
        writer.cancel();
        return fail(cancelled());
    }
    // The fault point stands in for a full disk just before the commit, and takes the same error
    // path as a real write failure.
    if (written && BackupFaultPoints::hit("manifestCommit") == BackupFaultPoints::Action::fail)
        written = fail(FileError::writeFailure(path, ENOSPC));
    if (written)
        written = writer.commit();
    if (!written) {
        writer.cancel();
        return fail(writeFailure(written.error().description()));
    }
    // Set only after the commit: earlier, a failure would leave unnamed blobs behind, and if it
    // stayed false, the destructor would discard blobs that the committed manifest names.
    newBlobs.kept = true;
    m_thumbnails.endCopy();
    // Fills the cache from the manifest in memory, so the pruning that follows need not decode the
    // file just written.
    rememberDigests(path, manifest->thumbnailDigests());
    OVRANE_LOG_INFO("backup") << "Sauvegarde" << BackupReasons::rawValue(reason) << ":" << manifest->counts.objects
                              << "objets," << bytes->size() << "octets de manifeste";

    QSet<QString> keep = pinned;
    // The new copy is kept whatever the rotation rules say. Rotation is given `stamp` rather than
    // `date`, so a copy moved to a later second is not seen as dated in the future.
    keep.insert(name);
    rotateLocked(stamp, timeZone, keep, cancel);
    return BackupFile{QUrl::fromLocalFile(path), stamp, reason, qint64(bytes->size())};
}

void BackupStore::rotate(const QDateTime& now, const QTimeZone& timeZone, const QSet<QString>& alwaysKeep,
                         const CancellationToken& cancel)
{
    BackupDirectoryLock lock(m_directory);
    rotateLocked(now, timeZone, alwaysKeep, cancel);
}

// A rotation cut short removes nothing it should keep: what it left is removed by the next one.
void BackupStore::rotateLocked(const QDateTime& now, const QTimeZone& timeZone, const QSet<QString>& alwaysKeep,
                               const CancellationToken& cancel)
{
    // The lock must be held by the caller. Files are listed once, and those whose names are not in
    // the kept set are deleted one by one; a failed deletion is logged and the loop goes on.
    const QList<BackupFile> files = list();
    const QSet<QString> kept = BackupRotation::keptFileNames(files, now, timeZone, alwaysKeep);
    for (const BackupFile& file : files) {
        if (kept.contains(file.id()))
            continue;
        if (cancel.isCancelled())
            return;
        BackupFaultPoints::hit("rotation");
        if (::unlink(QFile::encodeName(file.path()).constData()) != 0)
            OVRANE_LOG_ERROR("backup") << "Rotation :" << file.id() << "non effacée";
    }
    // Pruning lists the directory afresh, so a manifest that could not be deleted above still
    // protects its blobs.
    if (!cancel.isCancelled())
        pruneLocked(cancel);
}

bool BackupStore::pruneThumbnails(const CancellationToken& cancel)
{
    BackupDirectoryLock lock(m_directory);
    return pruneLocked(cancel);
}

// Unites the digests of all listed manifests, then has the blob store drop the rest. The lock must
// be held: a copy in progress has blobs that no manifest names yet. A thumbnail shared by several
// backups stays as long as one of them names it.
bool BackupStore::pruneLocked(const CancellationToken& cancel)
{
    QSet<BlobDigest> keeping;
    for (const BackupFile& file : list()) {
        auto digests = digestsOf(file.path(), cancel);
        // Tested before the digests, because digestsOf() also returns nothing when cancelled, and
        // that must not be logged as an unreadable manifest.
        if (cancel.isCancelled())
            return false;
        // One unreadable manifest stops the whole pruning: its digests are unknown, so its blobs
        // would look unused and be deleted.
        if (!digests) {
            OVRANE_LOG_ERROR("backup") << "Manifeste illisible, purge abandonnée :" << file.id();
            return false;
        }
        keeping.unite(*digests);
    }
    m_thumbnails.prune(keeping);
    return true;
}

Result<void, BackupError> BackupStore::remove(const BackupFile& file)
{
    BackupDirectoryLock lock(m_directory);
    if (::unlink(QFile::encodeName(file.path()).constData()) != 0)
        return fail(BackupError::deleteFailed());
    // Comes after the deletion, so the removed manifest no longer protects its blobs. The result
    // is not passed on: the backup is gone either way, and blobs left behind wait for a later
    // pruning.
    pruneLocked();
    return {};
}

Result<BackupManifest, BackupError> BackupStore::snapshot(BackupReason reason, const QDateTime& date,
                                                          const QString& appVersion, ModelContext& context,
                                                          const CancellationToken& cancel)
{
    auto failed = [](const PersistenceError& error) { return fail(writeFailure(error.description())); };
    // One read transaction: the copy is one moment of the catalogue while the windows save.
    if (auto begun = context.beginReading(); !begun)
        return failed(begun.error());
    // Ends the read transaction on every way out, errors and cancellations included.
    struct EndReading {
        ModelContext& context;
        ~EndReading() { context.endReading(); }
    } endReading{context};

    // Records are fetched in identifier order, so their place in the manifest does not depend on
    // the order the store returns them in.
    auto objectsInOrder = FetchDescriptor<Object3D>::sorted({{Object3D::Property::searchIdentifier, true}});
    objectsInOrder.cancellation = cancel;
    auto objects = context.fetch<Object3D>(objectsInOrder);
    if (!objects)
        return objects.error().isCancellation() ? fail(cancelled()) : failed(objects.error());
    if (cancel.isCancelled())
        return fail(cancelled());
    auto libraries = context.fetch<Library>(FetchDescriptor<Library>::sorted({{Library::Property::libraryIdentifier, true}}));
    if (!libraries)
        return failed(libraries.error());
    auto tags = context.fetch<Tag>(FetchDescriptor<Tag>::sorted({{Tag::Property::name, true}}));
    if (!tags)
        return failed(tags.error());

    // The store keeps each thumbnail's digest beside it: a thumbnail whose blob is already in
    // the folder is not read at all. The others (new or changed, or stored before digests
    // were kept) are streamed from their table, hashed and stored one at a time, so the
    // catalogue's images are never all in memory.
    const QString entity = QString::fromLatin1(Object3D::entityName);
    const QString property = QStringLiteral("thumbnailData");
    QHash<qint64, BlobDigest> thumbnailByKey;
    QList<qint64> toRead;
    QSet<qint64> withoutDigest;
    QList<std::pair<qint64, QByteArray>> digestsToKeep;
    // Sorts thumbnails three ways. A 32-byte digest whose blob is present is used as it stands. A
    // 32-byte digest without its blob is queued for reading. A digest of another length is queued
    // too, and its key noted so that the computed digest can be saved at the end.
    auto listed = context.forEachExternalDigest(entity, property, [&](qint64 key, QByteArrayView digest) {
        if (digest.size() == 32) {
            // The span has a fixed length of 32, so the size test above must come first.
            const BlobDigest known = BlobDigest::fromBytes(std::span<const std::uint8_t, 32>(
                reinterpret_cast<const std::uint8_t*>(digest.data()), 32));
            if (m_thumbnails.contains(known)) {
                thumbnailByKey.insert(key, known);
                return;
            }
        } else {
            withoutDigest.insert(key);
        }
        toRead.append(key);
    });
    if (!listed)
        return failed(listed.error());
    std::optional<FileError> blobError;
    auto streamed = context.forEachExternalValue(entity, property, toRead, [&](qint64 key, QByteArrayView bytes) {
        // Returning does not stop the stream: after an error or a cancellation the remaining
        // values are passed over, and the cause is reported once the stream ends.
        if (blobError || cancel.isCancelled())
            return;
        auto digest = m_thumbnails.put(bytes);
        if (!digest) {
            blobError = digest.error();
            return;
        }
        thumbnailByKey.insert(key, *digest);
        // The 64 hexadecimal digits are turned back into 32 raw bytes, the form the size test
        // above expects at the next copy.
        if (withoutDigest.contains(key))
            digestsToKeep.append({key, QByteArray::fromHex(digest->value.toLatin1())});
    });
    if (!streamed)
        return failed(streamed.error());
    if (blobError)
        return fail(writeFailure(blobError->description()));
    if (cancel.isCancelled())
        return fail(cancelled());
    QList<BackupManifest::ObjectRecord> objectRecords;
    objectRecords.reserve(objects->size());
    for (Object3D* object : std::as_const(*objects)) {
        // Asks the token at records 0, 256, 512 and so on, so a large catalogue can be cancelled
        // midway without a check for each object.
        if (objectRecords.size() % 256 == 0 && cancel.isCancelled())
            return fail(cancelled());
        BackupManifest::ObjectRecord r;
        r.searchIdentifier = object->searchIdentifier();
        r.name = object->name();
        r.fileExtension = object->fileExtension();
        r.fileSize = object->fileSize();
        r.creationDate = object->creationDate();
        r.fileCreationDate = object->fileCreationDate();
        r.fileModificationDate = object->fileModificationDate();
        r.notes = object->notes();
        r.sourceFolderName = object->sourceFolderName();
        r.printerName = object->printerName();
        r.material = object->material();
        r.source = object->source();
        r.license = object->license();
        r.isFavorite = object->isFavorite();
        r.tags = object->tags();
        r.aiTags = object->aiTags();
        r.aiSummary = object->aiSummary();
        r.rating = object->rating();
        r.printQualityRating = object->printQualityRating();
        r.printScaleRatio = object->printScaleRatio();
        r.isMissing = object->isMissing();
        r.fileURL = object->fileURL();
        r.originalFileURL = object->originalFileURL();
        r.isStoredOnCloud = object->isStoredOnCloud();
        r.bookmarkData = object->bookmarkData();
        r.cloudBookmarkData = object->cloudBookmarkData();
        // An object without an entry here leaves its record's thumbnail unset.
        if (auto it = thumbnailByKey.constFind(object->primaryKey()); it != thumbnailByKey.cend())
            r.thumbnail = *it;
        QList<PrintRecord*> prints = object->printRecords();
        // Oldest print first; prints of the same date keep the order the object gave them.
        std::stable_sort(prints.begin(), prints.end(),
                         [](const PrintRecord* a, const PrintRecord* b) { return a->date() < b->date(); });
        for (const PrintRecord* print : std::as_const(prints)) {
            BackupManifest::PrintRecordRecord p;
            p.printerName = print->printerName();
            p.qualityRating = print->qualityRating();
            p.filamentName = print->filamentName();
            p.date = print->date();
            p.gramsUsed = print->gramsUsed();
            p.durationMinutes = print->durationMinutes();
            if (const FilamentSpool* spool = print->spool())
                p.spoolIdentifier = spool->spoolIdentifier();
            r.printRecords.append(p);
        }
        r.meshFingerprint = object->meshFingerprint();
        r.meshFingerprintVersion = object->meshFingerprintVersion();
        objectRecords.append(std::move(r));
    }
    BackupFaultPoints::hit("afterBlobs");

    QList<BackupManifest::LibraryRecord> libraryRecords;
    for (const Library* library : std::as_const(*libraries)) {
        QStringList members;
        for (const Object3D* object : library->objects())
            members.append(object->searchIdentifier());
        // Sorted so that the same members always give the same list, whatever order the link
        // returns.
        std::sort(members.begin(), members.end());
        libraryRecords.append({library->libraryIdentifier(), library->name(), library->iconName(), library->creationDate(), members});
    }
    QList<BackupManifest::TagRecord> tagRecords;
    for (const Tag* tag : std::as_const(*tags))
        tagRecords.append({tag->name(), tag->colorHex()});

    auto profiles = context.fetch<PrinterProfile>(
        FetchDescriptor<PrinterProfile>::sorted({{PrinterProfile::Property::profileIdentifier, true}}));
    if (!profiles)
        return failed(profiles.error());
    auto spools = context.fetch<FilamentSpool>(
        FetchDescriptor<FilamentSpool>::sorted({{FilamentSpool::Property::spoolIdentifier, true}}));
    if (!spools)
        return failed(spools.error());
    auto projects = context.fetch<PrintProject>(
        FetchDescriptor<PrintProject>::sorted({{PrintProject::Property::projectIdentifier, true}}));
    if (!projects)
        return failed(projects.error());

    QList<BackupManifest::PrinterProfileRecord> profileRecords;
    for (const PrinterProfile* p : std::as_const(*profiles))
        profileRecords.append({p->profileIdentifier(), p->name(), p->creationDate(), p->nozzleDiameter(), p->layerHeight(),
                               p->bedWidth(), p->bedDepth(), p->bedHeight(), p->printSpeed(), p->travelSpeed(), p->isDefault()});
    QList<BackupManifest::FilamentSpoolRecord> spoolRecords;
    for (const FilamentSpool* s : std::as_const(*spools))
        spoolRecords.append({s->spoolIdentifier(), s->name(), s->materialName(), s->densityGCm3(), s->filamentDiameter(),
                             s->pricePerKilogram(), s->priceCurrencyCode(), s->netGrams(), s->openedDate(), s->isArchived()});
    QList<BackupManifest::PrintProjectRecord> projectRecords;
    for (const PrintProject* project : std::as_const(*projects)) {
        BackupManifest::PrintProjectRecord r{project->projectIdentifier(), project->name(), project->notes(),
                                             project->creationDate(), {}};
        for (const PrintProjectItem* item : project->items())
            if (const Object3D* object = item->object3D())
                r.items.append({object->searchIdentifier(), item->quantity(), item->printedCount(), item->addedDate()});
        std::stable_sort(r.items.begin(), r.items.end(), [](const auto& a, const auto& b) {
            return a.objectIdentifier < b.objectIdentifier;
        });
        projectRecords.append(std::move(r));
    }

    // Thumbnails stored before their digests were kept are read once, not at every copy; the
    // digests are kept only while the catalogue is still the one just read.
    if (!digestsToKeep.isEmpty()) {
        // A failure here is only logged: the manifest is already complete, and the thumbnails
        // concerned are read again at the next copy.
        if (auto kept = context.fillExternalDigests(entity, property, digestsToKeep); !kept)
            OVRANE_LOG_INFO("backup") << "Empreintes des vignettes non conservées :" << kept.error().description();
    }
    return BackupManifest(date, reason, appVersion, std::move(objectRecords), std::move(libraryRecords),
                          std::move(tagRecords), std::move(profileRecords), std::move(spoolRecords),
                          std::move(projectRecords));
}

// The additive restore of a manifest into the catalogue (a part of BackupStore).
#include "Backup/BackupStore.h"

#include "Bookmarks/Bookmark.h"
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

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cmath>
#include <sys/stat.h>

namespace {

QString printKey(const QString& printer, const QString& filament, qint64 rating, const QDateTime& date)
{
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    return printer + QLatin1Char('|') + filament + QLatin1Char('|') + QString::number(rating) + QLatin1Char('|')
        + QString::number(qint64(std::round(seconds)));
}

// A desktop without sandbox needs no scoped access to test a path.
bool fileExists(const QUrl& url)
{
    struct stat info {};
    // Success means that the path can be reached, and a directory passes too. Any failure of stat,
    // a refused permission included, counts as absent.
    return ::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) == 0;
}

void addPrint(Object3D* object, const BackupManifest::PrintRecordRecord& record, ModelContext& context,
              const QHash<QString, FilamentSpool*>& spools, BackupRestoreSummary& summary)
{
    auto* print = new PrintRecord(record.printerName, record.qualityRating, record.filamentName, record.date,
                                  record.gramsUsed, record.durationMinutes);
    context.insert(print);
    print->setObject3D(object);
    // The table must already hold the manifest's spools. An identifier it does not know leaves the
    // print without a spool instead of failing the restore.
    if (record.spoolIdentifier)
        print->setSpool(spools.value(*record.spoolIdentifier, nullptr));
    ++summary.printRecordsAdded;
}

} // namespace

// Lets through only a local, absolute file URL whose path is already in its cleaned form. A host,
// a query, a fragment, a path such as /a/../b or a trailing slash as in /a/ gives nothing. The URL
// is refused, not repaired, and the disk is not consulted.
std::optional<QUrl> BackupStore::acceptedFileURL(const std::optional<QUrl>& url)
{
    if (!url || !url->isValid() || url->scheme() != QLatin1String("file") || !url->host().isEmpty()
        || url->hasQuery() || url->hasFragment())
        return std::nullopt;
    const QString path = url->path();
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return std::nullopt;
    return url;
}

// Tries the bookmark first and takes its location only if something exists there. An absent,
// unresolvable or stale bookmark falls through to the recorded URL, which must pass
// acceptedFileURL and exist as well.
std::optional<QUrl> BackupStore::reachableFileURL(const std::optional<QByteArray>& bookmarkData,
                                                  const std::optional<QUrl>& fallback)
{
    if (bookmarkData) {
        if (auto resolved = Bookmark::resolve(*bookmarkData); resolved && fileExists(resolved->url))
            return resolved->url;
    }
    if (const auto url = acceptedFileURL(fallback); url && fileExists(*url))
        return url;
    return std::nullopt;
}

// A blob that cannot be fetched is only counted: the object keeps the thumbnail state it had and
// the restore goes on. completeObject relies on this when it tests the object afterwards.
void BackupStore::restoreThumbnail(Object3D& object, const BlobDigest& digest, BackupRestoreSummary& summary)
{
    if (auto bytes = m_thumbnails.get(digest)) {
        object.setThumbnailData(*bytes);
        ++summary.thumbnailsRestored;
    } else {
        ++summary.thumbnailsMissing;
    }
}

// Builds a new object from its record, for an identifier that the catalogue does not hold. The
// file's location is worked out before construction, because it decides the URL, the missing flag
// and the relink count.
Object3D* BackupStore::makeObject(const BackupManifest::ObjectRecord& record, ModelContext& context,
                                  const QHash<QString, FilamentSpool*>& spools, BackupRestoreSummary& summary)
{
    // The cloud bookmark is used only when the record is marked as stored on the cloud and has
    // one; otherwise the plain bookmark serves. This choice affects the search for the file alone,
    // since both bookmarks are stored on the object below.
    const std::optional<QByteArray>& bookmark =
        record.isStoredOnCloud && record.cloudBookmarkData ? record.cloudBookmarkData : record.bookmarkData;
    const std::optional<QUrl> recordURL = acceptedFileURL(record.fileURL);
    const std::optional<QUrl> reachable = reachableFileURL(bookmark, recordURL);
    // When nothing is reachable the accepted recorded URL is kept, so the object still shows where
    // its file was.
    auto* object = new Object3D(record.name, reachable ? reachable : recordURL, record.fileExtension, record.fileSize,
                                record.sourceFolderName, record.bookmarkData, record.fileCreationDate,
                                record.fileModificationDate);
    // Keeping the record's identifier lets a second restore of the same manifest find this object
    // instead of adding it again.
    object->setSearchIdentifier(record.searchIdentifier);
    object->setCreationDate(record.creationDate);
    object->setNotes(record.notes);
    object->setPrinterName(record.printerName);
    object->setMaterial(record.material);
    object->setSource(record.source);
    object->setLicense(record.license);
    object->setIsFavorite(record.isFavorite);
    object->setTags(record.tags);
    object->setAiTags(record.aiTags);
    object->setAiSummary(record.aiSummary);
    object->setRating(record.rating);
    object->setPrintQualityRating(record.printQualityRating);
    object->setPrintScaleRatio(record.printScaleRatio);
    object->setOriginalFileURL(acceptedFileURL(record.originalFileURL));
    object->setIsStoredOnCloud(record.isStoredOnCloud);
    object->setCloudBookmarkData(record.cloudBookmarkData);
    object->setMeshFingerprint(record.meshFingerprint);
    object->setMeshFingerprintVersion(record.meshFingerprintVersion);
    // The flag reflects this machine's disk now; the record's own isMissing is not read.
    object->setIsMissing(!reachable);
    if (!reachable)
        ++summary.objectsToRelink;
    if (record.thumbnail)
        restoreThumbnail(*object, *record.thumbnail, summary);
    context.insert(object);
    // The object is new, so its prints are added without a duplicate check.
    for (const auto& print : record.printRecords)
        addPrint(object, print, context, spools, summary);
    return object;
}

// Fills the gaps of an object already in the catalogue: prints, fingerprint, tags and thumbnail.
// What the user has there wins, so differing names, notes or ratings in the record are ignored.
void BackupStore::completeObject(Object3D& object, const BackupManifest::ObjectRecord& record, ModelContext& context,
                                 const QHash<QString, FilamentSpool*>& spools, BackupRestoreSummary& summary)
{
    // The keys come from the stored prints alone and are not extended while adding. Two prints
    // with equal keys in the record are therefore both added when the object has neither, and both
    // skipped when it has one. Added prints have their own counter and do not mark the object as
    // completed.
    QSet<QString> printKeys;
    for (const PrintRecord* print : object.printRecords())
        printKeys.insert(printKey(print->printerName(), print->filamentName(), print->qualityRating(), print->date()));
    for (const auto& print : record.printRecords)
        if (!printKeys.contains(printKey(print.printerName, print.filamentName, print.qualityRating, print.date)))
            addPrint(&object, print, context, spools, summary);

    bool completed = false;
    // The fingerprint and its version are copied together, so the pair always comes from one
    // source.
    if (object.meshFingerprint().isEmpty() && !record.meshFingerprint.isEmpty()) {
        object.setMeshFingerprint(record.meshFingerprint);
        object.setMeshFingerprintVersion(record.meshFingerprintVersion);
        completed = true;
    }

    // Tags are compared by Tag::nameKey, not by their spelling. Each new key joins the set at
    // once, so two record tags with one key add only the first, and a tag already present keeps
    // its spelling.
    QSet<QString> tagKeys;
    const QStringList current = object.tags();
    for (const QString& tag : current)
        tagKeys.insert(Tag::nameKey(tag));
    QStringList added;
    for (const QString& tag : record.tags) {
        const QString key = Tag::nameKey(tag);
        if (!tagKeys.contains(key)) {
            tagKeys.insert(key);
            added.append(tag);
        }
    }
    if (!added.isEmpty()) {
        object.setTags(current + added);
        completed = true;
    }

    if (!object.thumbnailData() && record.thumbnail) {
        restoreThumbnail(object, *record.thumbnail, summary);
        // The digest may have no blob, so the object itself is asked whether it gained a
        // thumbnail.
        completed = completed || object.thumbnailData().has_value();
    }
    // A change to a record already there is a change all the same: the summary must not say
    // that nothing was missing.
    if (completed)
        ++summary.objectsCompleted;
}

// Merges the manifest in an order set by its references: spools before objects, because prints
// link to spools, and objects before libraries and projects, because both look up their members in
// objectTable. Each stage fetches what exists, indexes it by identifier or name key, then adds
// what is lacking. A failed fetch returns at once without undoing earlier insertions, and nothing
// is saved here, so both matters rest with the caller.
Result<BackupRestoreSummary, BackupError> BackupStore::restore(const BackupManifest& manifest, ModelContext& context)
{
    BackupRestoreSummary summary;
    auto failed = [](const PersistenceError& error) { return fail(BackupError::restoreFailed(error.description())); };

    auto objects = context.fetch<Object3D>();
    if (!objects)
        return failed(objects.error());
    QHash<QString, Object3D*> objectTable;
    for (Object3D* object : std::as_const(*objects))
        objectTable.insert(object->searchIdentifier(), object) /* last wins; any one is allowed */;

    auto spools = context.fetch<FilamentSpool>();
    if (!spools)
        return failed(spools.error());
    // Holds the catalogue's spools and then the restored ones, so that prints can link to either.
    QHash<QString, FilamentSpool*> spoolTable;
    for (FilamentSpool* spool : std::as_const(*spools))
        spoolTable.insert(spool->spoolIdentifier(), spool);
    for (const auto& record : manifest.spools) {
        // A known spool is left as it is, even if the record differs. As new spools enter the
        // table, an identifier repeated in the manifest is also skipped.
        if (spoolTable.contains(record.spoolIdentifier))
            continue;
        auto* spool = new FilamentSpool(record.name, record.materialName, record.densityGCm3, record.filamentDiameter,
                                        record.pricePerKilogram, record.priceCurrencyCode, record.netGrams);
        spool->setSpoolIdentifier(record.spoolIdentifier);
        spool->setOpenedDate(record.openedDate);
        spool->setIsArchived(record.isArchived);
        context.insert(spool);
        spoolTable.insert(record.spoolIdentifier, spool);
        ++summary.spoolsAdded;
    }

    auto profiles = context.fetch<PrinterProfile>();
    if (!profiles)
        return failed(profiles.error());
    QSet<QString> profileIdentifiers;
    // All existing profiles must be examined before the first one is added, or a restored default
    // could join one already there.
    bool hasDefault = false;
    for (const PrinterProfile* profile : std::as_const(*profiles)) {
        profileIdentifiers.insert(profile->profileIdentifier());
        hasDefault = hasDefault || profile->isDefault();
    }
    for (const auto& record : manifest.printerProfiles) {
        if (profileIdentifiers.contains(record.profileIdentifier))
            continue;
        profileIdentifiers.insert(record.profileIdentifier);
        // The catalogue keeps one default profile: a restored one is default only when none is.
        const bool isDefault = record.isDefault && !hasDefault;
        // With no default in the catalogue and two in the manifest, the first takes the role and
        // the second is restored as an ordinary profile.
        hasDefault = hasDefault || isDefault;
        // The record has no fields for the arguments 15 and 2, so every restored profile gets
        // these same values.
        auto* profile = new PrinterProfile(record.name, record.nozzleDiameter, record.layerHeight, record.bedWidth,
                                           record.bedDepth, record.bedHeight, record.printSpeed, record.travelSpeed, 15, 2,
                                           isDefault);
        profile->setProfileIdentifier(record.profileIdentifier);
        profile->setCreationDate(record.creationDate);
        context.insert(profile);
        ++summary.printerProfilesAdded;
    }

    for (const auto& record : manifest.objects) {
        // An identifier repeated in the manifest finds the object made for its first record, so
        // the later record completes that object and counts as already present.
        if (Object3D* existing = objectTable.value(record.searchIdentifier, nullptr)) {
            ++summary.objectsAlreadyPresent;
            completeObject(*existing, record, context, spoolTable, summary);
        } else {
            // Entering the new object in the table is what lets the libraries and projects below
            // refer to it.
            objectTable.insert(record.searchIdentifier, makeObject(record, context, spoolTable, summary));
            ++summary.objectsAdded;
        }
    }

    auto tags = context.fetch<Tag>();
    if (!tags)
        return failed(tags.error());
    QSet<QString> tagKeys;
    for (const Tag* tag : std::as_const(*tags))
        tagKeys.insert(Tag::nameKey(tag->name()));
    for (const auto& record : manifest.tags) {
        const QString key = Tag::nameKey(record.name);
        // A name whose key is empty cannot identify a tag and is skipped. For an existing key the
        // catalogue's name and colour stay.
        if (key.isEmpty() || tagKeys.contains(key))
            continue;
        tagKeys.insert(key);
        context.insert(new Tag(record.name, record.colorHex));
        ++summary.tagsAdded;
    }

    auto libraries = context.fetch<Library>();
    if (!libraries)
        return failed(libraries.error());
    QHash<QString, Library*> libraryTable;
    for (Library* library : std::as_const(*libraries))
        libraryTable.insert(library->libraryIdentifier(), library);
    for (const auto& record : manifest.libraries) {
        // Unlike a known spool or project, a known library is still worked on: it keeps its name
        // and icon but gains the members it lacks.
        Library* library = libraryTable.value(record.libraryIdentifier, nullptr);
        if (!library) {
            library = new Library(record.name, record.iconName);
            library->setLibraryIdentifier(record.libraryIdentifier);
            library->setCreationDate(record.creationDate);
            context.insert(library);
            libraryTable.insert(record.libraryIdentifier, library);
            ++summary.librariesAdded;
        }
        const QList<Object3D*> members = library->objects();
        QSet<QString> present;
        for (const Object3D* object : members)
            present.insert(object->searchIdentifier());
        QList<Object3D*> taken;
        for (const QString& identifier : record.objectIdentifiers) {
            // An identifier listed twice gives one membership.
            if (present.contains(identifier))
                continue;
            // An identifier found neither in the catalogue nor among the manifest's objects is
            // passed over without being counted.
            if (Object3D* object = objectTable.value(identifier, nullptr)) {
                present.insert(identifier);
                taken.append(object);
            }
        }
        // The list is written only when something joins. Current members stay in front in their
        // order; for members A and B and a record listing B, C, C, the result is A, B, C and one
        // membership is counted.
        if (!taken.isEmpty()) {
            library->setObjects(members + taken);
            summary.membershipsAdded += int(taken.size());
        }
    }

    auto projects = context.fetch<PrintProject>();
    if (!projects)
        return failed(projects.error());
    QSet<QString> projectIdentifiers;
    for (const PrintProject* project : std::as_const(*projects))
        projectIdentifiers.insert(project->projectIdentifier());
    for (const auto& record : manifest.projects) {
        // A known project is skipped with all its items, so quantities and printed counts in the
        // catalogue are not touched and no items are doubled.
        if (projectIdentifiers.contains(record.projectIdentifier))
            continue;
        projectIdentifiers.insert(record.projectIdentifier);
        auto* project = new PrintProject(record.name, record.notes);
        project->setProjectIdentifier(record.projectIdentifier);
        project->setCreationDate(record.creationDate);
        context.insert(project);
        ++summary.projectsAdded;
        for (const auto& item : record.items) {
            Object3D* object = objectTable.value(item.objectIdentifier, nullptr);
            // The project is kept even if some items cannot be linked: with three items and one
            // unknown object, one project and two items are counted.
            if (!object)
                continue;
            auto* projectItem = new PrintProjectItem(item.quantity, item.printedCount);
            projectItem->setAddedDate(item.addedDate);
            context.insert(projectItem);
            projectItem->setObject3D(object);
            projectItem->setProject(project);
            ++summary.projectItemsAdded;
        }
    }

    OVRANE_LOG_INFO("backup") << "Restauration :" << summary.objectsAdded << "fiches ajoutées,"
                              << summary.objectsAlreadyPresent << "déjà présentes," << summary.objectsToRelink << "à relier";
    return summary;
}

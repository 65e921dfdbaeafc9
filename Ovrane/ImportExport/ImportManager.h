#pragma once

#include "Defaults/StoredSetting.h"
#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Formats/ModelFileFormat.h"
#include "ImportExport/AvailabilityProbe.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/DiscoveredFile.h"
#include "ImportExport/FolderImportResult.h"
#include "ImportExport/ImportExportError.h"
#include "Store/Object3DFileAccess.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

class CloudStorageService;
class DeviceFileStore;
class ModelContext;
class Object3D;
class UserDefaults;

// The import engine: from folders and files chosen by the user to catalogue records that
// point to the files where they lie (never copied), and the work on files the catalogue
// already holds. Files are matched with the catalogue by resolved path (PathResolver), so a
// file already catalogued, or reached twice in one import, gives one object.
//
// The asynchronous imports are called on the GUI thread: the scan, the bookmarks and every
// path resolution run on the thread pool, and a file list's records are inserted and saved,
// once, back on the GUI thread (their futures finish there); a folder's records are written by
// a worker context a few hundred per transaction, each batch brought into the GUI thread's
// context as soon as it is written, a hundred per turn of the event loop, so no turn blocks;
// the worker waits for the window to take a batch in before it writes the one after next.
// The others are synchronous.
namespace ImportManager {

// The catalogue's objects by resolved file path; when two objects share a path, the first
// fetched answers for it.
using CatalogPathMap = QHash<QString, Object3D*>;

inline constexpr const char* enabledExtensionsKey = StoredSettings::enabledImportExtensions.key;

// --- Imports ---

// Scans the folder, then inserts one object per model file the catalogue does not hold yet
// (named after the file, with the folder's own name as source folder, its bookmark kept in
// the record only), saving them a batch at a time, never more than a batch ahead of what the
// GUI thread's context has taken in (so the import lasts as long as the window shows it, and a
// stop given then finds work left to stop). The token is read at every entry of the
// scan and before every batch: once it is cancelled nothing more is written, and the import
// ends with the objects written before (none when it stopped during the scan) and
// `wasCancelled` (also when the stop came after the last write, while the records were brought
// into the GUI thread's context). The files it passed over are in `skipped`. A catalogue that cannot be read
// ends it with that error and nothing written; a failed save with that error, the batch it
// failed to write left out and the batches written before kept.
QFuture<Result<FolderImportResult, ImportExportError>> importFolder(const QString& folder, const CatalogAccess& access,
                                                                    const CancellationToken& token = CancellationToken::none(),
                                                                    std::function<void(int)> progress = {});

// Imports chosen files: those of an enabled format are prepared (a file that cannot be
// bookmarked fails the whole call, nothing inserted), the new ones inserted with their
// bookmark also kept in this machine's store and the folder holding each as source folder;
// one save. The new objects in list order.
QFuture<Result<QList<Object3D*>, ImportExportError>> importFiles(const QStringList& paths, const CatalogAccess& access);

// The map of the catalogue (fetching every object, resolving on the calling thread).
Result<CatalogPathMap, ImportExportError> catalogObjectsByPath(ModelContext& context);

// One file, synchronously, without saving: the object that already catalogues it, else a
// new inserted object (file road); the map learns it.
Result<Object3D*, ImportExportError> importFile(const QString& path, const CatalogAccess& access,
                                                CatalogPathMap& knownObjects);

// A file's bookmark and status, on any thread; unableToCreateBookmark for anything that is
// not an existing regular file (a link is followed).
Result<DiscoveredFile, ImportExportError> prepareImport(const QString& path);

// Inserts the object of a prepared file (file road) and records its bookmark in this
// machine's store. No save.
Object3D* makeObject(const DiscoveredFile& file, const CatalogAccess& access);

// Takes back objects an import inserted when it cannot complete: they are deleted from the
// context (never saved) and their bookmarks dropped from this machine's store. Other pending
// changes of the context are left alone.
void withdraw(const QList<Object3D*>& inserted, const CatalogAccess& access);

// The key of a path (PathResolver).
QString resolvedPath(const QString& path);

// --- Files the catalogue holds ---

// Runs body(path) with access to the object's file: this machine's bookmark, else the
// record's, resolved (missingBookmark without one, accessDenied when it leads nowhere); the
// bookmark is recorded in this machine's store (made again when stale) without counting as a
// change of the object. The body's value is returned.
template <class Body>
auto withFileAccess(Object3D& object, DeviceFileStore& deviceFiles, Body&& body)
    -> Result<std::invoke_result_t<Body, const QString&>, ImportExportError>;

// Whether the object's file exists (same errors).
Result<bool, ImportExportError> fileExists(Object3D& object, DeviceFileStore& deviceFiles);

// Shows the file in the file manager (FileManager1 over the session bus, else the folder is
// opened). Same errors.
Result<void, ImportExportError> revealInFileManager(Object3D& object, DeviceFileStore& deviceFiles);

// Whether this computer reaches the object's file (Object3DFileAccess::reachable: its bookmark,
// else its recorded location), with a fresh bookmark when the one it had was stale. Any thread;
// touches no store.
AvailabilityProbe probeAvailability(const Object3DFileAccess& access);

// What a probe of an object's file decides on this machine, for the window's availability
// checks and the missing files of the command line alike: an available file keeps the bookmark
// that reached it (the probe's refreshed one when it made it again; none when it was reached
// at its recorded location without one); an unavailable one is
// looked for in the cloud folder (when there is one), which relinks the object when it finds it
// there. Whether the file is available; the missing mark is the caller's. GUI thread.
bool settleAvailability(Object3D& object, const AvailabilityProbe& probe, const QByteArray& probedBookmark,
                        DeviceFileStore& deviceFiles, CloudStorageService* cloudStorage);

// Points the object at another file of its own format (any file when its format is `other`):
// its bookmark (record and this machine's store), missing mark, URL, name, size and dates
// change together. A path with no file is fileNotFound, a file of another format wrongFormat;
// the window's repair and the command line's relink both come here. No save.
Result<void, ImportExportError> relink(Object3D& object, const QString& path, DeviceFileStore& deviceFiles);

// The model files of a folder and its subfolders (hidden entries skipped, links not followed
// into folders), by file name with its extension as written, in walk order. Any thread.
QHash<QString, QStringList> modelFilesByName(const QString& folder);

// --- Formats ---

// Whether a file dropped, chosen or found is taken as a model file: its extension, lower-cased,
// is one of these (the enabled import formats, or every supported one). The one filter of the
// window's drops, the imports of chosen items and of chosen files.
bool hasModelExtension(const QString& path, const QSet<QString>& extensions);

// The extensions of other 3D model formats, which the catalogue does not take (other
// programs' scenes, CAD exchange files, OFF, 3DS, USD layers…): a folder import names the
// files of these among those it did not import; any other file of a folder is no model and
// passes unnoticed.
const QSet<QString>& unreadModelExtensions();

// Every format but `other`, in declaration order.
QList<ModelFileFormat> importableFormats();
// The stored choice, lower-cased; every importable format when nothing (or nothing usable)
// is stored.
QSet<QString> enabledExtensions(const UserDefaults& defaults);
// Stores the choice sorted and lower-cased; an empty set is ignored.
void setEnabledExtensions(const QSet<QString>& extensions, UserDefaults& defaults);

// The path of the object's file as withFileAccess reaches it (same errors, same recording).
Result<QString, ImportExportError> resolveFileAccess(Object3D& object, DeviceFileStore& deviceFiles);

} // namespace ImportManager

template <class Body>
auto ImportManager::withFileAccess(Object3D& object, DeviceFileStore& deviceFiles, Body&& body)
    -> Result<std::invoke_result_t<Body, const QString&>, ImportExportError>
{
    auto path = resolveFileAccess(object, deviceFiles);
    if (!path)
        return fail(path.error());
    return std::forward<Body>(body)(*path);
}

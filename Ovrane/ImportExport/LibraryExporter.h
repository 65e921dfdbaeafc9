#pragma once

#include "Store/Library.h"
#include "Core/Result.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/ImportExportError.h"
#include "ImportExport/Manifest.h"

#include <QFuture>
#include <QList>
#include <QString>

class DeviceFileStore;
class Library;
class Object3D;

// Library export folders: the writer, and the re-import of such a folder into a catalogue.
//
// A folder holds `manifest.json` (Manifest) and `Files`, one copy of each exported object's
// model file named after its identifier and extension. Both operations are called on the GUI
// thread, which reads the records; copies and the manifest's reading and writing run on the
// thread pool, and the futures finish on the GUI thread.
namespace LibraryExporter {

inline constexpr const char* manifestFileName = "manifest.json";
inline constexpr const char* filesFolderName = "Files";
inline constexpr const char* libraryIconName = Library::defaultIconName;

// Writes the libraries' objects (each once, in order of first appearance) and the manifest
// into the folder (made when missing): the number of objects written. Every copy and the
// manifest are written whole or not at all; a failure stops the export without writing the
// manifest. noObjectsToExport (and nothing written) when the libraries hold no object.
QFuture<Result<qsizetype, ImportExportError>> exportLibraries(const QList<Library*>& libraries, const QString& destination,
                                                              DeviceFileStore& deviceFiles);

// Catalogues the folder's usable files where they lie (inside `Files`), writes the manifest's
// metadata onto them, creates one new library per manifest library and saves once. On an
// import error or a failed save, the objects and libraries it inserted are taken back.
QFuture<Result<void, ImportExportError>> importLibraries(const QString& folder, const CatalogAccess& access);

// Reads and decodes a manifest file (any thread): invalidLibraryPackage when it is missing,
// its size cannot be read or it exceeds Manifest::maximumFileSize.
Result<Manifest, ImportExportError> readManifest(const QString& path);

// The name of an object's copy in `Files` before collisions are settled: its identifier with
// anything but letters, digits, "-", "_" and "." replaced by "_" (never leading with a full
// stop), a full stop and its extension (from its file name when none is stored; no full stop
// without one; not again when the identifier already ends with it).
QString exportFileName(const Object3D& object);

} // namespace LibraryExporter

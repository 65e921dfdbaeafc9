/*
 * Writes libraries to a package folder, made of copied model files plus a manifest, and reads such
 * a package back into the catalogue. On export, everything the catalogue must answer is gathered
 * on the calling thread into a plan of plain values, which a background task then turns into
 * files, with the manifest last. On import, the manifest is read and decoded in the background,
 * and the records are then made in the thread of the catalogue's context and saved once. The two
 * directions meet in the manifest's file names: they tie a library's members to their objects, and
 * an object to its file in the package.
 */
#include "ImportExport/LibraryExporter.h"

#include "Concurrency/BackgroundTask.h"
#include "FileAccess/DeviceFileStore.h"
#include "Files/AtomicFileWriter.h"
#include "Files/FileCopy.h"
#include "Formats/ModelFileFormat.h"
#include "ImportExport/ImportManager.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Each UTF-16 unit outside ASCII letters, digits, hyphen, underscore and dot becomes one
// underscore, so the length stays the same: "a/b c" gives "a_b_c". Different texts can end up
// equal, which uniqueName settles later. Dots pass through, so callers deal with a leading dot or
// a dotted extension themselves.
QString safeText(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (QChar c : text) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_')
            || c == QLatin1Char('.');
        safe.append(plain ? c : QLatin1Char('_'));
    }
    return safe;
}

ImportExportError fileSystemError(const FileError& error)
{
    return ImportExportError{ImportExportError::Kind::fileSystem, error.description()};
}

// A name not yet taken in this export: "<stem>-2.<ext>", "<stem>-3.<ext>"… after the first.
QString uniqueName(const QString& name, QSet<QString>& taken)
{
    QString candidate = name;
    // A dot at index 0 does not start an extension, so such a name is numbered at its end. With
    // "part.stl" and "part-2.stl" both taken, the loop tries 2, then 3, and returns "part-3.stl".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n) + extension;
    taken.insert(candidate);
    return candidate;
}

// The values are matched to the fields of ManifestObject by position. Many neighbours are strings,
// so two swapped ones would still compile and end up under the wrong field.
ManifestObject manifestEntry(const Object3D& object, const QString& fileName)
{
    return ManifestObject{fileName,          object.name(),     object.notes(),  object.printerName(),
                          object.material(), object.source(),   object.license(), object.isFavorite(),
                          object.rating(),   object.printQualityRating(),        object.printScaleRatio(),
                          object.aiTags(),   object.aiSummary(), object.tags()};
}

// One file to copy: its resolved path, and the name it takes inside the package.
struct CopyJob {
    QString source;
    QString fileName;
};

// Everything the background task needs, held as values, so that it never touches an Object3D or a
// Library outside their thread.
struct ExportPlan {
    QString destination;
    std::vector<CopyJob> copies;
    std::optional<ImportExportError> accessError; // after the copies: the object that could not be reached
    Manifest manifest;
};

// Runs on a worker thread and returns the number of objects in the manifest. The first failure
// ends the run, and files copied before it stay in the destination.
Result<qsizetype, ImportExportError> runExport(const ExportPlan& plan)
{
    const QString files = plan.destination + QLatin1Char('/') + QLatin1String(LibraryExporter::filesFolderName);
    if (!QDir().mkpath(files))
        return fail(fileSystemError(FileError{FileError::Kind::notWritable, files, errno}));
    for (const CopyJob& job : plan.copies) {
        if (auto copied = FileCopy::copyReplacing(job.source, files + QLatin1Char('/') + job.fileName); !copied)
            return fail(fileSystemError(copied.error()));
    }
    // If the third of five objects could not be reached, the first two have been copied by now,
    // and the run still ends with that object's error and writes no manifest.
    if (plan.accessError)
        return fail(*plan.accessError);
    // Written only once every copy has succeeded, so a manifest written by this run names files
    // that are already in place.
    const QString manifestPath = plan.destination + QLatin1Char('/') + QLatin1String(LibraryExporter::manifestFileName);
    if (auto written = AtomicFileWriter::writeFile(manifestPath, plan.manifest.encode()); !written)
        return fail(fileSystemError(written.error()));
    return plan.manifest.objects.size();
}

// Writes an entry's metadata onto an object. An object made by this re-import takes every
// value; one the catalogue held before keeps what the user wrote since the export wherever
// the manifest has nothing (an empty text or list, no rating, not a favourite).
void applyEntry(Object3D& object, const ManifestObject& entry, bool isNew)
{
    // Takes the getter and setter as member pointers so that one rule serves all the text fields.
    // The setter is called only when the value differs. Empty notes in the manifest leave the
    // notes of an older object alone, but clear those of a new one.
    const auto text = [&](const QString& value, QString (Object3D::*get)() const, void (Object3D::*set)(const QString&)) {
        if ((isNew || !value.isEmpty()) && (object.*get)() != value)
            (object.*set)(value);
    };
    text(entry.name, &Object3D::name, &Object3D::setName);
    text(entry.notes, &Object3D::notes, &Object3D::setNotes);
    text(entry.printerName, &Object3D::printerName, &Object3D::setPrinterName);
    text(entry.material, &Object3D::material, &Object3D::setMaterial);
    text(entry.source, &Object3D::source, &Object3D::setSource);
    text(entry.license, &Object3D::license, &Object3D::setLicense);
    text(entry.printScaleRatio, &Object3D::printScaleRatio, &Object3D::setPrintScaleRatio);
    text(entry.aiSummary, &Object3D::aiSummary, &Object3D::setAiSummary);
    // For an object the catalogue already held, the manifest can turn the favourite mark on but
    // never off.
    if (isNew || entry.isFavorite)
        object.setIsFavorite(entry.isFavorite);
    // The manifest is a file and may hold any number, so ratings pass through clampedRating first.
    // Zero or a negative value leaves an older object's rating as it is.
    if (isNew || entry.rating > 0)
        object.setRating(Object3D::clampedRating(entry.rating));
    if (isNew || entry.printQualityRating > 0)
        object.setPrintQualityRating(Object3D::clampedRating(entry.printQualityRating));
    if (isNew || !entry.aiTags.isEmpty())
        object.setAiTags(entry.aiTags);
    if (isNew || !entry.tags.isEmpty())
        object.setTags(entry.tags);
}

// A manifest entry's name that may be followed into `Files`: one plain name, not hidden, of a
// supported format.
bool isUsableFileName(const QString& name)
{
    // The name is appended to the package's folder path as it stands. Refusing slashes and a
    // leading dot keeps it directly inside that folder: "../a.stl" and "sub/a.stl" are both
    // refused.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension is compared in lower case, so "Part.STL" is looked up as "stl". A name without
    // a dot is refused.
    return dot > 0 && ModelFileFormat::supportedExtensions().contains(name.mid(dot + 1).toLower());
}

} // namespace

// Builds a name from the search identifier and the extension, without looking at names already
// used; exportLibraries passes the result through uniqueName. An identifier "My Part" with
// extension "stl" gives "My_Part.stl".
QString LibraryExporter::exportFileName(const Object3D& object)
{
    // An empty or dot-led stem gets an underscore in front. Without it the exported file would be
    // hidden, and isUsableFileName would pass over it on re-import.
    QString stem = safeText(object.searchIdentifier());
    if (stem.isEmpty() || stem.startsWith(QLatin1Char('.')))
        stem.prepend(QLatin1Char('_'));
    QString extension = safeText(object.fileExtension()).remove(QLatin1Char('.'));
    // The record's own extension comes first, and the file URL's suffix is used only when that one
    // is empty. With neither, the name has no extension.
    if (extension.isEmpty()) {
        if (const std::optional<QUrl> url = object.fileURL())
            extension = safeText(QFileInfo(url->path()).suffix()).remove(QLatin1Char('.'));
    }
    if (extension.isEmpty())
        return stem;
    // An identifier that already ends with the extension (the example models' do) keeps one.
    if (stem.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive) && stem.size() > extension.size() + 1)
        return stem;
    return stem + QLatin1Char('.') + extension;
}

QFuture<Result<qsizetype, ImportExportError>> LibraryExporter::exportLibraries(const QList<Library*>& libraries,
                                                                               const QString& destination,
                                                                               DeviceFileStore& deviceFiles)
{
    using Outcome = Result<qsizetype, ImportExportError>;
    // An object in several libraries is exported once, at the place where it is first met. The
    // list keeps that order, while the set only answers whether the object was seen.
    QList<Object3D*> objects;
    QSet<Object3D*> seen;
    for (Library* library : libraries) {
        for (Object3D* object : library->objects()) {
            if (!seen.contains(object)) {
                seen.insert(object);
                objects.append(object);
            }
        }
    }
    if (objects.isEmpty())
        return BackgroundTask::ready<Outcome>(fail(ImportExportError{ImportExportError::Kind::noObjectsToExport, {}}));

    // The records are read here, each file reached through its bookmark. Objects after one that
    // cannot be reached are not copied.
    auto plan = std::make_shared<ExportPlan>();
    plan->destination = QDir::cleanPath(QDir(destination).absolutePath());
    QHash<Object3D*, QString> fileNames;
    QSet<QString> taken;
    for (Object3D* object : std::as_const(objects)) {
        auto source = ImportManager::resolveFileAccess(*object, deviceFiles);
        if (!source) {
            plan->accessError = source.error();
            break;
        }
        const QString name = uniqueName(exportFileName(*object), taken);
        fileNames.insert(object, name);
        plan->copies.push_back({*source, name});
        plan->manifest.objects.append(manifestEntry(*object, name));
    }
    // Libraries refer to their members by exported file name, so a shared object appears in each
    // under the same name. Objects left out after an access error get an empty name here, but
    // runExport then stops before the manifest is encoded.
    for (Library* library : libraries) {
        ManifestLibrary entry{library->name(), {}};
        for (Object3D* object : library->objects())
            entry.objectFileNames.append(fileNames.value(object));
        plan->manifest.libraries.append(entry);
    }
    plan->manifest.exportDate = QDateTime::currentDateTimeUtc();

    // The task holds the plan through a shared pointer, so it outlives this call. The outcome is
    // handed over in the application object's thread.
    return BackgroundTask::run([plan] { return runExport(*plan); })
        .then(QCoreApplication::instance(), [](std::shared_ptr<Outcome> outcome) -> Outcome { return *outcome; });
}

Result<Manifest, ImportExportError> LibraryExporter::readManifest(const QString& path)
{
    const ImportExportError notAPackage{ImportExportError::Kind::invalidLibraryPackage, {}};
    QFile file(path);
    // The type and size are checked before opening, because opening a pipe could block and a huge
    // file would fill memory. A path that fails this check counts as an invalid package, while a
    // file that cannot be opened is a file system error.
    struct stat info {};
    // A size that cannot be read is no reason to read without a limit.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size > Manifest::maximumFileSize)
        return fail(notAPackage);
    if (!file.open(QIODevice::ReadOnly))
        return fail(fileSystemError(FileError{FileError::Kind::notReadable, path, 0}));
    // Reads one byte past the limit, so a file that grew after the size check is detected and
    // refused, not silently cut short.
    const QByteArray bytes = file.read(Manifest::maximumFileSize + 1);
    if (bytes.size() > Manifest::maximumFileSize)
        return fail(notAPackage);
    return Manifest::decode(bytes);
}

QFuture<Result<void, ImportExportError>> LibraryExporter::importLibraries(const QString& folder, const CatalogAccess& access)
{
    using Outcome = Result<void, ImportExportError>;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString manifestPath = root + QLatin1Char('/') + QLatin1String(manifestFileName);
    if (!QFileInfo::exists(manifestPath))
        return BackgroundTask::ready<Outcome>(fail(ImportExportError{ImportExportError::Kind::invalidLibraryPackage, {}}));

    // The continuation runs in the context's thread, since everything it does from here works on
    // catalogue records.
    return BackgroundTask::run([manifestPath] { return readManifest(manifestPath); })
        .then(access.context, [access, root](std::shared_ptr<Result<Manifest, ImportExportError>> manifest) -> Outcome {
            if (!*manifest)
                return fail(manifest->error());
            auto known = ImportManager::catalogObjectsByPath(*access.context);
            if (!known)
                return fail(known.error());
            const QString files = root + QLatin1Char('/') + QLatin1String(filesFolderName) + QLatin1Char('/');
            QHash<QString, Object3D*> byFileName;
            QList<Object3D*> inserted;
            QSet<Object3D*> made;
            for (const ManifestObject& entry : (*manifest)->objects) {
                // An unusable name or an absent file skips that entry alone. The import goes on,
                // and libraries naming it simply lose that member.
                if (!isUsableFileName(entry.fileName) || !QFileInfo::exists(files + entry.fileName))
                    continue;
                // importFile adds to the map only when it inserts an object, so a changed size
                // tells a new object from one already catalogued. Only new ones go into the list
                // that withdraw takes back on failure.
                const qsizetype before = known->size();
                auto object = ImportManager::importFile(files + entry.fileName, access, *known);
                if (!object) {
                    ImportManager::withdraw(inserted, access);
                    return fail(object.error());
                }
                if (known->size() != before) {
                    inserted.append(*object);
                    made.insert(*object);
                }
                // Asks the set, not the size comparison, so an object made by an earlier entry of
                // this manifest still counts as new if a second entry leads to it.
                applyEntry(**object, entry, made.contains(*object));
                byFileName.insert(entry.fileName, *object);
            }
            QList<Library*> libraries;
            for (const ManifestLibrary& entry : (*manifest)->libraries) {
                // A library is made for each entry even when one of that name exists. Importing a
                // package twice therefore gives two libraries that share the same objects.
                auto* library = new Library(entry.name, QLatin1String(libraryIconName));
                access.context->insert(library);
                QList<Object3D*> members;
                for (const QString& name : entry.objectFileNames) {
                    // Names without an object are dropped, and an object reached under two names
                    // joins the library once, at its first position.
                    if (Object3D* object = byFileName.value(name); object && !members.contains(object))
                        members.append(object);
                }
                library->setObjects(members);
                libraries.append(library);
            }
            // The only save of the import. If it fails, the new libraries and the inserted objects
            // are removed from the context, so a later save does not write them.
            if (auto saved = access.context->save(); !saved) {
                for (Library* library : std::as_const(libraries))
                    access.context->deleteRecord(library);
                ImportManager::withdraw(inserted, access);
                return fail(ImportExportError{ImportExportError::Kind::saveFailed, saved.error().description()});
            }
            return {};
        });
}

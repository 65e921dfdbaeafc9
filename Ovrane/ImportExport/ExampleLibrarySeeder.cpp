/*
 * Copies bundled model files from the Qt resources into a folder, catalogues them through the
 * import engine and groups the objects in a library, once per defaults flag. Seeding and
 * installing share seedObjects and differ in who makes the library; finish then gives it its
 * identifier and saves. Reinstalling clears the flag and installs again. Removal deletes records
 * by identifier prefix or folder, then the copies that still equal their resource. Paths and
 * identifiers all derive from one resource table, which keeps these operations in agreement.
 */
#include "ImportExport/ExampleLibrarySeeder.h"

#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileStore.h"
#include "ImportExport/ImportManager.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using ExampleLibrarySeeder::ExampleResource;
constexpr const char* logCategory = "ExampleLibrarySeeder";

QString libraryName() { return AppResources::text("Exemples"); }

void logFailure(const char* message, const PersistenceError& error)
{
    OVRANE_LOG_ERROR(logCategory) << message << PersistenceError::domain << error.code()
                                  << Log::privateText(error.description());
}

// Used for copying and for removal alike, so both mean the same file, such as "Bateau_test.stl" in
// the folder.
QString destinationOf(const QString& folder, const ExampleLibrarySeeder::ExampleResource& resource)
{
    return folder + QLatin1Char('/') + QLatin1String(resource.name) + QLatin1Char('.') + QLatin1String(resource.extension);
}

bool identifierIsTaken(ModelContext& context, const QString& identifier)
{
    auto found = context.fetchCount<Object3D>(
        FetchDescriptor<Object3D>(Predicate<Object3D>::equal(Object3D::Property::searchIdentifier, identifier)));
    // A failed count is treated as taken: the identifier is not given out unless it is known to be
    // free.
    return !found || *found > 0;
}

// Steps shared by the seeding and the install: the flag, the copies and the imports. The
// objects to put in the library, in resource order; none when nothing is to be done.
QList<Object3D*> seedObjects(const CatalogAccess& access, const QString& folder)
{
    UserDefaults& defaults = *access.defaults;
    if (defaults.boolValue(QLatin1String(ExampleLibrarySeeder::didSeedKey)).value_or(false))
        return {};
    const bool contains = ExampleLibrarySeeder::catalogContainsExampleModels(*access.context);
    defaults.setValue(QLatin1String(ExampleLibrarySeeder::didSeedKey), true); // attempted once, whatever follows
    // These exits come after the flag was set, so a catalogue with a like-named object, or a
    // folder that cannot be made, uses up the attempt until the flag is removed.
    if (contains || folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    auto known = ImportManager::catalogObjectsByPath(*access.context);
    if (!known)
        return {};
    QList<Object3D*> seeded;
    for (const ExampleLibrarySeeder::ExampleResource& resource : ExampleLibrarySeeder::exampleModelResources) {
        const QString source = ExampleLibrarySeeder::resourcePath(resource);
        const QString destination = destinationOf(folder, resource);
        if (!QFile::exists(source))
            continue;
        // A file already at the destination is not overwritten; it is catalogued as it is, even if
        // its content differs from the resource.
        if (!QFileInfo::exists(destination)) {
            if (!QFile::copy(source, destination))
                continue;
            // Files in Qt resources are read-only and QFile::copy carries the permissions over, so
            // without this the owner could not write to the copy.
            QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        // The size tells a new object from a known one: with 10 entries before, 11 after the
        // import means it was made here, 10 that the file was already catalogued. The same map
        // serves the whole loop.
        const qsizetype before = known->size();
        auto object = ImportManager::importFile(destination, access, *known);
        if (!object)
            continue;
        if (known->size() != before) {
            // Only an object made here takes the note and the example's identifier, and the
            // identifier only while no object holds it (another machine's seeding synced in):
            // an object that already catalogues the file is the user's and stays as it is.
            Object3D& made = **object;
            made.setNotes(AppResources::text("Modèle d'exemple fourni avec Ovrane"));
            const QString identifier = ExampleLibrarySeeder::objectIdentifier(resource);
            if (!identifierIsTaken(*access.context, identifier)) {
                access.deviceFiles->setBookmarkData(std::nullopt, made); // no entry left under the old identifier
                made.setSearchIdentifier(identifier);
                // Stored again once the new identifier is set. The order clear, rename, store
                // matters, as the store looks the entry up by the object's identifier.
                access.deviceFiles->setBookmarkData(made.bookmarkData(), made);
            }
        }
        // Objects that were already catalogued join the library as well, though without the note
        // or the identifier.
        seeded.append(*object);
    }
    return seeded;
}

// The library may be null, when none was made; the imported objects are saved all the same.
void finish(const CatalogAccess& access, Library* library, const char* failureMessage)
{
    if (library)
        library->setLibraryIdentifier(QLatin1String(ExampleLibrarySeeder::libraryIdentifier));
    if (auto saved = access.context->save(); !saved)
        logFailure(failureMessage, saved.error());
}

Library* makeLibrary(const CatalogAccess& access, const QList<Object3D*>& objects)
{
    auto* library = new Library(libraryName(), QLatin1String(ExampleLibrarySeeder::libraryIconName));
    // The library is in the context before it receives its objects. Nothing is saved here; finish
    // does that after setting the identifier.
    access.context->insert(library);
    library->setObjects(objects);
    return library;
}

} // namespace

QString ExampleLibrarySeeder::resourcePath(const ExampleLibrarySeeder::ExampleResource& resource)
{
    return QStringLiteral(":/Ovrane/Examples/") + QLatin1String(resource.name) + QLatin1Char('.')
        + QLatin1String(resource.extension);
}

// The extension is part of the identifier because two examples share a name:
// "ovrane.example.Bateau_test.stl" and "ovrane.example.Bateau_test.3mf".
QString ExampleLibrarySeeder::objectIdentifier(const ExampleLibrarySeeder::ExampleResource& resource)
{
    return QLatin1String(identifierPrefix) + QLatin1String(resource.name) + QLatin1Char('.') + QLatin1String(resource.extension);
}

QString ExampleLibrarySeeder::exampleModelsFolder(const std::optional<QString>& uiTestingScratchDirectory)
{
    if (uiTestingScratchDirectory)
        return QDir::cleanPath(*uiTestingScratchDirectory + QStringLiteral("/Examples"));
    return QDir::cleanPath(StandardPaths::dataDirectory() + QStringLiteral("/Examples"));
}

QString ExampleLibrarySeeder::shownSourceFolderName(const Object3D& object)
{
    const QString folder = object.sourceFolderName();
    // Both conditions are needed: a folder of the user's that is also called "Examples" keeps its
    // name, and so does an example whose file lies elsewhere.
    if (object.searchIdentifier().startsWith(QLatin1String(identifierPrefix)) && folder == QLatin1String("Examples"))
        return libraryName();
    return folder;
}

// Compares names, case included, not identifiers, so an object of the user's called "Bateau_test"
// counts. A failed fetch gives false.
bool ExampleLibrarySeeder::catalogContainsExampleModels(ModelContext& context)
{
    auto objects = context.fetch<Object3D>();
    if (!objects)
        return false;
    for (Object3D* object : std::as_const(*objects)) {
        for (const ExampleLibrarySeeder::ExampleResource& resource : exampleModelResources) {
            if (object->name() == QLatin1String(resource.name))
                return true;
        }
    }
    return false;
}

void ExampleLibrarySeeder::seedExampleLibraryIfNeeded(const CatalogAccess& access, const QString& folder,
                                                      const CreateLibrary& createLibrary)
{
    const QList<Object3D*> seeded = seedObjects(access, folder);
    // Nothing is created or saved when no object came back, so no empty library appears.
    if (seeded.isEmpty())
        return;
    // The library is the one made here: a library of the user's that happens to have the same
    // name never takes the example library's identifier.
    Library* library = createLibrary ? createLibrary(libraryName(), seeded) : nullptr;
    finish(access, library, "Semis des exemples non enregistré :");
}

void ExampleLibrarySeeder::installExampleLibrary(const CatalogAccess& access, const QString& folder)
{
    const QList<Object3D*> seeded = seedObjects(access, folder);
    if (seeded.isEmpty())
        return;
    finish(access, makeLibrary(access, seeded), "Semis des exemples non enregistré :");
}

void ExampleLibrarySeeder::reinstallExampleLibrary(const CatalogAccess& access, const QString& folder)
{
    access.defaults->remove(QLatin1String(didSeedKey));
    installExampleLibrary(access, folder);
    // The install returns without saving when it seeds nothing; this save covers that case.
    if (auto saved = access.context->save(); !saved)
        logFailure("Réinstallation des exemples non enregistrée :", saved.error());
}

void ExampleLibrarySeeder::removeExampleLibrary(const CatalogAccess& access, const QString& folder)
{
    // An empty folder leaves root empty: objects are then matched by identifier alone and no file
    // is touched.
    const QString root = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    // The closing slash keeps "/data/Examples2/a.stl" from matching the folder "/data/Examples".
    const QString prefix = root + QLatin1Char('/');
    if (auto objects = access.context->fetch<Object3D>()) {
        for (Object3D* object : std::as_const(*objects)) {
            const std::optional<QUrl> url = object->fileURL();
            const bool inFolder = !root.isEmpty() && url && QDir::cleanPath(url->toLocalFile()).startsWith(prefix);
            if (object->searchIdentifier().startsWith(QLatin1String(identifierPrefix)) || inFolder)
                access.context->deleteRecord(object);
        }
    }
    if (!root.isEmpty()) {
        // Only the copies it made go: a file of the user's in that folder, or an example the
        // user changed, stays, and so does the folder then.
        bool removed = QFileInfo(root).isDir();
        // removed turns false only when a deletion fails. A missing or changed copy leaves it
        // true, and rmdir then refuses a folder that still holds something. It starts false when
        // the folder does not exist.
        for (const ExampleLibrarySeeder::ExampleResource& resource : exampleModelResources) {
            QFile copy(destinationOf(root, resource));
            QFile original(resourcePath(resource));
            if (!copy.exists() || !copy.open(QIODevice::ReadOnly) || !original.open(QIODevice::ReadOnly))
                continue;
            // Sizes are compared first, so files of different length are not read.
            const bool same = copy.size() == original.size() && copy.readAll() == original.readAll();
            copy.close();
            if (same && !copy.remove())
                removed = false;
        }
        if (removed)
            QDir().rmdir(root); // only when nothing else is left in it
        else
            OVRANE_LOG_ERROR(logCategory) << "Dossier d'exemples non supprimé :" << Log::privateText(root);
    }
    if (auto saved = access.context->save(); !saved)
        logFailure("Retrait des exemples non enregistré :", saved.error());
}

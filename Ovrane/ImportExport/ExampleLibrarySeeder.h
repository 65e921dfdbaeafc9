#pragma once

#include "Store/Library.h"
#include "Defaults/StoredSetting.h"
#include "ImportExport/CatalogAccess.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Library;
class ModelContext;
class Object3D;

// The example library: three model files of our own compiled into the application, copied
// once into the examples folder, catalogued like imported files and grouped in a library
// "Exemples". Everything runs on the GUI thread and reports nothing: failures end the
// operation or skip one example, and failed saves are logged.
namespace ExampleLibrarySeeder {

struct ExampleResource {
    const char* name;
    const char* extension;
};
inline constexpr ExampleResource exampleModelResources[] = {
    {"Bateau_test", "stl"},
    {"Bateau_test", "3mf"},
    {"Twisted_vase", "usdz"},
};

inline constexpr const char* didSeedKey = StoredSettings::didSeedExampleLibrary.key;
inline constexpr const char* identifierPrefix = "ovrane.example.";
inline constexpr const char* libraryIdentifier = "ovrane.example.library";
inline constexpr const char* libraryIconName = Library::defaultIconName;

// The Qt resource of an example.
QString resourcePath(const ExampleResource& resource);
// The identifier of a seeded example, "ovrane.example.<name>.<extension>".
QString objectIdentifier(const ExampleResource& resource);
// The examples folder: "Examples" in the UI-testing scratch folder when there is one, else in
// the data folder. Not created here.
QString exampleModelsFolder(const std::optional<QString>& uiTestingScratchDirectory = std::nullopt);

// The source folder as a person reads it: the examples' folder has an English name on disk
// ("Examples", kept for the copies already made), shown as the library's "Exemples".
QString shownSourceFolderName(const Object3D& object);

// Makes the library of the seeded objects (the catalogue state's own creation, with its undo
// entry); an empty function stands for a catalogue state that is gone: no library is made.
using CreateLibrary = std::function<Library*(const QString& name, const QList<Object3D*>& objects)>;

// The first-launch seeding, attempted once (the flag in the defaults): nothing when the
// catalogue already holds an object named like an example.
void seedExampleLibraryIfNeeded(const CatalogAccess& access, const QString& folder, const CreateLibrary& createLibrary);
// The same seeding, making the library itself (no undo).
void installExampleLibrary(const CatalogAccess& access, const QString& folder);
// Forgets the flag and installs again; changes nothing while objects named like the examples
// are in the catalogue.
void reinstallExampleLibrary(const CatalogAccess& access, const QString& folder);
// Deletes the seeded objects and the objects whose file lies in the examples folder, and the
// example files it installed (a file there that differs from its resource, or any other file,
// stays); the library stays, emptied, and so does the flag.
void removeExampleLibrary(const CatalogAccess& access, const QString& folder);
// Whether an object is named exactly like an example.
bool catalogContainsExampleModels(ModelContext& context);

} // namespace ExampleLibrarySeeder

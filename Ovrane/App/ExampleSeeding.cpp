/*
 * Returns a callback that seeds the examples for a given state; it holds copies of the access and
 * the folder, while the library step holds the state weakly and returns null once that is gone.
 */
#include "App/ExampleSeeding.h"

#include "Catalog/LibraryViewModel.h"
#include "ImportExport/ExampleLibrarySeeder.h"

#include <QPointer>

namespace ExampleSeeding {

std::function<void(LibraryViewModel&)> forStates(const CatalogAccess& access, const QString& examplesFolder)
{
    return [access, examplesFolder](LibraryViewModel& state) {
        QPointer<LibraryViewModel> weak(&state);
        ExampleLibrarySeeder::seedExampleLibraryIfNeeded(
            access, examplesFolder, [weak](const QString& name, const QList<Object3D*>& objects) -> Library* {
                return weak ? weak->edits().createLibrary(name, objects) : nullptr;
            });
    };
}

} // namespace ExampleSeeding

/*
 * Forwards a window's catalogue operations to its view model. Edits call `edits()` directly, with
 * no callback, while imports and the export go to `imports()` and come back as futures.
 * whenFinished watches each future and runs the callback even after a cancelled run, with valueOf
 * putting an empty list or 0 in place of a missing result. A caller therefore learns that a run
 * ended, not whether it succeeded.
 */
#include "Intake/ViewModelLibraryOperations.h"

#include "Catalog/LibraryViewModel.h"
#include "ImportExport/CatalogImporter.h"

// The view model is also the QObject parent, so this object goes with it. The watchers made by
// whenFinished are its children in turn, and once they go their callbacks no longer run.
ViewModelLibraryOperations::ViewModelLibraryOperations(LibraryViewModel& viewModel)
    : QObject(&viewModel), m_viewModel(viewModel)
{
}

Library* ViewModelLibraryOperations::createLibrary(const QString& name, const QList<Object3D*>& objects)
{
    return m_viewModel.edits().createLibrary(name, objects);
}

void ViewModelLibraryOperations::renameLibrary(Library* library, const QString& name)
{
    m_viewModel.edits().renameLibrary(library, name);
}

void ViewModelLibraryOperations::deleteLibrary(Library* library)
{
    m_viewModel.edits().deleteLibrary(library);
}

void ViewModelLibraryOperations::addObjects(const QList<Object3D*>& objects, Library* library)
{
    m_viewModel.edits().addObjects(objects, library);
}

void ViewModelLibraryOperations::removeObjects(const QList<Object3D*>& objects, Library* library)
{
    m_viewModel.edits().removeObjects(objects, library);
}

QList<Library*> ViewModelLibraryOperations::commonLibraries(const QList<Object3D*>& objects) const
{
    return m_viewModel.edits().commonLibraries(objects);
}

void ViewModelLibraryOperations::setFavorite(bool favorite, const QList<Object3D*>& objects)
{
    m_viewModel.edits().setFavorite(favorite, objects);
}

void ViewModelLibraryOperations::applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName,
                                                    const QString& material, const QString& tag)
{
    m_viewModel.edits().applyBatchMetadata(objects, printerName, material, tag);
}

void ViewModelLibraryOperations::removeFromCatalog(const QList<Object3D*>& objects)
{
    m_viewModel.edits().removeFromCatalog(objects);
}

void ViewModelLibraryOperations::importFolder(const QString& folder, Library* into, ObjectsDone done)
{
    // `done` is called without a null check, so it must be set. An empty list can mean a cancelled
    // run as well as an import that brought nothing.
    whenFinished(m_viewModel.imports().importFolder(folder, into),
                 [done](const QFuture<QList<Object3D*>>& future) { done(valueOf(future)); });
}

void ViewModelLibraryOperations::importFiles(const QStringList& files, Library* into, ObjectsDone done)
{
    whenFinished(m_viewModel.imports().importFiles(files, into),
                 [done](const QFuture<QList<Object3D*>>& future) { done(valueOf(future)); });
}

void ViewModelLibraryOperations::importItems(const QStringList& paths, CountDone done)
{
    whenFinished(m_viewModel.imports().importItems(paths), [done](const QFuture<int>& future) { done(valueOf(future)); });
}

void ViewModelLibraryOperations::importLibraryPackage(const QString& folder, std::function<void()> done)
{
    whenFinished(m_viewModel.imports().importLibraryPackage(folder), [done](const QFuture<void>&) { done(); });
}

void ViewModelLibraryOperations::exportLibraries(const QList<Library*>& libraries, const QString& destination,
                                                 std::function<void()> done)
{
    // For an export `done` may be empty, hence the check. The future carries no value, so the
    // callback tells only that the run ended.
    whenFinished(m_viewModel.imports().exportLibraries(libraries, destination), [done](const QFuture<void>&) {
        if (done)
            done();
    });
}

bool ViewModelLibraryOperations::isImporting() const
{
    return m_viewModel.imports().importer().isImporting();
}

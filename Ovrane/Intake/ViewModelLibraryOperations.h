#pragma once

#include "Catalog/LibraryOperations.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

class LibraryViewModel;

// The catalogue operations of a window over its own `LibraryViewModel`: the edits are the
// state's own, the imports and the export finish through their futures (also when cancelled),
// and the window's import driver tells whether an import runs.
class ViewModelLibraryOperations : public QObject, public LibraryOperations {
    Q_OBJECT
public:
    explicit ViewModelLibraryOperations(LibraryViewModel& viewModel);

    Library* createLibrary(const QString& name, const QList<Object3D*>& objects) override;
    void renameLibrary(Library* library, const QString& name) override;
    void deleteLibrary(Library* library) override;
    void addObjects(const QList<Object3D*>& objects, Library* library) override;
    void removeObjects(const QList<Object3D*>& objects, Library* library) override;
    QList<Library*> commonLibraries(const QList<Object3D*>& objects) const override;
    void setFavorite(bool favorite, const QList<Object3D*>& objects) override;
    void applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName, const QString& material,
                            const QString& tag) override;
    void removeFromCatalog(const QList<Object3D*>& objects) override;
    void importFolder(const QString& folder, Library* into, ObjectsDone done) override;
    void importFiles(const QStringList& files, Library* into, ObjectsDone done) override;
    void importItems(const QStringList& paths, CountDone done) override;
    void importLibraryPackage(const QString& folder, std::function<void()> done) override;
    void exportLibraries(const QList<Library*>& libraries, const QString& destination,
                         std::function<void()> done) override;
    bool isImporting() const override;

private:
    // Runs `body` on the GUI thread once the future has finished, whatever its outcome.
    template <class T, class Body>
    void whenFinished(const QFuture<T>& future, Body body)
    {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, body = std::move(body)] {
            body(watcher->future());
            watcher->deleteLater();
        });
        watcher->setFuture(future);
    }
    template <class T>
    static T valueOf(const QFuture<T>& future)
    {
        return future.isValid() && !future.isCanceled() && future.resultCount() > 0 ? future.result() : T();
    }

    LibraryViewModel& m_viewModel;
};

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Library;
class Object3D;

// The catalogue edits and imports that the intake, the sheets, the sidebar's library actions,
// the batch panel and the welcome ask of a window's catalogue state. The window gives its own
// implementation over its `LibraryViewModel`; each operation reports its own failures in the
// state's `lastError` (a cancelled import is no error) and never throws.
//
// The imports finish later, on the GUI thread, through their callbacks; the callbacks run even
// when the import brought nothing (an empty list, a count of 0).
class LibraryOperations {
public:
    using ObjectsDone = std::function<void(const QList<Object3D*>& imported)>;
    using CountDone = std::function<void(int importedCount)>;

    virtual ~LibraryOperations() = default;

    // Catalogue edits, each undoable under its own name.
    virtual Library* createLibrary(const QString& name, const QList<Object3D*>& objects) = 0;
    virtual void renameLibrary(Library* library, const QString& name) = 0;
    // The objects stay in the catalogue; a selected library gives way to "all".
    virtual void deleteLibrary(Library* library) = 0;
    // Only the objects the library does not hold yet; nothing when the library is gone.
    virtual void addObjects(const QList<Object3D*>& objects, Library* library) = 0;
    virtual void removeObjects(const QList<Object3D*>& objects, Library* library) = 0;
    // The libraries holding every one of the objects, in the libraries' order.
    virtual QList<Library*> commonLibraries(const QList<Object3D*>& objects) const = 0;
    virtual void setFavorite(bool favorite, const QList<Object3D*>& objects) = 0;
    // Trims the texts; replaces printer and material only when their text is not blank and
    // adds the tag to the objects that lack it (case-insensitive).
    virtual void applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName,
                                    const QString& material, const QString& tag) = 0;
    // Deletes the catalogue records only: the files stay where they are.
    virtual void removeFromCatalog(const QList<Object3D*>& objects) = 0;

    // Imports: `into` may be null (no library).
    virtual void importFolder(const QString& folder, Library* into, ObjectsDone done) = 0;
    virtual void importFiles(const QStringList& files, Library* into, ObjectsDone done) = 0;
    // Dropped or opened items: each folder on its own, the files of enabled formats together.
    virtual void importItems(const QStringList& paths, CountDone done) = 0;
    // An exported library folder: its manifest's libraries and objects.
    virtual void importLibraryPackage(const QString& folder, std::function<void()> done) = 0;
    virtual void exportLibraries(const QList<Library*>& libraries, const QString& destination,
                                 std::function<void()> done) = 0;
    // Whether one of the window's imports is running (the folder, item or package import
    // shown with its progress); cancelling stops that one.
    virtual bool isImporting() const = 0;
};

/*
 * Gives the tests a window whose copies, imports and exports can be counted and timed. Code under
 * test asks the copier first where a copy is due, and on a true answer calls the operations, which
 * record an import together with its callback. finish() later plays that callback, and this is how
 * a test ends a run. Edits to libraries take another path: they are saved and reloaded before the
 * call returns, so their result can be read at once.
 */
#pragma once

// A window's catalogue state over a real store file, with the catalogue operations done on
// that store at once and the imports held until the test finishes them (so runs can overlap),
// and a backup coordinator stand-in that records each protective copy and answers as told.

#include "../Catalog/CatalogFixture.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/ProtectiveCopier.h"
#include "Defaults/UserDefaults.h"
#include "Intake/ImportRuns.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <functional>
#include <vector>

struct CopyRequest {
    BackupReason reason;
    // Kept as passed: 0 asks for a fresh copy, a larger value accepts one up to that age.
    double maxAge;
};

// Records the copies asked for; answers at once with `succeeds`, or later when `holdAnswers`.
struct RecordingCopier {
    QList<CopyRequest> requests;
    bool succeeds = true;
    bool holdAnswers = false;
    // Answers in the order they were asked for. The test calls them itself with true or false, and
    // `succeeds` plays no part in them.
    std::vector<std::function<void(bool)>> held;
    QString error = QStringLiteral("Disque plein");

    // The functions point back at this object, so it must outlive the copier. They read its fields
    // at the time of each request, so a test can change `succeeds` or `holdAnswers` between two
    // calls.
    ProtectiveCopier copier()
    {
        return {[this](BackupReason reason, double maxAge, std::function<void(bool)> done) {
                    requests.append({reason, maxAge});
                    if (holdAnswers)
                        held.push_back(std::move(done));
                    else
                        done(succeeds);
                },
                [this]() -> std::optional<QString> { return error; }};
    }
};

struct StoreOperations : LibraryOperations {
    explicit StoreOperations(CatalogFixture& fixture) : f(fixture) {}

    // One request, with one of the three callbacks filled in according to the kind; finish() finds
    // out which by testing them.
    struct Import {
        QString kind; // "folder", "files", "items", "package"
        QStringList paths;
        // Turns null if the library is deleted while the import waits.
        QPointer<Library> into;
        ObjectsDone objectsDone;
        CountDone countDone;
        std::function<void()> plainDone;
    };

    CatalogFixture& f;
    std::vector<Import> imports;
    QStringList calls;
    QList<QList<Object3D*>> removed;
    struct Export {
        QList<Library*> libraries;
        QString destination;
        std::function<void()> done;
    };
    std::vector<Export> exports;
    // Called when an import is asked for (to finish it through the real import engine).
    std::function<void(Import&)> onImport;

    // Reloads as well as saves, so that the window's state shows the change.
    void commit()
    {
        f.saveAndReload();
    }

    Library* createLibrary(const QString& name, const QList<Object3D*>& objects) override
    {
        calls << QStringLiteral("create:") + name;
        Library* library = f.addLibrary(name, objects);
        commit();
        return library;
    }
    void renameLibrary(Library* library, const QString& name) override
    {
        calls << QStringLiteral("rename:") + name;
        library->setName(name);
        commit();
    }
    void deleteLibrary(Library* library) override
    {
        // The name is read before the record is deleted.
        calls << QStringLiteral("delete:") + library->name();
        f.context().deleteRecord(library);
        commit();
    }
    void addObjects(const QList<Object3D*>& objects, Library* library) override
    {
        calls << QStringLiteral("add:") + library->name();
        QList<Object3D*> members = library->objects();
        // Checked against the growing list, so repeats in the input are dropped too: adding A, B,
        // B to a library holding A gives A, B.
        for (Object3D* object : objects)
            if (!members.contains(object))
                members.append(object);
        library->setObjects(members);
        commit();
    }
    void removeObjects(const QList<Object3D*>& objects, Library* library) override
    {
        calls << QStringLiteral("removeFrom:") + library->name();
        QList<Object3D*> members = library->objects();
        for (Object3D* object : objects)
            members.removeAll(object);
        library->setObjects(members);
        commit();
    }
    QList<Library*> commonLibraries(const QList<Object3D*>& objects) const override
    {
        QList<Library*> common;
        // Without this, the test below would hold for an empty selection and every library would
        // count as common.
        if (objects.isEmpty())
            return common;
        for (Library* library : f.state->libraries()) {
            const QList<Object3D*> members = library->objects();
            if (std::all_of(objects.begin(), objects.end(), [&](Object3D* o) { return members.contains(o); }))
                common.append(library);
        }
        return common;
    }
    void setFavorite(bool favorite, const QList<Object3D*>& objects) override
    {
        // The flag is written as a number, "favorite:1" or "favorite:0".
        calls << QStringLiteral("favorite:%1").arg(favorite);
        for (Object3D* object : objects)
            object->setIsFavorite(favorite);
        commit();
    }
    void applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName, const QString& material,
                            const QString& tag) override
    {
        // Recorded and not applied: the objects keep their metadata. Two objects with P, M and T
        // give "batch:2|P|M|T".
        calls << QStringLiteral("batch:%1|%2|%3|%4").arg(objects.size()).arg(printerName, material, tag);
    }
    void removeFromCatalog(const QList<Object3D*>& objects) override
    {
        // The objects stay in the store; a test looks at the recorded list.
        removed.append(objects);
    }
    void importFolder(const QString& folder, Library* into, ObjectsDone done) override
    {
        // Stored before the hook runs, so the hook receives the kept entry, callback included, and
        // can complete it at once.
        imports.push_back({QStringLiteral("folder"), {folder}, into, std::move(done), {}, {}});
        if (onImport)
            onImport(imports.back());
    }
    void importFiles(const QStringList& files, Library* into, ObjectsDone done) override
    {
        imports.push_back({QStringLiteral("files"), files, into, std::move(done), {}, {}});
        if (onImport)
            onImport(imports.back());
    }
    void importItems(const QStringList& paths, CountDone done) override
    {
        // Runs no hook, so this import waits for finish().
        imports.push_back({QStringLiteral("items"), paths, nullptr, {}, std::move(done), {}});
    }
    void importLibraryPackage(const QString& folder, std::function<void()> done) override
    {
        imports.push_back({QStringLiteral("package"), {folder}, nullptr, {}, {}, std::move(done)});
    }
    void exportLibraries(const QList<Library*>& libraries, const QString& destination,
                         std::function<void()> done) override
    {
        exports.push_back({libraries, destination, std::move(done)});
    }
    // Stays false even while imports are held, so a refusal seen in a test comes from ImportRuns
    // and not from here.
    bool isImporting() const override { return false; }

    // Ends the import at `index` with these objects.
    void finish(size_t index, const QList<Object3D*>& objects = {})
    {
        // A wrong index throws. The entry isn't removed, so the indexes of later imports don't
        // shift; a callback that takes a count gets the number of objects.
        Import& import = imports.at(index);
        if (import.objectsDone)
            import.objectsDone(objects);
        else if (import.countDone)
            import.countDone(static_cast<int>(objects.size()));
        else if (import.plainDone)
            import.plainDone();
    }
};

// A window, its state, the operations, the runs and a copier.
struct WindowFixture : ::testing::Test {
    CatalogFixture catalog;
    StoreOperations operations{catalog};
    RecordingCopier backups;
    UserDefaults defaults{QStringLiteral("OvraneIntakeTests")};
    QWidget window;
    ImportRuns runs{operations};

    void SetUp() override
    {
        // Cleared at both ends, so formats enabled by one test don't reach the next, even after a
        // run that was cut short.
        defaults.clear();
        window.resize(800, 600);
    }
    void TearDown() override
    {
        defaults.clear();
        // Sheets and panels left open are closed with the test.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window && top->isVisible())
                top->close();
        // No event loop runs here, so widgets waiting for a deferred delete are destroyed now,
        // while the catalogue and the operations still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    LibraryViewModel& state() { return *catalog.state; }

    // The visible top-level widget of type T, if any.
    template <class T>
    static T* shown()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* match = qobject_cast<T*>(top); match && match->isVisible())
                return match;
        return nullptr;
    }
};

/*
 * Builds a saved catalogue of four objects and two overlapping libraries, then turns what the
 * window is asked to do into lines of text a test can compare. Commands are made from the current
 * state and requests at the moment of the call, so a test sets up its selection first and asks for
 * commands or fills a menu afterwards. Inspector and sidebar requests are not logged: they are fed
 * back as the new visibility, which later commands and checks read.
 */
#pragma once

// A catalogue of real records (A, B, C, D) and a window that answers every request of its
// commands by recording it.

#include "../Catalog/CatalogFixture.h"

#include "Commands/CatalogWindowCommandsBuilder.h"

#include <QStringList>

struct CommandsFixture : CatalogFixture {
    QList<Object3D*> objects; // A, B, C, D
    Library* shelf = nullptr; // holds A and B
    Library* box = nullptr;   // holds A
    QStringList calls;        // what the window was asked, in order
    CatalogWindowRequests requests{CatalogWindowRequests::every};

    CommandsFixture()
    {
        objects = addLettered();
        shelf = addLibrary(QStringLiteral("Étagère"), {objects[0], objects[1]});
        box = addLibrary(QStringLiteral("Boîte"), {objects[0]});
        // The object and library pointers taken above stay in use after this call, so the reload
        // has to leave them valid.
        saveAndReload();

        using R = CatalogWindowRequests;
        // Returns a slot without arguments that appends the given text. It keeps the pointer and
        // not a copy, so pass string literals, which live as long as the connection.
        const auto record = [this](const char* call) { return [this, call] { calls << QString::fromLatin1(call); }; };
        QObject::connect(&requests, &R::folderImportRequested, record("folder"));
        QObject::connect(&requests, &R::fileImportRequested, record("files"));
        QObject::connect(&requests, &R::libraryPackageImportRequested, record("package"));
        QObject::connect(&requests, &R::libraryExportRequested, record("export"));
        QObject::connect(&requests, &R::missingFilesSearchRequested, record("relocate"));
        // Names are joined without spaces, as in "new library A,B". An empty list logs "new
        // library " with its trailing space, and expectations must include it.
        QObject::connect(&requests, &R::newLibraryRequested, [this](const QList<Object3D*>& list) {
            calls << QStringLiteral("new library ") + names(list).join(QLatin1Char(','));
        });
        // The window shows what it is asked to.
        QObject::connect(&requests, &R::inspectorPresentationRequested, &requests, &R::setInspectorPresented);
        QObject::connect(&requests, &R::sidebarPresentationRequested, &requests, &R::setSidebarPresented);
        QObject::connect(&requests, &R::independentWindowRequested,
                         [this](Object3D* object) { calls << QStringLiteral("open ") + object->name(); });
        QObject::connect(&requests, &R::slicerRequested, [this](const QList<Object3D*>& list) {
            calls << QStringLiteral("slicer ") + names(list).join(QLatin1Char(','));
        });
        QObject::connect(&requests, &R::conversionRequested, [this](Object3D* object, ModelFileFormat format) {
            calls << QStringLiteral("convert %1 %2").arg(object->name(), format.rawValue());
        });
        QObject::connect(&requests, &R::repairRequested,
                         [this](Object3D* object) { calls << QStringLiteral("repair ") + object->name(); });
    }

    // Positions index the lettered objects: {0, 2} is A and C, and an empty list leaves nothing
    // selected.
    void select(std::initializer_list<int> positions) { selectAt(objects, positions); }
    CatalogWindowCommands commands() { return CatalogWindowCommandsBuilder::makeWindowCommands(*state, requests); }
    void markMissing(int position) { deviceFiles.setMissing(true, *objects[position]); }
    // The names of a library's objects, in name order.
    QStringList members(const Library* library) const
    {
        QStringList list = names(library->objects());
        list.sort();
        return list;
    }
    bool inspectorShown() const { return requests.isInspectorPresented(); }
};

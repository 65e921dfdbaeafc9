#pragma once

#include "Formats/ModelFileFormat.h"

#include <QList>
#include <QString>

#include <functional>

class Library;
class Object3D;

// What a catalogue window gives its commands besides its catalogue state: its own view state
// and panels, and the catalogue edits and file actions that live with other parts of the
// application. A command whose hook is empty is not offered (its menu item is disabled).
struct CatalogCommandHooks {
    // The window's panels, sheets and columns.
    std::function<void()> presentFolderImporter;
    std::function<void()> presentFileImporter;
    std::function<void()> presentLibraryPackageImporter;
    std::function<void()> requestExportLibraries;
    // Opens the new library sheet for these objects (none: an empty library).
    std::function<void(const QList<Object3D*>&)> beginNewLibrary;
    std::function<bool()> isInspectorPresented;
    std::function<void(bool)> setInspectorPresented;
    std::function<bool()> isSidebarPresented;
    std::function<void(bool)> setSidebarPresented;
    // Opens the object in a viewer window of its own (never merged as a tab).
    std::function<void(Object3D*)> openInIndependentWindow;

    // Catalogue edits of the window's state.
    std::function<void(const QList<Object3D*>&, Library*)> addObjects;
    std::function<void(const QList<Object3D*>&, Library*)> removeObjects;
    std::function<void(int, const QList<Object3D*>&)> setRating;
    std::function<void(bool, const QList<Object3D*>&)> setFavorite;
    // The libraries holding every one of the objects, in library order.
    std::function<QList<Library*>(const QList<Object3D*>&)> commonLibraries;

    // File actions; each reports its own errors through the state's lastError.
    std::function<void(Object3D*)> revealInFileManager;
    std::function<void(const QList<Object3D*>&)> sendToSlicer;
    std::function<QString()> slicerMenuTitle;
    std::function<void(Object3D*, ModelFileFormat)> convert;
    std::function<void(Object3D*)> relocateMissingFile;
    std::function<void()> chooseMissingFilesSearchFolder;
};

#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

class CatalogWindowContent;
class Library;
class LibraryViewModel;
class Object3D;
class QMenu;
class QMimeData;
class QWidget;

// What other parts of the application plug into a catalogue window. Every hook is optional: an
// empty one leaves the window's own default (an empty state, no menu, no drag, nothing).
struct CatalogWindowHooks {
    enum class OpenMode { independentWindow, viewerTab };

    // The two import buttons of the empty catalogue (the window's folder and file panels).
    std::function<void(LibraryViewModel&)> importFolder;
    std::function<void(LibraryViewModel&)> importFiles;
    // Opens an object in a viewer window, alone or as a tab of the active viewer.
    std::function<void(Object3D&, OpenMode)> openObject;
    // Fills the context menu of an object (the menu is shown when it holds an action).
    std::function<void(QMenu&, Object3D&, LibraryViewModel&)> objectContextMenu;
    // The drag payload of the objects a drag from the grid carries (none: no drag).
    std::function<QMimeData*(const QList<Object3D*>&)> dragPayload;
    // Whether a drop on a library row is accepted, and the drop itself (true when taken).
    std::function<bool(const QMimeData&)> acceptsObjectDrop;
    std::function<bool(const QMimeData&, Library&, LibraryViewModel&)> dropObjectsOnLibrary;
    // Fills the context menu of a library row.
    std::function<void(QMenu&, Library&, LibraryViewModel&)> libraryContextMenu;
    // "Relocaliser les fichiers introuvables…" of the missing-files row.
    std::function<void(LibraryViewModel&)> chooseMissingFilesSearchFolder;
    // Asks to remove `objectsPendingRemoval` from the catalogue: the confirmation takes a
    // protective copy before removing several objects.
    std::function<void(QWidget* window, LibraryViewModel&)> presentRemovalConfirmation;
    // Per-item work started when an item comes on screen (the availability check); the
    // thumbnails follow the visible rows through the view's own queue.
    std::function<void(Object3D&, LibraryViewModel&)> startItemWork;
    // The preview and inspector columns (none: their empty states).
    std::function<QWidget*(LibraryViewModel&, QWidget* parent)> makePreview;
    std::function<QWidget*(LibraryViewModel&, QWidget* parent)> makeInspector;
    // The first-run welcome (none: a plain page with one button); `viewModel` is null until
    // the window's state is built.
    std::function<QWidget*(LibraryViewModel* viewModel, std::function<void()> continueAction, QWidget* parent)>
        makeWelcome;
    // The store banner's two buttons (its "Réglages…" opens the database settings).
    std::function<void()> openSettings;
    // The backup notice's link to the backups settings.
    std::function<void()> openBackupSettings;
    std::function<void()> relaunch;
    // The banner of a store file that did not open leads to the database settings, where the
    // catalogue can start again from a new store (none: the settings window as it opens).
    std::function<void()> openDatabaseSettings;
    // Files opened from outside that wait for a window (drained when the window is ready).
    std::function<void(LibraryViewModel&)> drainPendingExternalURLs;
    // The window's catalogue is built (its state exists): its commands attach here.
    std::function<void(CatalogWindowContent&)> catalogueBuilt;
};

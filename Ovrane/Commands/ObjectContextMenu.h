#pragma once

class CatalogWindowRequests;
class LibraryViewModel;
class Object3D;
class QMenu;

// The menu of a secondary click on a catalogue object. Its commands act on the object's
// action targets (the selection when the object is one of several selected objects, else the
// object alone); it is made afresh each time it opens and only asks for a removal, which the
// window confirms. The catalogue edits act on the state; the rest goes out as the window's
// requests.
namespace ObjectContextMenu {

// Fills the menu for the clicked object.
void populate(QMenu& menu, LibraryViewModel& state, CatalogWindowRequests& requests, Object3D* clicked);

} // namespace ObjectContextMenu

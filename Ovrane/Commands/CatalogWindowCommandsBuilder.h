#pragma once

#include "Catalog/SelectionSummary.h"
#include "Commands/CatalogWindowCommands.h"
#include "Commands/CatalogCommandHooks.h"

#include <QList>
#include <QString>

#include <optional>

class LibraryViewModel;
class Object3D;

// Builds a catalogue window's command surface from its state and its hooks, and the small
// rules the surface and the object context menu share. Main thread only. Reading the surface
// changes nothing: no insight is made on the way (an object without one is judged by the
// device's own missing flag).
namespace CatalogWindowCommandsBuilder {

CatalogWindowCommands makeWindowCommands(LibraryViewModel& state, const CatalogCommandHooks& hooks);

// The one selected object (exactly one identifier selected and the focused object set) when
// its file is known present; none otherwise.
Object3D* availableSingleSelection(const LibraryViewModel& state);
// The same test for a file known missing.
Object3D* missingSingleSelection(const LibraryViewModel& state);
// Whether the object's file is known missing: its insight's flag, else the device's.
bool isKnownMissing(const LibraryViewModel& state, const Object3D& object);
// Whether any loaded object's file is known missing, judged like the sidebar's count but
// without making the insights that count makes.
bool anyKnownMissing(const LibraryViewModel& state);

// "Retirer « name » du catalogue…" for one object, "Retirer ces N objets du catalogue…" for
// several, none for none.
std::optional<QString> removalMenuTitle(const SelectionSummary& selection);

// Opens the only selected object in a viewer window of its own; nothing unless exactly one
// object is selected.
void openSelectedObjectWindow(LibraryViewModel& state, const CatalogCommandHooks& hooks);

// Hooks that need nothing but the state: revealing a file in the file manager (an error goes
// to lastError) and the libraries common to objects. The window adds its own to these.
CatalogCommandHooks defaultHooks(LibraryViewModel& state);

} // namespace CatalogWindowCommandsBuilder

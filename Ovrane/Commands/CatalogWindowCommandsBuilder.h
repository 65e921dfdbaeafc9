#pragma once

#include "Catalog/SelectionSummary.h"
#include "Commands/CatalogWindowCommands.h"
#include "Commands/CatalogWindowRequests.h"

#include <QList>
#include <QString>

#include <optional>

class LibraryViewModel;
class Object3D;

// Builds a catalogue window's command surface from its state and what the window answers (its
// requests), and the small rules the surface and the object context menu share. Main thread only. Reading the surface
// changes nothing: no insight is made on the way (an object without one is judged by the
// device's own missing flag).
namespace CatalogWindowCommandsBuilder {

// The catalogue edits act on the state's edits; the rest goes out as the window's requests,
// offered ones only.
CatalogWindowCommands makeWindowCommands(LibraryViewModel& state, CatalogWindowRequests& requests);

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

// Asks for the only selected object in a viewer window of its own; nothing unless exactly one
// object is selected and the window offers it.
void openSelectedObjectWindow(LibraryViewModel& state, CatalogWindowRequests& requests);

// Shows the object's file in the file manager; an error goes to the state's lastError.
void revealInFileManager(LibraryViewModel& state, Object3D* object);

} // namespace CatalogWindowCommandsBuilder

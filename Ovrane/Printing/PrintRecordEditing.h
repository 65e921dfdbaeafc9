#pragma once

#include "Printing/PrintRecordForm.h"

class CatalogUndo;
class LibraryViewModel;
class Object3D;
class PrintRecord;

// The print history's edits from the inspector: adding a print and correcting one, each saved
// at once with its undo step on the catalogue's shared undo (when the window's state has one)
// and the change posted so every window shows it. Both reset the form afterwards and close
// their sheet through the state. GUI thread only.
namespace PrintRecordEditing {

// Appends a record made of the form (names as typed, 0 g, 0 min) to the object when it is
// still in the window's catalogue; nothing otherwise. Undo removes it again.
void addPrint(LibraryViewModel& viewModel, Object3D& object, PrintRecordForm& form);
// Stores the form into the record unless the record was deleted meanwhile. Undo puts the
// previous four values back.
void saveEdit(LibraryViewModel& viewModel, PrintRecord& record, PrintRecordForm& form);
// The state's shared undo, when it has one.
CatalogUndo* undoOf(const LibraryViewModel& viewModel);

} // namespace PrintRecordEditing

#pragma once

#include <functional>

class CatalogUndo;
class QObject;

// How a catalogue window follows the shared undo stack: after every undo or redo of a
// catalogue step, in any window, it reloads its catalogue state so that every open window shows
// the catalogue as the step left it. A text field's own undo is not a catalogue step and
// reloads nothing. Object viewer windows do not track.
namespace UndoTracking {

// Calls `reloadAll` after each catalogue undo and redo for as long as `viewModel` lives.
void track(CatalogUndo& undo, QObject* viewModel, std::function<void()> reloadAll);

} // namespace UndoTracking

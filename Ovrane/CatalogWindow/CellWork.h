#pragma once

#include "Concurrency/CancellationToken.h"

class LibraryViewModel;
class Object3D;

// The cancellation of the work each on-screen cell of a catalogue window started (availability
// check, thumbnail), per window state. A cell leaving the screen cancels its own; an object
// gone from the catalogue and a closed window cancel theirs and are forgotten, so nothing is
// kept for records or windows that no longer exist.
namespace CellWork {

// A new token for the object's work in that window; work it already had is cancelled.
CancellationToken start(LibraryViewModel& state, const Object3D& object);
void cancel(const LibraryViewModel& state, const Object3D& object);
// How many cells of that window have work that was started and not cancelled.
int runningCount(const LibraryViewModel& state);

} // namespace CellWork

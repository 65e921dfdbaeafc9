/*
 * Hooks one reload callback to both the undo and the redo signal.
 */
#include "Shared/UndoTracking.h"

#include "Shared/CatalogUndo.h"

namespace UndoTracking {

void track(CatalogUndo& undo, QObject* viewModel, std::function<void()> reloadAll)
{
    // Passed by copy, because the next connection moves it away.
    QObject::connect(&undo, &CatalogUndo::didUndo, viewModel, reloadAll);
    QObject::connect(&undo, &CatalogUndo::didRedo, viewModel, std::move(reloadAll));
}

} // namespace UndoTracking

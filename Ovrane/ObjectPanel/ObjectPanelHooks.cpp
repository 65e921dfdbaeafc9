/*
 * Completes a host's set of callbacks for one catalogue state: the returned copy keeps what the
 * host set, and the multi-selection panel and three edit operations get a fallback when empty. The
 * other callbacks stay as they were, so an empty one must be tested before it is called.
 */
#include "ObjectPanel/ObjectPanelHooks.h"

#include "Catalog/LibraryViewModel.h"
#include "Persistence/ModelContext.h"
#include "Preview/PaneMessageView.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Store/Tag.h"

#include <QPointer>

namespace {

using AppResources::text;

} // namespace

ObjectPanelHooks ObjectPanelHooks::withDefaults(LibraryViewModel& viewModel) const
{
    ObjectPanelHooks hooks = *this;
    if (!hooks.batchPanel)
        hooks.batchPanel = [](LibraryViewModel& state, QWidget* parent) -> QWidget* {
            auto* view = new PaneMessageView(parent);
            view->setMessage("square.stack.3d.up", text("%1 objets sélectionnés").arg(state.selection().selectedObjectIDs().size()),
                             QString());
            return view;
        };
    // The hooks can be kept longer than the catalogue state, so the edit callbacks hold a guarded
    // pointer and do nothing once the state is gone.
    QPointer<LibraryViewModel> state(&viewModel);
    if (!hooks.scheduleReindex)
        hooks.scheduleReindex = [state](Object3D& object) {
            if (state)
                state->searchIndex().index(object);
        };
    if (!hooks.noteObjectEdited)
        // The state's background work saves and reindexes once after the last edit of a burst.
        hooks.noteObjectEdited = [state](Object3D& object) {
            if (state)
                state->background().noteObjectEdited(&object);
        };
    if (!hooks.deletePrintRecord)
        hooks.deletePrintRecord = [state](PrintRecord& record, Object3D&) {
            if (!state)
                return;
            // The deletion comes before the save, which would otherwise run with the record still
            // in the context.
            state->modelContext().deleteRecord(&record);
            state->snapshot().save(true);
        };
    return hooks;
}

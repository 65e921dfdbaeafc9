#include "Printing/PrintRecordEditing.h"

#include "Catalog/LibraryViewModel.h"
#include "Shared/CatalogUndo.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"

namespace PrintRecordEditing {

CatalogUndo* undoOf(const LibraryViewModel& viewModel)
{
    // The state keeps the shared undo read-only; its edits register on it all the same.
    return qobject_cast<CatalogUndo*>(const_cast<QObject*>(viewModel.undoManager()));
}

void addPrint(LibraryViewModel& viewModel, Object3D& object, PrintRecordForm& form)
{
    // The state's own re-adding of a record: 0 g, 0 min, no spool; its undo removes it again.
    const PrintRecordValues values{form.printerName, form.filamentName, form.qualityRating, form.date};
    if (viewModel.addPrintRecord(values, &object))
        // Other windows show the new print too, as they do after an edit or a deletion.
        NotificationHub::shared().postCatalogDidChange();
    form.reset();
    viewModel.setIsAddingPrint(false);
}

void saveEdit(LibraryViewModel& viewModel, PrintRecord& record, PrintRecordForm& form)
{
    viewModel.updatePrintRecord(&record,
                                PrintRecordValues{form.printerName, form.filamentName, form.qualityRating, form.date});
    form.reset();
}

} // namespace PrintRecordEditing

#include "Printing/PrintRecordEditing.h"

#include "Catalog/LibraryViewModel.h"
#include "Shared/CatalogUndo.h"
#include "Shared/NotificationHub.h"
#include "Store/Object3D.h"

namespace PrintRecordEditing {

CatalogUndo* undoOf(const LibraryViewModel& viewModel)
{
    return viewModel.undoManager();
}

void addPrint(LibraryViewModel& viewModel, Object3D& object, PrintRecordForm& form)
{
    // The state's own re-adding of a record: 0 g, 0 min, no spool; its undo removes it again.
    const PrintRecordValues values{form.printerName, form.filamentName, form.qualityRating, form.date};
    if (viewModel.edits().addPrintRecord(values, &object))
        // Other windows show the new print too, as they do after an edit or a deletion.
        NotificationHub::shared().postCatalogDidChange();
    form.reset();
    viewModel.status().setIsAddingPrint(false);
}

void saveEdit(LibraryViewModel& viewModel, PrintRecord& record, PrintRecordForm& form)
{
    viewModel.edits().updatePrintRecord(&record,
                                PrintRecordValues{form.printerName, form.filamentName, form.qualityRating, form.date});
    form.reset();
}

} // namespace PrintRecordEditing

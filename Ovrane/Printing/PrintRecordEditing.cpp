#include "Printing/PrintRecordEditing.h"

#include "App/CatalogUndo.h"
#include "App/NotificationHub.h"
#include "Catalog/LibraryViewModel.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Store/FilamentSpool.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"

#include <QPointer>

namespace PrintRecordEditing {

namespace {

using AppResources::text;

// Everything a record holds, so an undone removal brings it back whole.
struct RecordValues {
    QString printerName;
    QString filamentName;
    qint64 qualityRating = 0;
    QDateTime date;
    double gramsUsed = 0;
    qint64 durationMinutes = 0;
    QPointer<FilamentSpool> spool;

    static RecordValues of(const PrintRecord& record)
    {
        return {record.printerName(), record.filamentName(), record.qualityRating(), record.date(),
                record.gramsUsed(),   record.durationMinutes(), record.spool()};
    }
};

bool isLive(const Record* record)
{
    return record && !record->isDeleted() && record->modelContext();
}

void registerRemoval(LibraryViewModel& viewModel, PrintRecord* record, Object3D* object, const QString& name);

// Puts a record made of the values back on the object; its undo removes it again.
void registerAddition(LibraryViewModel& viewModel, const RecordValues& values, Object3D* object, const QString& name)
{
    CatalogUndo* undo = undoOf(viewModel);
    if (!undo)
        return;
    undo->registerUndo(name, &viewModel, [values, object = QPointer<Object3D>(object), name](QObject* target) {
        auto* state = qobject_cast<LibraryViewModel*>(target);
        if (!state || !isLive(object))
            return;
        auto* record = new PrintRecord(values.printerName, values.qualityRating, values.filamentName, values.date,
                                       values.gramsUsed, values.durationMinutes);
        object->modelContext()->insert(record);
        if (values.spool && isLive(values.spool.data()))
            record->setSpool(values.spool);
        object->setPrintRecords(object->printRecords() << record);
        state->save(true);
        registerRemoval(*state, record, object, name);
        NotificationHub::shared().postCatalogDidChange();
    });
}

void registerRemoval(LibraryViewModel& viewModel, PrintRecord* record, Object3D* object, const QString& name)
{
    CatalogUndo* undo = undoOf(viewModel);
    if (!undo)
        return;
    undo->registerUndo(name, &viewModel, [record = QPointer<PrintRecord>(record), object = QPointer<Object3D>(object),
                                          name](QObject* target) {
        auto* state = qobject_cast<LibraryViewModel*>(target);
        if (!state || !isLive(record))
            return;
        const RecordValues values = RecordValues::of(*record);
        if (isLive(object)) {
            QList<PrintRecord*> records = object->printRecords();
            records.removeAll(record.data());
            object->setPrintRecords(records);
        }
        record->modelContext()->deleteRecord(record);
        state->save(true);
        registerAddition(*state, values, object, name);
        NotificationHub::shared().postCatalogDidChange();
    });
}

struct EditValues {
    QString printerName;
    QString filamentName;
    qint64 qualityRating = 0;
    QDateTime date;
};

void apply(PrintRecord& record, const EditValues& values)
{
    record.setPrinterName(values.printerName);
    record.setFilamentName(values.filamentName);
    record.setQualityRating(values.qualityRating);
    record.setDate(values.date);
}

// Puts the values back on the record, saves, registers its own inverse and posts the change.
void registerRestore(LibraryViewModel& viewModel, PrintRecord& record, const EditValues& values)
{
    CatalogUndo* undo = undoOf(viewModel);
    if (!undo)
        return;
    undo->registerUndo(text("Modifier l'impression"), &viewModel,
                       [record = QPointer<PrintRecord>(&record), values](QObject* target) {
                           auto* state = qobject_cast<LibraryViewModel*>(target);
                           if (!state || !isLive(record))
                               return;
                           const EditValues current{record->printerName(), record->filamentName(),
                                                    record->qualityRating(), record->date()};
                           apply(*record, values);
                           state->save(true);
                           registerRestore(*state, *record, current);
                           NotificationHub::shared().postCatalogDidChange();
                       });
}

} // namespace

CatalogUndo* undoOf(const LibraryViewModel& viewModel)
{
    // The state keeps the shared undo read-only; its edits register on it all the same.
    return qobject_cast<CatalogUndo*>(const_cast<QObject*>(viewModel.undoManager()));
}

void addPrint(LibraryViewModel& viewModel, Object3D& object, PrintRecordForm& form)
{
    if (viewModel.objectsByID().contains(object.persistentModelID()) && isLive(&object)) {
        auto* record = new PrintRecord(form.printerName, form.qualityRating, form.filamentName, form.date, 0.0, 0);
        object.modelContext()->insert(record);
        object.setPrintRecords(object.printRecords() << record);
        viewModel.save(true);
        registerRemoval(viewModel, record, &object, text("Ajouter une impression"));
        // Other windows show the new print too, as they do after an edit or a deletion.
        NotificationHub::shared().postCatalogDidChange();
    }
    form.reset();
    viewModel.setIsAddingPrint(false);
}

void saveEdit(LibraryViewModel& viewModel, PrintRecord& record, PrintRecordForm& form)
{
    if (isLive(&record)) {
        const EditValues previous{record.printerName(), record.filamentName(), record.qualityRating(), record.date()};
        apply(record, {form.printerName, form.filamentName, form.qualityRating, form.date});
        viewModel.save(true);
        registerRestore(viewModel, record, previous);
        NotificationHub::shared().postCatalogDidChange();
    }
    form.reset();
}

} // namespace PrintRecordEditing

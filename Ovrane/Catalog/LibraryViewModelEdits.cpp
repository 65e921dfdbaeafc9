// The catalogue edits of LibraryViewModel and their inverses.

#include "Catalog/LibraryViewModel.h"
#include "Insights/ObjectInsightsStore.h"

#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Services/SearchIndexing.h"
#include "Shared/AppError.h"
#include "Shared/CatalogUndo.h"
#include "Shared/NotificationHub.h"
#include "Store/FilamentSpool.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Store/Tag.h"

#include <QThread>

#include <algorithm>

namespace {

// Edits to the catalogue are applied, saved and made undoable here. A typical edit filters its
// targets, captures the former values, changes the records, calls saveEdit and, only if that
// succeeds, registers an inverse and refreshes the lists or notifies the application. Inverses are
// edits of this same class that register an inverse in turn, which is how redo arises. All of them
// work on m_modelContext, and a failed save rolls that context back and reloads the lists.
// createTag leaves saving to its caller, and removeFromCatalog registers no inverse.
constexpr const char* newTagColor = "#34C759";
constexpr const char* newLibraryIcon = "books.vertical.fill";
constexpr qint64 lowestRating = 0;
constexpr qint64 highestRating = 5;

// Entries must not be null, since each one is dereferenced. Duplicates collapse into one
// identifier.
QSet<PersistentIdentifier> identifiersOf(const QList<Object3D*>& objects)
{
    QSet<PersistentIdentifier> identifiers;
    identifiers.reserve(objects.size());
    for (const Object3D* object : objects)
        identifiers.insert(object->persistentModelID());
    return identifiers;
}

void postCatalogDidChange()
{
    NotificationHub::shared().postCatalogDidChange();
}

} // namespace

// Shared steps -------------------------------------------------------------------------------

bool LibraryViewModel::saveEdit()
{
    if (save(true))
        return true;
    // The error is copied first and set again at the end, so that the reloads in between cannot
    // hide why the save failed.
    const std::optional<OperationError> error = m_lastError;
    // Rolling back drops every unsaved change of the context, not just the latest edit. The lists
    // are then fetched again so that they match the records, and false tells callers to register
    // no undo.
    m_modelContext.rollback();
    setHasUnsavedChanges(false);
    reloadObjects();
    reloadLibraries();
    reloadTags();
    setLastError(error);
    return false;
}

void LibraryViewModel::registerUndo(const QString& actionName, std::function<void(LibraryViewModel&)> inverse)
{
    if (!m_undo)
        return;
    // The inverse receives the view model as an argument when it runs instead of capturing this.
    // Callers register only after a successful save; otherwise an undo would reverse a change that
    // was already rolled back.
    m_undo->registerUndo(actionName, this,
                                         [inverse = std::move(inverse)](QObject* target) {
                                             Q_ASSERT(QThread::currentThread() == target->thread());
                                             if (auto* state = qobject_cast<LibraryViewModel*>(target))
                                                 inverse(*state);
                                         });
}

bool LibraryViewModel::isPresent(const Object3D* object) const
{
    // Presence means that the loaded index knows the identifier. Null gives false, but any other
    // pointer is read, so it must still refer to an existing object.
    return object && m_objectsByID.contains(object->persistentModelID());
}

QList<Object3D*> LibraryViewModel::presentObjects(const QList<Object3D*>& objects) const
{
    QList<Object3D*> kept;
    kept.reserve(objects.size());
    // Order and repeated entries are preserved; null and absent objects drop out.
    for (Object3D* object : objects) {
        if (isPresent(object))
            kept.append(object);
    }
    return kept;
}

bool LibraryViewModel::isListed(const Library* library) const
{
    if (!library)
        return false;
    // The comparison is made against the loaded list, so a new library is accepted by the edits
    // below only after reloadLibraries has run.
    const PersistentIdentifier identifier = library->persistentModelID();
    return std::any_of(m_libraries.cbegin(), m_libraries.cend(),
                       [&identifier](const Library* listed) { return listed->persistentModelID() == identifier; });
}

// Library membership -------------------------------------------------------------------------

void LibraryViewModel::addObjects(const QList<Object3D*>& objects, Library* library)
{
    if (!isListed(library))
        return;
    QList<Object3D*> members = library->objects();
    // Starts with the current members and grows with each addition, so repeats in the input are
    // caught too. With members A and B, adding B, C, C appends C once, and the undo removes only
    // C, leaving B in place.
    QSet<PersistentIdentifier> present = identifiersOf(members);
    QList<Object3D*> added;
    for (Object3D* object : objects) {
        if (!object || present.contains(object->persistentModelID()))
            continue;
        present.insert(object->persistentModelID());
        added.append(object);
    }
    if (!added.isEmpty())
        library->setObjects(members + added);
    if (!saveEdit())
        return;
    if (!added.isEmpty()) {
        registerUndo(AppResources::text("Ajouter à la bibliothèque"),
                     [added, library](LibraryViewModel& state) { state.removeObjects(added, library); });
    }
    reloadObjects();
    reloadLibraries();
}

void LibraryViewModel::removeObjects(const QList<Object3D*>& objects, Library* library)
{
    if (!isListed(library))
        return;
    const QSet<PersistentIdentifier> leaving = identifiersOf(objects);
    QList<Object3D*> kept;
    QList<Object3D*> removed;
    // Splits the members while keeping their order. Only real members reach the removed list, so
    // the undo cannot add an object that was not in the library. Undo appends: taking B out of A,
    // B, C and undoing passes A, C, B to setObjects.
    for (Object3D* member : library->objects())
        (leaving.contains(member->persistentModelID()) ? removed : kept).append(member);
    if (!removed.isEmpty())
        library->setObjects(kept);
    if (!saveEdit())
        return;
    if (!removed.isEmpty()) {
        registerUndo(AppResources::text("Retirer de la bibliothèque"),
                     [removed, library](LibraryViewModel& state) { state.addObjects(removed, library); });
    }
    reloadObjects();
    reloadLibraries();
}

QList<Library*> LibraryViewModel::commonLibraries(const QList<Object3D*>& objects) const
{
    if (objects.isEmpty())
        return {};
    const auto libraryIDs = [](const Object3D* object) {
        QSet<PersistentIdentifier> identifiers;
        for (const Library* library : object->libraries())
            identifiers.insert(library->persistentModelID());
        return identifiers;
    };
    QSet<PersistentIdentifier> common = libraryIDs(objects.first());
    // Intersects the sets one object at a time and stops once nothing is common. Objects in
    // libraries {1, 2} and {2, 3} give {2}.
    for (qsizetype i = 1; i < objects.size() && !common.isEmpty(); ++i)
        common.intersect(libraryIDs(objects[i]));
    QList<Library*> libraries;
    // Walking the loaded list gives the result its display order and leaves out libraries that are
    // not listed.
    for (Library* library : m_libraries) {
        if (common.contains(library->persistentModelID()))
            libraries.append(library);
    }
    return libraries;
}

// Favourites and grouped metadata ------------------------------------------------------------

void LibraryViewModel::setFavorite(bool value, const QList<Object3D*>& objects)
{
    const QList<Object3D*> kept = presentObjects(objects);
    if (kept.isEmpty())
        return;
    QList<MetadataSnapshot> snapshots;
    snapshots.reserve(kept.size());
    for (Object3D* object : kept) {
        // Captured before the write, for unchanged objects as well, so a mixed selection returns
        // to its exact former state on undo.
        snapshots.append(MetadataSnapshot::capture(*object, MetadataSnapshot::favoriteField));
        if (object->isFavorite() != value)
            object->setIsFavorite(value);
    }
    if (!saveEdit())
        return;
    const char* name = value ? "Ajouter aux favoris" : "Retirer des favoris";
    // The title is carried along so that undo and redo show the same action, whichever way the
    // flag was switched.
    registerUndo(AppResources::text(name), [snapshots, name](LibraryViewModel& state) {
        state.restoreMetadata(snapshots, AppResources::text(name));
    });
    postCatalogDidChange();
}

void LibraryViewModel::applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName,
                                          const QString& material, const QString& tag)
{
    const QString printer = printerName.trimmed();
    const QString materialText = material.trimmed();
    const QString tagText = tag.trimmed();
    const QList<Object3D*> kept = presentObjects(objects);
    // A blank field means that this value is left as it is; with all three blank there is nothing
    // to do.
    if (kept.isEmpty() || (printer.isEmpty() && materialText.isEmpty() && tagText.isEmpty()))
        return;
    // Only inserts the definition into the context. The saveEdit below stores it together with the
    // objects, or rolls back both.
    if (!tagText.isEmpty())
        createTag(tagText);
    // The mask limits the snapshots to the fields being written, so an undo does not overwrite
    // other fields edited since. A printer and a tag without a material give printerField |
    // tagsField.
    const unsigned fields = (printer.isEmpty() ? 0u : unsigned(MetadataSnapshot::printerField))
        | (materialText.isEmpty() ? 0u : unsigned(MetadataSnapshot::materialField))
        | (tagText.isEmpty() ? 0u : unsigned(MetadataSnapshot::tagsField));
    QList<MetadataSnapshot> snapshots;
    snapshots.reserve(kept.size());
    for (Object3D* object : kept) {
        snapshots.append(MetadataSnapshot::capture(*object, fields));
        if (!printer.isEmpty())
            object->setPrinterName(printer);
        if (!materialText.isEmpty())
            object->setMaterial(materialText);
        if (!tagText.isEmpty()) {
            // The snapshot just taken holds the tags from before the change. Case is ignored: an
            // object tagged "Vase" does not also receive "vase".
            const QStringList tags = snapshots.last().tags;
            const bool has = std::any_of(tags.cbegin(), tags.cend(), [&tagText](const QString& existing) {
                return existing.compare(tagText, Qt::CaseInsensitive) == 0;
            });
            if (!has)
                object->setTags(tags + QStringList{tagText});
        }
        // This only records a due time; the indexing itself happens later from the timer, once the
        // save below has succeeded or been rolled back.
        scheduleReindex(object);
    }
    if (!saveEdit())
        return;
    registerUndo(AppResources::text("Modifier la sélection"), [snapshots](LibraryViewModel& state) {
        state.restoreMetadata(snapshots, AppResources::text("Modifier la sélection"));
    });
    postCatalogDidChange();
}

void LibraryViewModel::restoreMetadata(const QList<MetadataSnapshot>& snapshots, const QString& actionName)
{
    QList<MetadataSnapshot> replaced;
    QList<const MetadataSnapshot*> kept;
    for (const MetadataSnapshot& snapshot : snapshots) {
        if (!isPresent(snapshot.object))
            continue;
        kept.append(&snapshot);
        // All present values are captured in this first pass, before anything is restored, so they
        // describe the state to return to on redo. Snapshots of objects that have left the
        // catalogue are skipped.
        replaced.append(MetadataSnapshot::capture(*snapshot.object, snapshot.fields));
    }
    if (kept.isEmpty())
        return;
    for (const MetadataSnapshot* snapshot : kept) {
        snapshot->restore();
        scheduleReindex(snapshot->object);
    }
    if (!saveEdit())
        return;
    reloadTags();
    // The replaced values become the next inverse, so undo and redo alternate between the two sets
    // through this one method.
    registerUndo(actionName,
                 [replaced, actionName](LibraryViewModel& state) { state.restoreMetadata(replaced, actionName); });
    postCatalogDidChange();
}

void LibraryViewModel::createTag(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // Names are compared without regard to case: with "PETG" defined, " petg " creates nothing.
    const bool known = std::any_of(m_tagDefinitions.cbegin(), m_tagDefinitions.cend(), [&trimmed](const Tag* tag) {
        return tag->name().compare(trimmed, Qt::CaseInsensitive) == 0;
    });
    if (known)
        return;
    // The cached list is dropped before the signal, so a listener that asks for the tags does not
    // get the old ones. Appending at once also lets a second call in the same edit find the new
    // tag.
    m_cachedAllTags.reset();
    auto* tag = new Tag(trimmed, QString::fromLatin1(newTagColor));
    m_modelContext.insert(tag);
    m_tagDefinitions.append(tag);
    emit tagDefinitionsChanged();
}

// Ratings ------------------------------------------------------------------------------------

void LibraryViewModel::setRating(qint64 rating, const QList<Object3D*>& objects)
{
    const QList<Object3D*> kept = presentObjects(objects);
    if (kept.isEmpty())
        return;
    // Values outside the range are brought to its nearest end: 7 becomes 5 and -1 becomes 0.
    const qint64 value = std::clamp(rating, lowestRating, highestRating);
    QList<std::pair<Object3D*, qint64>> pairs;
    pairs.reserve(kept.size());
    for (Object3D* object : kept) {
        // Each object keeps its own former rating, while one common value is enough for redo.
        // Ratings 2 and 4 set to 5 come back as 2 and 4, and redo gives both 5 again.
        pairs.append({object, object->rating()});
        object->setRating(value);
    }
    if (!saveEdit())
        return;
    registerUndo(AppResources::text("Noter"), [pairs, value](LibraryViewModel& state) { state.restoreRatings(pairs, value); });
}

void LibraryViewModel::restoreRatings(const QList<std::pair<Object3D*, qint64>>& pairs, qint64 reapplying)
{
    QList<Object3D*> redo;
    redo.reserve(pairs.size());
    for (const auto& [object, rating] : pairs) {
        // Absent objects stay in the redo list, because setRating filters by presence again when
        // it runs.
        redo.append(object);
        if (isPresent(object))
            object->setRating(rating);
    }
    if (!saveEdit())
        return;
    registerUndo(AppResources::text("Noter"), [redo, reapplying](LibraryViewModel& state) { state.setRating(reapplying, redo); });
}

// Libraries ----------------------------------------------------------------------------------

Library* LibraryViewModel::createLibrary(const QString& name, const QList<Object3D*>& objects)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        setLastError(AppError::invalidLibraryName());
        return nullptr;
    }
    auto* library = new Library(trimmed, QString::fromLatin1(newLibraryIcon));
    m_modelContext.insert(library);
    library->setObjects(objects);
    // A failed save rolls back the insertion, so the new pointer is not handed out and null is
    // returned.
    if (!saveEdit())
        return nullptr;
    registerUndo(AppResources::text("Nouvelle bibliothèque"), [library](LibraryViewModel& state) { state.deleteLibrary(library); });
    // Needed for the undo as well: deleteLibrary ignores a library that is not in the loaded list.
    reloadLibraries();
    postCatalogDidChange();
    return library;
}

void LibraryViewModel::renameLibrary(Library* library, const QString& name)
{
    if (!isListed(library))
        return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        setLastError(AppError::invalidLibraryName());
        return;
    }
    // Read before the new name is set. The undo passes it to this same method, which then
    // registers the opposite renaming.
    const QString former = library->name();
    library->setName(trimmed);
    if (!saveEdit())
        return;
    registerUndo(AppResources::text("Renommer la bibliothèque"),
                 [library, former](LibraryViewModel& state) { state.renameLibrary(library, former); });
    reloadLibraries();
    postCatalogDidChange();
}

void LibraryViewModel::deleteLibrary(Library* library)
{
    if (!isListed(library))
        return;
    // The sidebar leaves the library before its record is deleted, so the selection does not go on
    // naming a library that is gone.
    if (m_selectedSidebarItem.kind() == SidebarSelection::Kind::library
        && m_selectedSidebarItem.libraryIdentifier() == library->persistentModelID())
        setSelectedSidebarItem(SidebarSelection::all());
    // Taken while the record still exists. The undo builds a new library from these values instead
    // of reviving the deleted one.
    const LibrarySnapshot snapshot = LibrarySnapshot::of(*library);
    m_modelContext.deleteRecord(library);
    if (!saveEdit())
        return;
    registerUndo(AppResources::text("Supprimer la bibliothèque"),
                 [snapshot](LibraryViewModel& state) { state.recreateLibrary(snapshot); });
    reloadObjects();
    reloadLibraries();
    postCatalogDidChange();
}

void LibraryViewModel::recreateLibrary(const LibrarySnapshot& snapshot)
{
    // createLibrary saves and registers the inverse, so redo deletes the new record. It also gives
    // the default icon, which is why the former icon, identifier and creation date are written
    // afterwards and need a second save.
    Library* library = createLibrary(snapshot.name, presentObjects(snapshot.objects));
    if (!library)
        return;
    library->setIconName(snapshot.iconName);
    library->setLibraryIdentifier(snapshot.libraryIdentifier);
    library->setCreationDate(snapshot.creationDate);
    saveEdit();
}

// Removal from the catalogue -----------------------------------------------------------------

void LibraryViewModel::removeFromCatalog(const QList<Object3D*>& objects)
{
    QStringList searchIdentifiers;
    QSet<PersistentIdentifier> selection = m_selectedObjectIDs;
    // The first pass clears the selections and collects the search identifiers while the records
    // can still be read; deletion comes in a second pass.
    for (Object3D* object : objects) {
        if (!object || object->isDeleted())
            continue;
        if (m_selectedObject == object)
            setSelectedObject(nullptr);
        selection.remove(object->persistentModelID());
        searchIdentifiers.append(object->searchIdentifier());
    }
    setSelectedObjectIDs(selection);
    for (Object3D* object : objects) {
        if (object && !object->isDeleted())
            m_modelContext.deleteRecord(object);
    }
    if (!saveEdit())
        return;
    // Only what is gone from the store leaves the index.
    searchIndex().remove(searchIdentifiers);
    reloadObjects();
    reloadLibraries();
    postCatalogDidChange();
}

// Print records ------------------------------------------------------------------------------

void LibraryViewModel::deletePrintRecord(PrintRecord* record, Object3D* object)
{
    if (!record || !isPresent(object))
        return;
    // Copied before the deletion, since the undo creates a fresh record from these values. Its own
    // inverse then refers to that new record, not to the deleted one.
    const PrintRecordValues values = PrintRecordValues::of(*record);
    QList<PrintRecord*> records = object->printRecords();
    // The record is detached from the object's list before it is deleted; a list that does not
    // contain it is not rewritten.
    if (records.removeAll(record) > 0)
        object->setPrintRecords(records);
    m_modelContext.deleteRecord(record);
    if (!saveEdit())
        return;
    registerUndo(AppResources::text("Supprimer l'impression"),
                 [values, object](LibraryViewModel& state) { state.addPrintRecord(values, object); });
    postCatalogDidChange();
}

PrintRecord* LibraryViewModel::addPrintRecord(const PrintRecordValues& values, Object3D* object)
{
    if (!isPresent(object))
        return nullptr;
    // The record comes back whole: grams, duration and its spool (when the spool is still there).
    auto* record = new PrintRecord(values.printerName, values.qualityRating, values.filamentName, values.date,
                                   values.gramsUsed, values.durationMinutes);
    object->setPrintRecords(object->printRecords() + QList<PrintRecord*>{record});
    if (values.spool && !values.spool->isDeleted() && values.spool->modelContext() == &m_modelContext)
        record->setSpool(values.spool);
    if (!saveEdit())
        return nullptr;
    registerUndo(AppResources::text("Ajouter une impression"),
                 [record, object](LibraryViewModel& state) { state.deletePrintRecord(record, object); });
    return record;
}

void LibraryViewModel::updatePrintRecord(PrintRecord* record, const PrintRecordValues& values)
{
    // The owning object is not passed in, so the record itself must show that it is alive and
    // still belongs to a context.
    if (!record || record->isDeleted() || !record->modelContext())
        return;
    // The former values are the argument of the inverse, so undo and redo swap the two sets
    // through this method.
    const PrintRecordValues former = PrintRecordValues::of(*record);
    values.applyEditableValues(*record);
    if (!saveEdit())
        return;
    registerUndo(AppResources::text("Modifier l'impression"),
                 [record, former](LibraryViewModel& state) { state.updatePrintRecord(record, former); });
    postCatalogDidChange();
}

// Cloud storage ------------------------------------------------------------------------------

void LibraryViewModel::restoreToOriginalLocation(Object3D* object)
{
    if (!isPresent(object) || !m_hooks.restoreToOriginalLocation)
        return;
    // A returned error means failure and leaves the known location untouched; an empty result
    // means success.
    if (std::optional<OperationError> error = m_hooks.restoreToOriginalLocation(*object, m_modelContext)) {
        setLastError(std::move(error));
        return;
    }
    // The file lies elsewhere now: its storage kind is told again, and the views show the change.
    m_insights.insight(*object)->setFileLocation(std::nullopt);
    bumpRevision();
}

/*
 * Changes the catalogue's objects, tags, libraries and print records, and makes most of these
 * edits reversible. An undoable edit keeps one order: check the targets, keep the old values,
 * change the model, save through the snapshot, and after a successful save register its inverse,
 * then reload or announce where needed. The inverse is another edit of this class, so running it
 * registers the opposite step in turn. Removing objects from the catalogue registers nothing and
 * drops the earlier steps. The cloud actions take no part in undo either, and the copy finishes in
 * a callback.
 */
#include "Catalog/CatalogEdits.h"

#include "Catalog/CatalogSelection.h"
#include "Catalog/CatalogSnapshot.h"
#include "Catalog/CatalogStatus.h"
#include "Cloud/CloudStorageService.h"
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

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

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

// Two collaborators may be null: without `undo` the edits still save but register no step, and
// without `cloudStorage` the two cloud actions return at once.
CatalogEdits::CatalogEdits(CatalogSnapshot& snapshot, CatalogSelection& selection, CatalogStatus& status,
                           ObjectInsightsStore& insights, SearchIndexing& searchIndex, CatalogUndo* undo,
                           CloudStorageService* cloudStorage, QObject* parent)
    : QObject(parent), m_snapshot(snapshot), m_selection(selection), m_status(status), m_insights(insights),
      m_searchIndex(searchIndex), m_undo(undo), m_cloudStorage(cloudStorage)
{
}

// Wraps the inverse so that it receives the target it was registered with, not a captured `this`;
// the cast drops a target that is no longer a CatalogEdits. The inverse must run on the target's
// thread, which debug builds assert.
void CatalogEdits::registerUndo(const QString& actionName, std::function<void(CatalogEdits&)> inverse)
{
    if (!m_undo)
        return;
    m_undo->registerUndo(actionName, this, [inverse = std::move(inverse)](QObject* target) {
        Q_ASSERT(QThread::currentThread() == target->thread());
        if (auto* edits = qobject_cast<CatalogEdits*>(target))
            inverse(*edits);
    });
}

// Library membership -------------------------------------------------------------------------

void CatalogEdits::addObjects(const QList<Object3D*>& objects, Library* library)
{
    // Also covers an undo step that runs after its library left the list: the pointer is checked
    // before it is used.
    if (!m_snapshot.isListed(library))
        return;
    QList<Object3D*> members = library->objects();
    QSet<PersistentIdentifier> present = identifiersOf(members);
    QList<Object3D*> added;
    for (Object3D* object : objects) {
        // Skips nulls and current members; as each accepted object joins `present`, an object
        // passed twice is added once.
        if (!object || present.contains(object->persistentModelID()))
            continue;
        present.insert(object->persistentModelID());
        added.append(object);
    }
    if (!added.isEmpty())
        library->setObjects(members + added);
    if (!m_snapshot.saveEdit())
        return;
    // The step holds the newcomers, not the whole request: with A already a member, adding A and B
    // registers the removal of B alone, so undo leaves A in place. A request that adds nobody
    // leaves no empty step.
    if (!added.isEmpty()) {
        registerUndo(AppResources::text("Ajouter à la bibliothèque"),
                     [added, library](CatalogEdits& edits) { edits.removeObjects(added, library); });
    }
    m_snapshot.reloadObjects();
    m_snapshot.reloadLibraries();
}

void CatalogEdits::removeObjects(const QList<Object3D*>& objects, Library* library)
{
    if (!m_snapshot.isListed(library))
        return;
    // Splits the members in their current order into those who stay and those who leave. Objects
    // asked for that were not members end up in neither list, so undo cannot add them by mistake.
    const QSet<PersistentIdentifier> leaving = identifiersOf(objects);
    QList<Object3D*> kept;
    QList<Object3D*> removed;
    for (Object3D* member : library->objects())
        (leaving.contains(member->persistentModelID()) ? removed : kept).append(member);
    if (!removed.isEmpty())
        library->setObjects(kept);
    if (!m_snapshot.saveEdit())
        return;
    if (!removed.isEmpty()) {
        registerUndo(AppResources::text("Retirer de la bibliothèque"),
                     [removed, library](CatalogEdits& edits) { edits.addObjects(removed, library); });
    }
    m_snapshot.reloadObjects();
    m_snapshot.reloadLibraries();
}

// Intersects the library identifiers of the objects and stops early once nothing is shared. With A
// in {1, 2, 3}, B in {2, 3} and C in {3, 4}, the set goes {1, 2, 3}, {2, 3}, {3}. An empty
// selection has no common library.
QList<Library*> CatalogEdits::commonLibraries(const QList<Object3D*>& objects) const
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
    for (qsizetype i = 1; i < objects.size() && !common.isEmpty(); ++i)
        common.intersect(libraryIDs(objects[i]));
    QList<Library*> libraries;
    // Goes through the snapshot's libraries rather than the set, which gives the result the
    // snapshot's order and leaves out a library it does not hold.
    for (Library* library : m_snapshot.libraries()) {
        if (common.contains(library->persistentModelID()))
            libraries.append(library);
    }
    return libraries;
}

// Favourites and grouped metadata ------------------------------------------------------------

void CatalogEdits::setFavorite(bool value, const QList<Object3D*>& objects)
{
    const QList<Object3D*> kept = m_snapshot.presentObjects(objects);
    if (kept.isEmpty())
        return;
    QList<MetadataSnapshot> snapshots;
    snapshots.reserve(kept.size());
    for (Object3D* object : kept) {
        // Captured before the write, and for unchanged objects too. Setting true on A (already a
        // favourite) and B (not one) writes B alone; undo then restores true for A and false for B
        // instead of clearing both.
        snapshots.append(MetadataSnapshot::capture(*object, MetadataSnapshot::favoriteField));
        if (object->isFavorite() != value)
            object->setIsFavorite(value);
    }
    if (!m_snapshot.saveEdit())
        return;
    const char* name = value ? "Ajouter aux favoris" : "Retirer des favoris";
    registerUndo(AppResources::text(name), [snapshots, name](CatalogEdits& edits) {
        edits.restoreMetadata(snapshots, AppResources::text(name));
    });
    postCatalogDidChange();
}

// Applies the non-blank fields to the whole selection as one undo step; a blank text means "leave
// this field as it is", not "clear it". Nothing is saved when all three are blank or no object is
// present any more.
void CatalogEdits::applyBatchMetadata(const QList<Object3D*>& objects, const QString& printerName,
                                          const QString& material, const QString& tag)
{
    const QString printer = printerName.trimmed();
    const QString materialText = material.trimmed();
    const QString tagText = tag.trimmed();
    const QList<Object3D*> kept = m_snapshot.presentObjects(objects);
    if (kept.isEmpty() || (printer.isEmpty() && materialText.isEmpty() && tagText.isEmpty()))
        return;
    // The definition is created ahead of the objects' tags and has no save of its own here: the
    // single saveEdit below covers both.
    if (!tagText.isEmpty())
        createTag(tagText);
    // One bit per field being written, so that undo touches nothing else. A printer and a tag with
    // a blank material give printerField | tagsField, and a material edited since then survives
    // the undo.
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
            // The captured tags are the object's list before this edit. The comparison goes
            // through Tag::isSameName, so a tag already carried under an equivalent spelling is
            // kept as it stands and not added twice.
            const QStringList tags = snapshots.last().tags;
            const bool has = std::any_of(tags.cbegin(), tags.cend(),
                                         [&tagText](const QString& existing) { return Tag::isSameName(existing, tagText); });
            if (!has)
                object->setTags(tags + QStringList{tagText});
        }
        // Announced per object and ahead of the save, as restoreMetadata does too, so listeners
        // must not take this signal as proof that the edit was stored.
        emit objectTextEdited(object);
    }
    if (!m_snapshot.saveEdit())
        return;
    registerUndo(AppResources::text("Modifier la sélection"), [snapshots](CatalogEdits& edits) {
        edits.restoreMetadata(snapshots, AppResources::text("Modifier la sélection"));
    });
    postCatalogDidChange();
}

// Serves both undo and redo: it captures the current values of the same fields, writes the old
// ones back, then registers itself with what it replaced under the same action name. Objects that
// left the catalogue meanwhile are passed over.
void CatalogEdits::restoreMetadata(const QList<MetadataSnapshot>& snapshots, const QString& actionName)
{
    QList<MetadataSnapshot> replaced;
    // Points into `snapshots`, which must stay alive and unchanged until the restore loop is done.
    QList<const MetadataSnapshot*> kept;
    for (const MetadataSnapshot& snapshot : snapshots) {
        if (!m_snapshot.isPresent(snapshot.object))
            continue;
        kept.append(&snapshot);
        replaced.append(MetadataSnapshot::capture(*snapshot.object, snapshot.fields));
    }
    if (kept.isEmpty())
        return;
    for (const MetadataSnapshot* snapshot : kept) {
        snapshot->restore();
        emit objectTextEdited(snapshot->object);
    }
    if (!m_snapshot.saveEdit())
        return;
    m_snapshot.reloadTags();
    registerUndo(actionName,
                 [replaced, actionName](CatalogEdits& edits) { edits.restoreMetadata(replaced, actionName); });
    postCatalogDidChange();
}

// Adds a definition unless one of the same name exists, judged by Tag::isSameName. It does not
// save: the caller has to, as applyBatchMetadata does.
void CatalogEdits::createTag(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const QList<Tag*>& definitions = m_snapshot.tagDefinitions();
    const bool known = std::any_of(definitions.cbegin(), definitions.cend(),
                                   [&trimmed](const Tag* tag) { return Tag::isSameName(tag->name(), trimmed); });
    if (known)
        return;
    auto* tag = new Tag(trimmed, QString::fromLatin1(Tag::defaultColorHex));
    m_snapshot.modelContext().insert(tag);
    // Listing the new tag at once lets a second call with the same name find it without a reload.
    m_snapshot.appendTagDefinition(tag);
}

// Ratings ------------------------------------------------------------------------------------

void CatalogEdits::setRating(qint64 rating, const QList<Object3D*>& objects)
{
    const QList<Object3D*> kept = m_snapshot.presentObjects(objects);
    if (kept.isEmpty())
        return;
    // Clamped before it is kept for the undo step, so a redo applies the value that was really
    // written rather than the raw request.
    const qint64 value = Object3D::clampedRating(rating);
    QList<std::pair<Object3D*, qint64>> pairs;
    pairs.reserve(kept.size());
    for (Object3D* object : kept) {
        pairs.append({object, object->rating()});
        object->setRating(value);
    }
    if (!m_snapshot.saveEdit())
        return;
    registerUndo(AppResources::text("Noter"), [pairs, value](CatalogEdits& edits) { edits.restoreRatings(pairs, value); });
}

// Gives each object its own former rating, while `reapplying` carries the common one for the redo.
// After rating objects of 2 and 5 with 4, undo writes 2 and 5, and its inverse sets 4 on both
// again.
void CatalogEdits::restoreRatings(const QList<std::pair<Object3D*, qint64>>& pairs, qint64 reapplying)
{
    QList<Object3D*> redo;
    redo.reserve(pairs.size());
    for (const auto& [object, rating] : pairs) {
        // Objects no longer present stay in the redo list; setRating filters them when it runs.
        redo.append(object);
        if (m_snapshot.isPresent(object))
            object->setRating(rating);
    }
    if (!m_snapshot.saveEdit())
        return;
    registerUndo(AppResources::text("Noter"), [redo, reapplying](CatalogEdits& edits) { edits.setRating(reapplying, redo); });
}

// Libraries ----------------------------------------------------------------------------------

Library* CatalogEdits::createLibrary(const QString& name, const QList<Object3D*>& objects)
{
    // A null library means the name was refused; that is reported as an error and nothing reaches
    // the store.
    Library* library = Library::madeByUser(name);
    if (!library) {
        m_status.setLastError(AppError::invalidLibraryName());
        return nullptr;
    }
    m_snapshot.modelContext().insert(library);
    library->setObjects(objects);
    if (!m_snapshot.saveEdit())
        return nullptr;
    registerUndo(AppResources::text("Nouvelle bibliothèque"), [library](CatalogEdits& edits) { edits.deleteLibrary(library); });
    m_snapshot.reloadLibraries();
    postCatalogDidChange();
    return library;
}

// Its own inverse: undo calls it with the former name, and that call registers the way back to the
// new one. A name blank after trimming is refused with an error and the library keeps its own.
void CatalogEdits::renameLibrary(Library* library, const QString& name)
{
    if (!m_snapshot.isListed(library))
        return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        m_status.setLastError(AppError::invalidLibraryName());
        return;
    }
    const QString former = library->name();
    library->setName(trimmed);
    if (!m_snapshot.saveEdit())
        return;
    registerUndo(AppResources::text("Renommer la bibliothèque"),
                 [library, former](CatalogEdits& edits) { edits.renameLibrary(library, former); });
    m_snapshot.reloadLibraries();
    postCatalogDidChange();
}

void CatalogEdits::deleteLibrary(Library* library)
{
    if (!m_snapshot.isListed(library))
        return;
    // A sidebar showing this library moves to all objects before the record is deleted, so the
    // selection does not go on naming a library that is gone.
    const SidebarSelection& shown = m_snapshot.selectedSidebarItem();
    if (shown.kind() == SidebarSelection::Kind::library && shown.libraryIdentifier() == library->persistentModelID())
        m_snapshot.setSelectedSidebarItem(SidebarSelection::all());
    // Taken while the record still exists: the undo step works from these copied values, not from
    // the library pointer.
    const LibrarySnapshot snapshot = LibrarySnapshot::of(*library);
    m_snapshot.modelContext().deleteRecord(library);
    if (!m_snapshot.saveEdit())
        return;
    registerUndo(AppResources::text("Supprimer la bibliothèque"),
                 [snapshot](CatalogEdits& edits) { edits.recreateLibrary(snapshot); });
    m_snapshot.reloadObjects();
    m_snapshot.reloadLibraries();
    postCatalogDidChange();
}

// Builds a new record from the values, without the members that have left the catalogue.
// createLibrary does the first save and registers the deletion as the inverse; the second save
// stores the icon, identifier and creation date, which it does not take.
void CatalogEdits::recreateLibrary(const LibrarySnapshot& snapshot)
{
    Library* library = createLibrary(snapshot.name, m_snapshot.presentObjects(snapshot.objects));
    if (!library)
        return;
    library->setIconName(snapshot.iconName);
    library->setLibraryIdentifier(snapshot.libraryIdentifier);
    library->setCreationDate(snapshot.creationDate);
    m_snapshot.saveEdit();
}

// Removal from the catalogue -----------------------------------------------------------------

void CatalogEdits::removeFromCatalog(const QList<Object3D*>& objects)
{
    m_selection.deselect(objects);
    // The search identifiers are read in a pass of their own, before any record is deleted,
    // because the index is updated only after the save, when the objects can no longer be asked.
    QStringList searchIdentifiers;
    for (const Object3D* object : objects) {
        if (object && !object->isDeleted())
            searchIdentifiers.append(object->searchIdentifier());
    }
    for (Object3D* object : objects) {
        if (object && !object->isDeleted())
            m_snapshot.modelContext().deleteRecord(object);
    }
    if (!m_snapshot.saveEdit())
        return;
    // Only what is gone from the store leaves the index.
    m_searchIndex.remove(searchIdentifiers);
    // No undo: the next Ctrl+Z must not undo an older edit as if it undid this one.
    if (m_undo)
        m_undo->forgetSteps();
    m_snapshot.reloadObjects();
    m_snapshot.reloadLibraries();
    postCatalogDidChange();
}

// Print records ------------------------------------------------------------------------------

void CatalogEdits::deletePrintRecord(PrintRecord* record, Object3D* object)
{
    if (!record || !m_snapshot.isPresent(object))
        return;
    // The values are copied before the deletion so that undo can build an equal record.
    const PrintRecordValues values = PrintRecordValues::of(*record);
    // The record is taken off the object's list before it is deleted, so the list does not keep a
    // pointer to it.
    QList<PrintRecord*> records = object->printRecords();
    if (records.removeAll(record) > 0)
        object->setPrintRecords(records);
    m_snapshot.modelContext().deleteRecord(record);
    if (!m_snapshot.saveEdit())
        return;
    registerUndo(AppResources::text("Supprimer l'impression"),
                 [values, object](CatalogEdits& edits) { edits.addPrintRecord(values, object); });
    postCatalogDidChange();
}

// Creates a fresh record, so its inverse captures the new pointer and not that of a record deleted
// earlier. Returns null when the object is gone or the save fails.
PrintRecord* CatalogEdits::addPrintRecord(const PrintRecordValues& values, Object3D* object)
{
    if (!m_snapshot.isPresent(object))
        return nullptr;
    // The record comes back whole: grams, duration and its spool (when the spool is still there).
    auto* record = new PrintRecord(values.printerName, values.qualityRating, values.filamentName, values.date,
                                   values.gramsUsed, values.durationMinutes);
    object->setPrintRecords(object->printRecords() + QList<PrintRecord*>{record});
    // The spool must also belong to this catalogue's model context; otherwise the record is saved
    // without one.
    if (values.spool && !values.spool->isDeleted() && values.spool->modelContext() == &m_snapshot.modelContext())
        record->setSpool(values.spool);
    if (!m_snapshot.saveEdit())
        return nullptr;
    registerUndo(AppResources::text("Ajouter une impression"),
                 [record, object](CatalogEdits& edits) { edits.deletePrintRecord(record, object); });
    return record;
}

void CatalogEdits::updatePrintRecord(PrintRecord* record, const PrintRecordValues& values)
{
    // An undo step may outlive its record: one that is deleted or has no context any more is left
    // alone.
    if (!record || record->isDeleted() || !record->modelContext())
        return;
    const PrintRecordValues former = PrintRecordValues::of(*record);
    values.applyEditableValues(*record);
    if (!m_snapshot.saveEdit())
        return;
    registerUndo(AppResources::text("Modifier l'impression"),
                 [record, former](CatalogEdits& edits) { edits.updatePrintRecord(record, former); });
    postCatalogDidChange();
}

// Cloud storage ------------------------------------------------------------------------------

void CatalogEdits::restoreToOriginalLocation(Object3D* object)
{
    if (!m_snapshot.isPresent(object) || !m_cloudStorage)
        return;
    if (auto restored = m_cloudStorage->restoreToOriginalLocation(*object, m_snapshot.modelContext()); !restored) {
        m_status.setLastError(OperationError(restored.error()));
        return;
    }
    // The file lies elsewhere now: its storage kind is told again, and the views show the change.
    m_insights.insight(*object)->setFileLocation(std::nullopt);
    m_snapshot.bumpRevision();
}

// Starts a copy that reports back through a callback. The identifier is marked as copying until
// then, which refuses a second request for the same object and lets isCopyingToCloudFolder answer
// for the views.
void CatalogEdits::copyToCloudFolder(Object3D* object)
{
    if (!m_snapshot.isPresent(object) || !m_cloudStorage)
        return;
    // A copy of a copy would take the way back to the original file away.
    if (object->isStoredOnCloud() || m_copyingToCloud.contains(object->persistentModelID()))
        return;
    // Kept by value so that the mark can be cleared even if the object is destroyed before the
    // copy ends.
    const PersistentIdentifier identifier = object->persistentModelID();
    m_copyingToCloud.insert(identifier);
    emit cloudCopiesChanged();
    QPointer<CatalogEdits> self(this);
    QPointer<Object3D> copied(object);
    m_cloudStorage->copyToCloudFolder(*object, std::nullopt, m_snapshot.modelContext(),
                                      [self, copied, identifier](Result<QUrl, CloudStorageError> done) {
        // The order matters: first whether this object still exists, then the mark is cleared on
        // success and failure alike, then the error is reported, and last the object is checked
        // before its insight is touched.
        if (!self)
            return;
        self->m_copyingToCloud.remove(identifier);
        emit self->cloudCopiesChanged();
        if (!done) {
            self->m_status.setLastError(OperationError(done.error()));
            return;
        }
        if (!copied)
            return;
        // The file lies in the cloud folder now: its storage kind is told again.
        self->m_insights.insight(*copied)->setFileLocation(std::nullopt);
        self->m_snapshot.bumpRevision();
        // The notice about a file kept twice is shown once, after the first copy.
        if (self->m_cloudStorage && !self->m_cloudStorage->hasShownDuplicateStorageNotice()) {
            self->m_cloudStorage->markDuplicateStorageNoticeShown();
            emit self->duplicateStorageNoticeDue(copied);
        }
    });
}

bool CatalogEdits::isCopyingToCloudFolder(const Object3D* object) const
{
    return object && m_copyingToCloud.contains(object->persistentModelID());
}

/*
 * Checks the edits of the catalogue together with their undo and redo: members, favourites,
 * grouped metadata, ratings, libraries, print records, removal, failed saves and steps that
 * outlive their window. Most tests save and reload their records, edit through edits(), let the
 * event loop close the undo step with nextEvent, then compare the records and the name of the
 * action. That name can change sides: undoing an addition to a library offers a redo named after
 * the removal, while favourites and ratings keep the same name both ways. Some tests also count
 * the notifications of the shared hub, which should come once per successful edit.
 */
#include "CatalogFixture.h"

#include "Shared/AppError.h"
#include "Shared/CatalogUndo.h"
#include "Shared/NotificationHub.h"
#include "Store/FilamentSpool.h"
#include "Store/PrintRecord.h"

#include <QSignalSpy>
#include <QTimeZone>

#include "TestSupport.h"

namespace {

// Lets the registrations of one edit close their undo step, as the event loop does between
// two user actions.
void nextEvent()
{
    // Needed after an edit whose step is checked or undone alone; without it, edits made in a row
    // could end up in the same step.
    QCoreApplication::processEvents();
}

// Every write to a table of the store fails from now on.
void refuseWrites(const CatalogFixture& f, const char* table)
{
    // Two triggers per table, one for UPDATE and one for INSERT. They are written into the store
    // file itself, so the context meets them at its next save. RAISE(ABORT) makes the statement
    // fail with an error. The table name goes into the SQL as it is and also names the triggers,
    // so it must be a plain name, and one call per table is the limit: a second would clash with
    // the existing triggers.
    const QByteArray sql = QByteArray("CREATE TRIGGER refuse_update_") + table + " BEFORE UPDATE ON \"" + table
        + "\" BEGIN SELECT RAISE(ABORT, 'refused'); END; CREATE TRIGGER refuse_insert_" + table
        + " BEFORE INSERT ON \"" + table + "\" BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    TestSupport::runSql(f.dir.filePath(QStringLiteral("default.store")), sql.constData());
}

QStringList memberNames(const CatalogFixture& f, const Library* library)
{
    return f.names(library->objects());
}

// The object leaves the catalogue by another road than this window's removal (a merge of
// duplicates, another computer): the undo steps stay, and meet an object that is gone.
void removeElsewhere(CatalogFixture& f, Object3D* object)
{
    // Goes straight to the context: removeFromCatalog would also forget the undo steps, which
    // these tests need to keep.
    f.context().deleteRecord(object);
    // An ASSERT in a helper leaves only the helper; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(f.context().save().hasValue());
    // Both lists are read again, so the snapshot no longer holds the deleted object.
    f.state->snapshot().reloadObjects();
    f.state->snapshot().reloadLibraries();
}

} // namespace

TEST(CatalogEdits, AddAndRemoveMembersWithUndoAndRedo)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    // A library that never had members: the first add starts its list and is undone whole.
    Library* library = f.addLibrary(QStringLiteral("Vide"), {});
    f.saveAndReload();
    CatalogUndo& undo = f.undoManager;

    // A is given twice but must join once.
    f.state->edits().addObjects({a, b, a}, library);
    nextEvent();
    EXPECT_EQ(memberNames(f, library), (QStringList{"A", "B"}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Ajouter à la bibliothèque"));
    EXPECT_EQ(f.state->edits().commonLibraries({a, b}), QList<Library*>{library});

    // Nothing new: saved, no new step.
    const int steps = undo.manager().count();
    f.state->edits().addObjects({b}, library);
    nextEvent();
    EXPECT_EQ(undo.manager().count(), steps);

    undo.undo();
    EXPECT_TRUE(library->objects().isEmpty());
    // Undoing the addition is a removal, and the redo takes that name; after the redo the first
    // name is back.
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Retirer de la bibliothèque"));
    undo.redo();
    EXPECT_EQ(memberNames(f, library), (QStringList{"A", "B"}));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Ajouter à la bibliothèque"));

    f.state->edits().removeObjects({b}, library);
    nextEvent();
    EXPECT_EQ(memberNames(f, library), QStringList{"A"});
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Retirer de la bibliothèque"));
    // A common library holds every object asked about: with B out, A alone is not enough.
    EXPECT_TRUE(f.state->edits().commonLibraries({a, b}).isEmpty());
    undo.undo();
    EXPECT_EQ(memberNames(f, library), (QStringList{"A", "B"}));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Ajouter à la bibliothèque"));

    // A library this window no longer lists: nothing happens, not even a change.
    auto* unlisted = new Library(QStringLiteral("Ailleurs"), QStringLiteral("folder"));
    // Saved in the store, but the snapshot is not reloaded, so this window does not know the
    // library.
    f.context().insert(unlisted);
    ASSERT_TRUE(f.context().save());
    f.state->edits().addObjects({a}, unlisted);
    EXPECT_TRUE(unlisted->objects().isEmpty());
    EXPECT_FALSE(f.context().hasChanges());
}

TEST(CatalogEdits, UndoingAFavouriteKeepsWhatWasEditedSince)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    // Already a favourite, so the undo has to give each object its own earlier value; clearing the
    // flag on both would be wrong for B.
    b->setIsFavorite(true);
    f.saveAndReload();
    CatalogUndo& undo = f.undoManager;
    // Created after the set-up: the hub is shared, and only what the edit itself sends should be
    // counted.
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);

    f.state->edits().setFavorite(true, {a, b});
    nextEvent();
    EXPECT_TRUE(a->isFavorite());
    // One notification for the whole edit, not one for each object.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Ajouter aux favoris"));

    // Edited in the inspector meanwhile (not an undo step).
    a->setPrinterName(QStringLiteral("Prusa"));
    a->setTags({QStringLiteral("vase")});
    ASSERT_TRUE(f.context().save());

    undo.undo();
    EXPECT_FALSE(a->isFavorite());
    EXPECT_TRUE(b->isFavorite()); // it was one before the edit
    EXPECT_EQ(a->printerName(), QStringLiteral("Prusa"));
    EXPECT_EQ(a->tags(), QStringList{"vase"});
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Ajouter aux favoris"));
    undo.redo();
    EXPECT_TRUE(a->isFavorite());
    EXPECT_EQ(a->printerName(), QStringLiteral("Prusa"));

    f.state->edits().setFavorite(false, {a});
    nextEvent();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Retirer des favoris"));
}

TEST(CatalogEdits, GroupedMetadataAndItsUndo)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    Object3D* c = f.add(QStringLiteral("C"));
    a->setTags({QStringLiteral("Vase")});
    a->setMaterial(QStringLiteral("PLA"));
    // Differs only in case from A's tag and from the text typed below, so both comparisons are put
    // to the test.
    f.addTag(QStringLiteral("VASE"));
    f.saveAndReload();
    CatalogUndo& undo = f.undoManager;

    // Three blank texts: nothing at all.
    f.state->edits().applyBatchMetadata({a, b}, QStringLiteral(" "), QString(), QStringLiteral("\n"));
    nextEvent();
    EXPECT_FALSE(undo.canUndo());

    f.state->edits().applyBatchMetadata({a, b, c}, QStringLiteral("  Mk4 "), QString(), QStringLiteral(" vase "));
    nextEvent();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Modifier la sélection"));
    EXPECT_EQ(a->tags(), QStringList{"Vase"}); // same tag but for case: not added twice
    // B gets the tag as typed, trimmed; the spelling of the existing definition is not copied.
    EXPECT_EQ(b->tags(), QStringList{"vase"});
    EXPECT_EQ(b->printerName(), QStringLiteral("Mk4"));
    EXPECT_EQ(a->material(), QStringLiteral("PLA")); // a blank field is left alone
    EXPECT_EQ(f.state->snapshot().tagDefinitions().size(), 1);  // "VASE" matches: no new definition
    EXPECT_FALSE(f.state->background().pendingReindexIDs().isEmpty());

    // No definition matches this one, so the count goes from 1 to 2.
    f.state->edits().applyBatchMetadata({c}, QString(), QString(), QStringLiteral("Support"));
    nextEvent();
    EXPECT_EQ(f.state->snapshot().tagDefinitions().size(), 2);
    undo.undo();
    EXPECT_EQ(c->tags(), QStringList{"vase"});

    // C leaves the catalogue; the undo of the first edit puts back A and B only.
    removeElsewhere(f, c);
    // This step was made for three objects and finds two: the missing one is passed over and the
    // others are still put back.
    undo.undo();
    EXPECT_EQ(b->printerName(), QString());
    EXPECT_TRUE(b->tags().isEmpty());
    // The edit had not changed A's tags, so undoing it must not take away the tag A had before.
    EXPECT_EQ(a->tags(), QStringList{"Vase"});
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Modifier la sélection"));
    undo.redo();
    EXPECT_EQ(b->printerName(), QStringLiteral("Mk4"));
    EXPECT_EQ(b->tags(), QStringList{"vase"});
}

TEST(CatalogEdits, RatingsAreClampedAndUndone)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    a->setRating(2);
    f.saveAndReload();
    CatalogUndo& undo = f.undoManager;

    // Ratings are kept between 0 and 5: 9 is stored as 5 and -3 as 0. From the initial 2, the
    // stored value goes 4, 5, 0, 5, 0, so each case is a real change and none passes on the value
    // left by the one before.
    const struct {
        qint64 asked;
        qint64 stored;
    } cases[] = {{4, 4}, {9, 5}, {-3, 0}, {5, 5}, {0, 0}};
    for (const auto& c : cases) {
        f.state->edits().setRating(c.asked, {a});
        nextEvent();
        EXPECT_EQ(a->rating(), c.stored) << c.asked;
    }
    // Both objects are at 0 here, A from the last case and B because it was never rated; this is
    // what the undo must bring back.
    f.state->edits().setRating(3, {a, b});
    nextEvent();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Noter"));
    undo.undo();
    EXPECT_EQ(a->rating(), 0);
    EXPECT_EQ(b->rating(), 0);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Noter"));
    undo.redo();
    EXPECT_EQ(a->rating(), 3);
    EXPECT_EQ(b->rating(), 3);
}

TEST(CatalogEdits, LibrariesAreCreatedRenamedDeletedAndComeBack)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.saveAndReload();
    CatalogUndo& undo = f.undoManager;

    // Blank names are refused, and say so.
    EXPECT_EQ(f.state->edits().createLibrary(QStringLiteral("   "), {a}), nullptr);
    ASSERT_TRUE(f.state->status().lastError());
    ASSERT_TRUE(f.state->status().lastError()->as<AppError>());
    EXPECT_EQ(f.state->status().lastError()->as<AppError>()->kind(), AppError::Kind::invalidLibraryName);
    EXPECT_TRUE(f.state->snapshot().libraries().isEmpty());
    EXPECT_FALSE(undo.canUndo());

    Library* library = f.state->edits().createLibrary(QStringLiteral("  Vases  "), {a, b});
    nextEvent();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->name(), QStringLiteral("Vases"));
    EXPECT_EQ(library->iconName(), QStringLiteral("books.vertical.fill"));
    EXPECT_EQ(f.state->snapshot().libraries(), QList<Library*>{library});
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Nouvelle bibliothèque"));

    // A name made of blanks leaves the old one in place; the next call shows that a real name is
    // trimmed before use.
    f.state->edits().renameLibrary(library, QStringLiteral(" \t"));
    EXPECT_EQ(library->name(), QStringLiteral("Vases"));
    f.state->edits().renameLibrary(library, QStringLiteral(" Pots "));
    nextEvent();
    EXPECT_EQ(library->name(), QStringLiteral("Pots"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Renommer la bibliothèque"));
    undo.undo();
    EXPECT_EQ(library->name(), QStringLiteral("Vases"));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Renommer la bibliothèque"));
    undo.redo();
    EXPECT_EQ(library->name(), QStringLiteral("Pots"));

    // Changed on the record directly, and different from the icon given at creation: the undo of
    // the deletion must bring back the library as it stood, not a fresh one with default values.
    library->setIconName(QStringLiteral("cube"));
    ASSERT_TRUE(f.context().save());
    // Copied before the deletion, since the record must not be read afterwards.
    const QString identifier = library->libraryIdentifier();
    const QDateTime created = library->creationDate();
    // The library about to go is the one shown, so the deletion also has to move the sidebar to
    // the whole catalogue.
    f.state->snapshot().setSelectedSidebarItem(SidebarSelection::library(library->persistentModelID()));
    f.state->edits().deleteLibrary(library);
    nextEvent();
    EXPECT_EQ(f.state->snapshot().selectedSidebarItem(), SidebarSelection::all());
    EXPECT_TRUE(f.state->snapshot().libraries().isEmpty());
    EXPECT_EQ(f.state->snapshot().objects().size(), 2); // the objects stay
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Supprimer la bibliothèque"));

    // B leaves the catalogue before the undo: the library comes back with A alone.
    removeElsewhere(f, b);
    undo.undo();
    ASSERT_EQ(f.state->snapshot().libraries().size(), 1);
    Library* back = f.state->snapshot().libraries().first();
    // The undo makes a new record with the old values, identifier included. Only the addresses are
    // compared here; the old pointer is not followed.
    EXPECT_NE(back, library);
    EXPECT_EQ(back->name(), QStringLiteral("Pots"));
    EXPECT_EQ(back->iconName(), QStringLiteral("cube"));
    EXPECT_EQ(back->libraryIdentifier(), identifier);
    EXPECT_EQ(back->creationDate(), created);
    EXPECT_EQ(memberNames(f, back), QStringList{"A"});
    // Undoing a deletion creates a library, so the redo carries the name of a creation.
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Nouvelle bibliothèque"));
    EXPECT_FALSE(f.context().hasChanges());
}

// The removal has no undo, and forgets the steps before it: the next undo must not undo an
// older, unrelated edit as if it undid the removal.
TEST(CatalogEdits, RemovalFromTheCatalogueClearsTheSelectionFirstAndCannotBeUndone)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.addLibrary(QStringLiteral("L"), {a, b});
    f.saveAndReload();
    // An edit of B, which stays in the catalogue: its step would still be possible to undo, so its
    // disappearance below comes from the removal alone.
    f.state->edits().setRating(4, {b});
    nextEvent();
    ASSERT_EQ(f.undoManager.undoMenuTitle(), QStringLiteral("Annuler « Noter »"));
    // Both objects are selected and A is the current one, so the removal must clear the current
    // object but keep B in the selection.
    f.state->selection().setSelectedObjectIDs({a->persistentModelID(), b->persistentModelID()});
    f.state->selection().setSelectedObject(a);
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);

    f.state->edits().removeFromCatalog({a});
    EXPECT_EQ(f.state->selection().selectedObject(), nullptr);
    EXPECT_EQ(f.state->selection().selectedObjectIDs(), QSet<PersistentIdentifier>{b->persistentModelID()});
    EXPECT_EQ(f.names(f.state->snapshot().objects()), QStringList{"B"});
    EXPECT_EQ(f.names(f.state->snapshot().libraries().first()->objects()), QStringList{"B"});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(f.undoManager.canUndo());
    EXPECT_EQ(f.undoManager.undoMenuTitle(), QStringLiteral("Annuler"));
    // With no step left this does nothing, and B keeps its rating of 4.
    f.undoManager.undo();
    EXPECT_EQ(b->rating(), 4);
}

TEST(CatalogEdits, ADeletedPrintRecordComesBackWhole)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    auto* spool = new FilamentSpool(QStringLiteral("Galaxy"), QStringLiteral("PLA"), 1.24, 1.75, 25, QStringLiteral("EUR"), 1000);
    f.context().insert(spool);
    const QDateTime printed = QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc());
    auto* record = new PrintRecord(QStringLiteral("Mk4"), 4, QStringLiteral("Galaxy"), printed, 12.5, 95);
    a->setPrintRecords({record});
    // Linked to a spool so that the undo of the deletion has a relation to restore, not only plain
    // values.
    record->setSpool(spool);
    f.saveAndReload();
    CatalogUndo& undo = f.undoManager;

    // These values cover the printer, the filament, the rating and the date. The grams are not
    // among them and must come through the edit unchanged.
    f.state->edits().updatePrintRecord(record, PrintRecordValues{QStringLiteral("X1"), QStringLiteral("Matte"), 2, printed.addDays(1)});
    nextEvent();
    EXPECT_EQ(record->printerName(), QStringLiteral("X1"));
    EXPECT_EQ(record->gramsUsed(), 12.5);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Modifier l'impression"));
    undo.undo();
    EXPECT_EQ(record->printerName(), QStringLiteral("Mk4"));
    EXPECT_EQ(record->date(), printed);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Modifier l'impression"));
    undo.redo();
    EXPECT_EQ(record->qualityRating(), 2);
    // Back to the first values before the deletion, so the record that returns can be compared
    // with those it was created with.
    undo.undo();

    f.state->edits().deletePrintRecord(record, a);
    nextEvent();
    EXPECT_TRUE(a->printRecords().isEmpty());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Supprimer l'impression"));
    undo.undo();
    ASSERT_EQ(a->printRecords().size(), 1);
    // Read again from its object: the old pointer is not to be used after the deletion.
    const PrintRecord* back = a->printRecords().first();
    EXPECT_EQ(back->printerName(), QStringLiteral("Mk4"));
    EXPECT_EQ(back->filamentName(), QStringLiteral("Galaxy"));
    EXPECT_EQ(back->qualityRating(), 4);
    EXPECT_EQ(back->date(), printed);
    EXPECT_EQ(back->gramsUsed(), 12.5);
    EXPECT_EQ(back->durationMinutes(), 95);
    // The very same spool, not a copy of it.
    EXPECT_EQ(back->spool(), spool);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Ajouter une impression"));
    // The redo has to find the record that the undo put back, and delete that one.
    undo.redo();
    EXPECT_TRUE(a->printRecords().isEmpty());
    EXPECT_FALSE(f.context().hasChanges());
}

TEST(CatalogEdits, AFailedSaveRollsBackAndRegistersNothing)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Library* library = f.addLibrary(QStringLiteral("L"), {});
    f.saveAndReload();
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);
    // Set up after the first save, which needs the inserts itself. Both tables are blocked because
    // favourites and tags are written to one, library names to the other.
    refuseWrites(f, "Object3D");
    refuseWrites(f, "Library");

    f.state->edits().setFavorite(true, {a});
    nextEvent();
    EXPECT_TRUE(f.state->status().lastError());
    EXPECT_FALSE(a->isFavorite()); // rolled back
    EXPECT_FALSE(f.context().hasChanges());
    EXPECT_FALSE(f.state->snapshot().hasUnsavedChanges());
    EXPECT_FALSE(f.undoManager.canUndo());
    // Nobody is told of an edit that did not last.
    EXPECT_EQ(changes.count(), 0);

    // Cleared, so that the error seen next can only come from the creation of the library.
    f.state->status().setLastError(std::nullopt);
    EXPECT_EQ(f.state->edits().createLibrary(QStringLiteral("Neuve"), {a}), nullptr);
    EXPECT_TRUE(f.state->status().lastError());
    EXPECT_EQ(f.names(f.state->snapshot().objects()), QStringList{"A"});
    // The list still holds the earlier library alone: the one that could not be saved leaves no
    // trace.
    EXPECT_EQ(f.state->snapshot().libraries(), QList<Library*>{library});
    f.state->edits().applyBatchMetadata({a}, QString(), QString(), QStringLiteral("Nouveau"));
    EXPECT_TRUE(f.state->snapshot().tagDefinitions().isEmpty()); // the new tag went with the rollback
    EXPECT_TRUE(a->tags().isEmpty());
    f.state->edits().renameLibrary(library, QStringLiteral("Autre"));
    EXPECT_EQ(library->name(), QStringLiteral("L"));
    EXPECT_FALSE(f.undoManager.canUndo());
    EXPECT_EQ(changes.count(), 0);
}

TEST(CatalogEdits, AnUndoAfterItsWindowClosedActsOnTheActiveWindow)
{
    CatalogFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    f.state->edits().setFavorite(true, {a});
    nextEvent();

    // A second window on the same context and the same undo history. It gets no thumbnail
    // renderer, as this test asks for no picture.
    auto other = std::make_unique<LibraryViewModel>(
        f.context(), *f.insights,
        LibraryViewModel::Services{&f.searchIndex, nullptr, &f.deviceFiles, &f.undoManager, &f.defaults});
    other->snapshot().reloadAll();
    LibraryViewModel* active = other.get();
    // Captures the pointer by reference, so the answer follows the variable: setting it to null
    // later is enough to say that no window is left.
    f.undoManager.setActiveTargetProvider([&active]() -> QObject* { return active ? &active->edits() : nullptr; });
    f.state.reset(); // the window that made the edit closes
    // The step was registered by a window that is gone, so it acts through the edits the provider
    // names at the moment of the undo.
    f.undoManager.undo();
    EXPECT_FALSE(a->isFavorite());
    f.undoManager.redo();
    EXPECT_TRUE(a->isFavorite());

    // No catalogue window left: the step does nothing.
    other.reset();
    // Must follow the reset before the next undo: until then the provider would hand out the edits
    // of a destroyed view model.
    active = nullptr;
    f.undoManager.undo();
    // Still the value left by the redo: with no target, the undo changes nothing.
    EXPECT_TRUE(a->isFavorite());
}

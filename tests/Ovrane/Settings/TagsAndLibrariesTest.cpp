/*
 * Exercises the states behind the tags and libraries panes without their widgets, over a real
 * store. A test fills the context, saves, and calls open(), which builds the state and waits for
 * its first background load; it then edits and reads back the context, the copies asked for, the
 * announcements and the save error. Names of tags are compared without regard to case, edits that
 * lose something ask for a copy first, and a failed copy or save is reported and not announced.
 * withCoordinator has to be set before open(), which builds the services, while copiesSucceed is
 * read at each copy and can change at any time.
 */
#include "SettingsFixture.h"

#include "Backup/BackupActor.h"
#include "Backup/BackupCoordinator.h"
#include "Backup/BackupDestinationStore.h"
#include "Catalog/SidebarSelection.h"
#include "Cloud/CatalogDeduplicator.h"
#include "Catalog/ProtectiveCopier.h"
#include "Defaults/UserDefaults.h"
#include "Shared/ProtectionFailure.h"
#include "Settings/LibrarySettingsState.h"
#include "Settings/TagsSettingsState.h"
#include "Store/Library.h"
#include "Store/Tag.h"
#include "Widgets/TagSuggestions.h"
#include "Widgets/TagsFieldView.h"

#include <QSignalSpy>

namespace {

// The state holds callbacks into the fixture; as a member of the derived class it is destroyed
// before the fixture they reach.
struct TagsTest : ::testing::Test, SettingsFixture {
    std::unique_ptr<TagsSettingsState> tags;

    // Builds a new state from the fixture's settings of the moment and waits until it has loaded.
    void open()
    {
        tags = std::make_unique<TagsSettingsState>(editing());
        reconcile();
    }
    // Runs the reconciling and returns once its result is in. A timeout fails the test but leaves
    // only this helper, not the test that called it.
    void reconcile()
    {
        // Made before the call so that it is listening in time; wait() counts only what is emitted
        // while it waits, so the signal has to come through the event loop.
        QSignalSpy loaded(tags.get(), &TagsSettingsState::loaded);
        tags->reconcileTags();
        ASSERT_TRUE(loaded.wait(5000));
    }
    // Compares exactly, case included, so a test can tell the record "pla" from "PLA"; null when
    // the list holds no such spelling.
    Tag* tag(const QString& name)
    {
        for (Tag* listed : tags->tags()) {
            if (listed->name() == name)
                return listed;
        }
        return nullptr;
    }
    // Keeps the state's order, so comparing with a list checks the sorting too.
    QStringList names() const
    {
        QStringList listed;
        for (const Tag* t : tags->tags())
            listed.append(t->name());
        return listed;
    }
    // Goes straight to the context, past the state's check for duplicates, which is how a test can
    // set up twins; nothing is stored before save().
    void addTag(const QString& name, const QString& color = QStringLiteral("#34C759"))
    {
        context().insert(new Tag(name, color));
    }
};

} // namespace

// Two objects carry three spellings of one tag between them, and a second tag has no record yet.
TEST_F(TagsTest, ShowingReconcilesIgnoringCaseAndCountsObjectsOnce)
{
    addTag(QStringLiteral("pla"));
    addObject(QStringLiteral("a"), {QStringLiteral("PLA"), QStringLiteral("Bois")});
    addObject(QStringLiteral("b"), {QStringLiteral("Pla"), QStringLiteral("pla")});
    addObject(QStringLiteral("c"));
    save();
    open();
    // "Bois" had no record: it gets one; "PLA" and "Pla" are the record "pla".
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Bois"), QStringLiteral("pla")}));
    // "b" carries both "Pla" and "pla" but counts once: with "a" that makes 2, not 3.
    EXPECT_EQ(tags->usageCount(*tag(QStringLiteral("pla"))), 2);
    EXPECT_EQ(tags->usageCount(*tag(QStringLiteral("Bois"))), 1);
    // A record made by reconciling gets this colour by itself; no test code chose one for "Bois".
    EXPECT_EQ(tag(QStringLiteral("Bois"))->colorHex(), QStringLiteral("#34C759"));
    EXPECT_EQ(announcements, 0); // reconciling announces nothing
}

// Whether two names are one tag is decided once (Tag::nameKey): the tag editor, a new tag, the
// batch edit, the sidebar's counts and scope, the tags pane, the completions and the merge of
// the twins the mirror brings all agree, where lower-casing and case folding part ways (a final
// sigma; the micro sign, whose capital is the Greek capital mu).
TEST_F(TagsTest, EveryPlaceAgreesOnWhichNamesAreOneTag)
{
    // Each pair: the record's name, and the form an object carries.
    const QList<std::pair<QString, QString>> pairs{
        {QString::fromUtf8("ΚΟΣ"), QString::fromUtf8("κος")},
        {QString(QChar(0x00B5)) + QLatin1Char('m'), QString(QChar(0x039C)) + QLatin1Char('M')},
    };
    // Filled in the order of the pairs, so carriers[i] is the object carrying the second form of
    // pairs[i].
    QList<Object3D*> carriers;
    for (const auto& [record, carried] : pairs) {
        addTag(record);
        carriers.append(addObject(carried, {carried}));
        addObject(record, {record});
    }
    save();
    // The snapshot is reloaded after the save, so its counts include the objects just added.
    state->snapshot().reloadAll();
    open();
    // Taken once, before the loop edits anything, so each pair is checked against the same counts.
    const CatalogCounts counts = state->snapshot().counts();
    // Four objects carry four spellings, yet only two tags are in use.
    EXPECT_EQ(counts.tagsInUse.size(), 2);

    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto& [record, carried] = pairs[i];
        // Names the pair in any failure below, since the checks are the same in each round.
        SCOPED_TRACE(record.toStdString() + " / " + carried.toStdString());

        // The tag editor and the completions.
        TagsFieldView editor;
        // The editor already holds one form, so adding the other is a duplicate: nothing is added,
        // and the spelling that came first stays.
        editor.setTags({carried});
        editor.addTag(record);
        EXPECT_EQ(editor.tags(), QStringList{carried});
        EXPECT_TRUE(TagSuggestions::matching(record, {carried}).isEmpty());

        // A new tag and the batch edit.
        state->edits().createTag(carried);
        // Creating the twin adds no definition: there were two, one for each pair, and there still
        // are.
        EXPECT_EQ(state->snapshot().tagDefinitions().size(), 2);
        // The object already has the tag in its other form, so the batch edit neither adds a
        // second one nor respells it.
        state->edits().applyBatchMetadata({carriers[i]}, QString(), QString(), record);
        EXPECT_EQ(carriers[i]->tags(), QStringList{carried});

        // The sidebar: one row, counting both objects, whose scope shows both.
        EXPECT_TRUE(counts.tagsInUse.contains(record));
        // Either spelling finds the same count: the object carrying the record's form and the one
        // carrying the other.
        EXPECT_EQ(counts.tagCount(record), 2);
        EXPECT_EQ(counts.tagCount(carried), 2);
        // The scope is chosen by the form that is not the record's, the harder case, and still
        // shows both objects.
        state->snapshot().setSelectedSidebarItem(SidebarSelection::tag(carried));
        EXPECT_EQ(state->snapshot().filteredObjects().size(), 2);

        // The tags pane: the record only, used by both objects.
        EXPECT_TRUE(names().contains(record));
        // names() compares exactly, so this shows that reconciling made no record for the second
        // form.
        EXPECT_FALSE(names().contains(carried));
        ASSERT_TRUE(tag(record));
        EXPECT_EQ(tags->usageCount(*tag(record)), 2);
    }
    EXPECT_EQ(names().size(), 2);

    // The mirror brings the other computer's records of the tags: each pair is merged.
    for (const auto& pair : pairs)
        addTag(pair.second);
    // The twins are inserted but not saved; the fetch has to see them in the context for the plan
    // to pair them.
    const auto fetched = context().fetch<Tag>();
    ASSERT_TRUE(fetched);
    // Only the list of tags is filled; the other kinds are left empty, so the plan can speak of
    // tags alone.
    const auto plan = CatalogDeduplicator::plan({}, {}, *fetched, {}, {});
    ASSERT_EQ(plan.tags.size(), 2);
    // Each group is one record and its twin. Comparing by lower-casing alone could leave a pair
    // apart.
    EXPECT_EQ(plan.tags[0].size(), 2);
    EXPECT_EQ(plan.tags[1].size(), 2);
}

// Whatever is typed, the field ends up empty; only a name that is new once trimmed is stored and
// announced.
TEST_F(TagsTest, AddingTrimsIgnoresCaseDuplicatesAndAlwaysClearsTheField)
{
    addTag(QStringLiteral("ABS"));
    save();
    open();
    // The first is "ABS" once trimmed and compared without case; the other two have nothing left
    // after trimming.
    for (const char* typed : {"  abs  ", "   ", ""}) {
        tags->setNewTagName(QString::fromUtf8(typed));
        tags->addTag();
        EXPECT_TRUE(tags->newTagName().isEmpty());
    }
    EXPECT_EQ(context().fetchCount<Tag>().value(), 1);
    EXPECT_EQ(announcements, 0);
    tags->setNewTagName(QStringLiteral("  PETG "));
    tags->addTag();
    EXPECT_EQ(context().fetchCount<Tag>().value(), 2);
    EXPECT_EQ(announcements, 1);
    // Adding loses nothing, so no protective copy is asked for.
    EXPECT_TRUE(copies.isEmpty());
}

// Only the case of the name changes, so no other record is involved and nothing is lost; that is
// why no copy is expected.
TEST_F(TagsTest, PlainRenameRewritesEveryCaseWithoutACopy)
{
    addTag(QStringLiteral("pla"));
    // The renamed tag comes second here, to show that it keeps its place in the list.
    auto* a = addObject(QStringLiteral("a"), {QStringLiteral("x"), QStringLiteral("pla")});
    auto* b = addObject(QStringLiteral("b"), {QStringLiteral("Pla")});
    addObject(QStringLiteral("c"), {QStringLiteral("x")});
    save();
    open();
    // Forgets what was indexed so far, so the list below belongs to the rename alone.
    indexed.clear();
    // The new name is trimmed before use: the objects receive "PLA" without the spaces.
    tags->renameTag(tag(QStringLiteral("pla")), QStringLiteral("  PLA "));
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(a->tags(), (QStringList{QStringLiteral("x"), QStringLiteral("PLA")}));
    EXPECT_EQ(b->tags(), QStringList{QStringLiteral("PLA")});
    EXPECT_EQ(indexed, (QStringList{QStringLiteral("a"), QStringLiteral("b")})); // once each, the others untouched
    EXPECT_EQ(announcements, 1);
    // The rename saves by itself; the test never calls save() after it.
    EXPECT_FALSE(context().hasChanges());
    // The exact current name, or blank, changes nothing.
    tags->renameTag(tag(QStringLiteral("PLA")), QStringLiteral("PLA"));
    tags->renameTag(tag(QStringLiteral("PLA")), QStringLiteral("  "));
    // Still the one announcement of the real rename above.
    EXPECT_EQ(announcements, 1);
}

// The new name belongs to another record, so one of the two disappears: a merge, which asks for a
// copy first.
TEST_F(TagsTest, RenamingOntoAnotherTagMergesBehindACopy)
{
    addTag(QStringLiteral("PLA"), QStringLiteral("#FF0000"));
    addTag(QStringLiteral("PETG"));
    auto* both = addObject(QStringLiteral("both"), {QStringLiteral("PETG"), QStringLiteral("PLA"), QStringLiteral("z")});
    save();
    open();
    // "pla" differs from "PLA" only in case, and that is enough to make this a merge.
    tags->renameTag(tag(QStringLiteral("PETG")), QStringLiteral("pla"));
    EXPECT_EQ(copies, QList<BackupReason>{BackupReason::beforeMerge});
    // PETG becomes "pla" where it stood, and the "PLA" after it is dropped as the same tag: three
    // tags become two, in their old order.
    EXPECT_EQ(both->tags(), (QStringList{QStringLiteral("pla"), QStringLiteral("z")}));
    // Refreshes the list and the usage counts before they are read.
    reconcile();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("PLA"), QStringLiteral("z")}));
    // The record renamed onto survives with its own spelling and colour; the one renamed is gone.
    EXPECT_EQ(tag(QStringLiteral("PLA"))->colorHex(), QStringLiteral("#FF0000"));
    EXPECT_EQ(tags->usageCount(*tag(QStringLiteral("PLA"))), 1);
}

// Three deletions in turn: a tag nobody uses, a used tag whose copy fails, then the same tag with
// a copy that succeeds.
TEST_F(TagsTest, DeletionTakesACopyOnlyForATagInUseAndAFailedCopyChangesNothing)
{
    addTag(QStringLiteral("unused"));
    addTag(QStringLiteral("pla"));
    auto* object = addObject(QStringLiteral("a"), {QStringLiteral("PLA"), QStringLiteral("b"), QStringLiteral("Pla"), QStringLiteral("c")});
    save();
    open(); // "b" and "c" get their records
    // "unused" and "pla" were added by hand, and reconciling made the records for "b" and "c": 4
    // in all.
    EXPECT_EQ(context().fetchCount<Tag>().value(), 4);
    tags->deleteTag(tag(QStringLiteral("unused")));
    // No object carries the tag, so its deletion takes nothing from the objects and needs no copy.
    EXPECT_TRUE(copies.isEmpty());
    EXPECT_EQ(context().fetchCount<Tag>().value(), 3);

    // Takes effect although the state is already built, because the copier reads the flag each
    // time it is called.
    copiesSucceed = false;
    tags->deleteTag(tag(QStringLiteral("pla")));
    // The attempt is recorded even though it fails: the copy is asked for before anything is
    // deleted.
    EXPECT_EQ(copies, QList<BackupReason>{BackupReason::beforeErase});
    ASSERT_TRUE(tags->saveError().has_value());
    // The copier's last error is what explains the refusal to the user.
    EXPECT_EQ(*tags->saveError(), ProtectionFailure::description(QStringLiteral("Le disque est plein.")));
    // All four tags are still on the object, and the three records are still there.
    EXPECT_EQ(object->tags().size(), 4);
    EXPECT_EQ(context().fetchCount<Tag>().value(), 3);

    copiesSucceed = true;
    tags->clearSaveError();
    tags->deleteTag(tag(QStringLiteral("pla")));
    // Both "PLA" and "Pla" go with the record "pla"; the other two keep their order.
    EXPECT_EQ(object->tags(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(context().fetchCount<Tag>().value(), 2);
}

TEST_F(TagsTest, WithoutCoordinatorMergesAndDeletionsGoAheadWithoutACopy)
{
    // Has to come before open(), where the services are built; after that the flag would change
    // nothing.
    withCoordinator = false;
    addTag(QStringLiteral("a"));
    addTag(QStringLiteral("b"));
    addObject(QStringLiteral("o"), {QStringLiteral("a"), QStringLiteral("b")});
    save();
    open();
    // "B" is the existing tag "b", so this is a merge, and with no copier to ask it happens at
    // once.
    tags->renameTag(tag(QStringLiteral("a")), QStringLiteral("B"));
    EXPECT_EQ(context().fetchCount<Tag>().value(), 1);
    reconcile();
    // The lookup is exact, so it also relies on the surviving record having kept the name "b" and
    // not the typed "B".
    tags->deleteTag(tag(QStringLiteral("b")));
    EXPECT_EQ(context().fetchCount<Tag>().value(), 0);
}

// A profile where no backup destination was ever chosen: the merge goes ahead behind a copy
// kept on this computer, and the choice is still the user's.
TEST_F(TagsTest, AMergeOnAFreshProfileIsProtectedByACopyOnThisComputer)
{
    // Hides the fixture's defaults of the same name, and is emptied so that no destination is
    // chosen in it.
    UserDefaults defaults(QStringLiteral("TagsMergeFreshProfile"));
    defaults.clear();
    // Inside the fixture's own folder, so the copy stays with the test's other files.
    const QString privateFolder = dir.filePath(QStringLiteral("Sauvegardes"));
    BackupDestinationStore destination(defaults, privateFolder);
    BackupCoordinator coordinator(*container, &destination, QStringLiteral("2.0"));
    addTag(QStringLiteral("a"));
    addTag(QStringLiteral("b"));
    addObject(QStringLiteral("o"), {QStringLiteral("a"), QStringLiteral("b")});
    save();
    CatalogueEditing made = editing();
    // The real copier takes the place of the fixture's, which is why the state is built here and
    // not by open().
    made.copier = ProtectiveCopier::of(&coordinator);
    tags = std::make_unique<TagsSettingsState>(made);
    reconcile();
    tags->renameTag(tag(QStringLiteral("a")), QStringLiteral("B"));
    // This copy takes real time, unlike the fixture's, which answers at once. The wait also ends
    // on an error, so that a failure reports its text instead of running to the limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return context().fetchCount<Tag>().value() == 1 || tags->saveError(); }, 20000));
    EXPECT_FALSE(tags->saveError()) << tags->saveError().value_or(QString()).toStdString();
    EXPECT_EQ(context().fetchCount<Tag>().value(), 1);
    ASSERT_EQ(coordinator.backups().size(), 1);
    // Exactly one copy was made, and it carries the reason of a merge.
    EXPECT_EQ(coordinator.backups().first().reason, BackupReason::beforeMerge);
    EXPECT_TRUE(coordinator.backups().first().url.toLocalFile().startsWith(privateFolder));
    // Still empty: falling back to this computer does not count as the user's choice.
    EXPECT_FALSE(destination.kind());
    // Stopped before the coordinator and the destination go out of scope.
    coordinator.actor().stop();
}

TEST_F(TagsTest, AFailedSaveShowsTheErrorAndAnnouncesNothing)
{
    addTag(QStringLiteral("pla"));
    save();
    open();
    // Set up after save(), whose own write of the tag has to go through.
    refuseWrites("Tag");
    tags->renameTag(tag(QStringLiteral("pla")), QStringLiteral("PLA"));
    ASSERT_TRUE(tags->saveError().has_value());
    // The text given to RAISE in the trigger comes back through the store to the state's error.
    EXPECT_TRUE(tags->saveError().value_or(QString()).contains(QStringLiteral("disque plein")))
        << tags->saveError().value_or(QString()).toStdString();
    // Nothing reached the store, so the rest of the application is not told of a change.
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(tag(QStringLiteral("PLA"))->name(), QStringLiteral("PLA")); // kept in the context, unsaved
}

namespace {

// Its state member hides the fixture's member of the same name, which the tag tests use for the
// snapshot and the edits; here the name means the libraries pane's state.
struct LibrariesTest : ::testing::Test, SettingsFixture {
    std::unique_ptr<LibrarySettingsState> state;
    void open()
    {
        state = std::make_unique<LibrarySettingsState>(editing());
        reload();
    }
    // Listens first, then reloads, then waits. An edit is followed by this call when the test
    // needs the new list.
    void reload()
    {
        QSignalSpy loaded(state.get(), &LibrarySettingsState::loaded);
        state->reloadLibraries();
        ASSERT_TRUE(loaded.wait(5000));
    }
    QStringList names() const
    {
        QStringList listed;
        for (const Library* library : state->libraries())
            listed.append(library->name());
        return listed;
    }
};

} // namespace

// Numbers in names sort by value, names are trimmed, and blank ones are ignored.
TEST_F(LibrariesTest, LibrariesAreListedInNaturalOrderWithTheirCounts)
{
    auto* tens = new Library(QStringLiteral("pièces 10"), QStringLiteral("books.vertical.fill"));
    context().insert(tens);
    // Each object is inserted in the context by addObject() before the library, itself already
    // inserted, takes it in.
    tens->setObjects({addObject(QStringLiteral("a")), addObject(QStringLiteral("b"))});
    context().insert(new Library(QStringLiteral("Pièces 2"), QStringLiteral("books.vertical.fill")));
    save();
    open();
    // 2 comes before 10 by value; as plain text, ignoring case, "10" would come first because "1"
    // sorts before "2".
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Pièces 2"), QStringLiteral("pièces 10")}));
    // The list is sorted, so index 1 is "pièces 10", the library that was inserted first.
    EXPECT_EQ(state->objectCount(*state->libraries().at(1)), 2);
    EXPECT_EQ(state->objectCount(*state->libraries().at(0)), 0);

    state->addLibrary(QStringLiteral("  Nouvelle \n"));
    // Only blanks: no library is made and nothing is announced, so the count below stays at 1.
    state->addLibrary(QStringLiteral("   "));
    reload();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Nouvelle"), QStringLiteral("Pièces 2"), QStringLiteral("pièces 10")}));
    // A library added by name alone gets this icon by itself.
    EXPECT_EQ(state->libraries().first()->iconName(), QStringLiteral("books.vertical.fill"));
    EXPECT_EQ(announcements, 1);

    state->renameLibrary(state->libraries().first(), QStringLiteral("Pièces 2"));
    reload();
    // Unlike a tag, a library renamed to an existing name is not merged with it.
    EXPECT_EQ(names().count(QStringLiteral("Pièces 2")), 2); // duplicate names are allowed
}

// A library is only a grouping: deleting it leaves its objects in the store, and a copy is needed
// only when there is a grouping to lose.
TEST_F(LibrariesTest, DeletingKeepsTheObjectsAndCopiesFirstOnlyWhenTheLibraryHoldsSome)
{
    auto* full = new Library(QStringLiteral("Pleine"), QStringLiteral("books.vertical.fill"));
    context().insert(full);
    full->setObjects({addObject(QStringLiteral("a")), addObject(QStringLiteral("b")), addObject(QStringLiteral("c"))});
    context().insert(new Library(QStringLiteral("Vide"), QStringLiteral("books.vertical.fill")));
    save();
    open();
    state->removeLibrary(state->libraries().at(1)); // Vide
    EXPECT_TRUE(copies.isEmpty());
    // The list must be read again so that first() below is the library that remains.
    reload();

    copiesSucceed = false;
    state->removeLibrary(state->libraries().first());
    // Only the full library asked for a copy, and it did so before being removed.
    EXPECT_EQ(copies, QList<BackupReason>{BackupReason::beforeErase});
    ASSERT_TRUE(state->saveError().has_value());
    // The copier's reason comes last in the message, on a line of its own.
    EXPECT_TRUE(state->saveError().value_or(QString()).endsWith(QStringLiteral("\nLe disque est plein.")));
    EXPECT_EQ(context().fetchCount<Library>().value(), 1);

    copiesSucceed = true;
    state->removeLibrary(state->libraries().first());
    EXPECT_EQ(context().fetchCount<Library>().value(), 0);
    // The three objects outlive the library that held them.
    EXPECT_EQ(context().fetchCount<Object3D>().value(), 3);
}

// The same rule as for tags: a refused write leaves the edit in memory with an error shown.
TEST_F(LibrariesTest, AFailedSaveKeepsTheEditAndShowsTheError)
{
    context().insert(new Library(QStringLiteral("A"), QStringLiteral("books.vertical.fill")));
    save();
    open();
    // Comes after save(), so the library is stored and only the rename is refused.
    refuseWrites("Library");
    state->renameLibrary(state->libraries().first(), QStringLiteral("B"));
    ASSERT_TRUE(state->saveError().has_value());
    // The object in the context keeps the new name although the store refused it, so the user's
    // typing is not lost.
    EXPECT_EQ(state->libraries().first()->name(), QStringLiteral("B"));
    EXPECT_EQ(announcements, 0);
}

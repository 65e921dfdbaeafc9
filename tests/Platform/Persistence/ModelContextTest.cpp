/*
 * Runs records through a real SQLite store: they are inserted, linked, changed and saved, then
 * often read again after the store is reopened, since only that shows what reached the file. A
 * save made by another context reaches the main one when its thread processes events. Rows may
 * also be read on a worker thread and adopted by the main context, which needs a watch to take
 * account of saves made in between. Plain SQLite connections alter or lock stores from outside,
 * and the last tests cover which files a container opens, migrates or refuses.
 */
#include "TestSchema.h"
#include "TestSupport.h"

#include "Persistence/Database.h"
#include "Persistence/Observation.h"
#include "Persistence/SchemaSql.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <numeric>
#include <optional>
#include <random>
#include <thread>

using namespace TestSchema;

namespace {

// A store in a temporary folder that can be closed and opened again within one test. The folder is
// declared first so that the container is destroyed, and its file closed, before the folder is
// removed.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    QString path() const { return dir.filePath(QStringLiteral("default.store")); }
    void open(int busyTimeout = 5000)
    {
        // Closes the previous container before the same file is opened again. Records taken from
        // it belong to the past, so tests fetch theirs anew after each call.
        container.reset();
        StoreConfiguration configuration = StoreConfiguration::file(path());
        configuration.busyTimeoutMilliseconds = busyTimeout;
        auto opened = ModelContainer::open(schema(), configuration);
        // A failed assertion leaves only this function: the test goes on with an empty container.
        ASSERT_TRUE(opened) << opened.error().description().toStdString();
        container = std::move(*opened);
    }
    ModelContext& context() { return container->mainContext(); }
};

// Fetches owners and hands them out as test records. The static cast relies on the test schema
// making its records as TestRecord.
QList<TestRecord*> fetchOwners(ModelContext& context, const FetchDescriptor<>& descriptor = {})
{
    auto owners = context.fetchRecords(QStringLiteral("Owner"), descriptor);
    EXPECT_TRUE(owners) << owners.error().message.toStdString();
    QList<TestRecord*> typed;
    for (Record* record : owners.value())
        typed.append(static_cast<TestRecord*>(record));
    return typed;
}

// Reads one text property from each record, in list order. Property numbers belong to an entity,
// so lists of groups have to pass groupName instead of the default.
QStringList names(const QList<TestRecord*>& records, int property = ownerName)
{
    QStringList list;
    for (TestRecord* record : records)
        list.append(record->value(property).toString());
    return list;
}

} // namespace

TEST(ModelContext, NewRecordsReadTheirDeclaredDefaultsAndEveryTypeSurvivesAReopen)
{
    auto* fresh = makeOwner(QStringLiteral("fresh"));
    EXPECT_EQ(fresh->value(ownerCount).toLongLong(), 7);
    // A comparison of values would accept an integer here; the type shows that the default is a
    // real number.
    EXPECT_EQ(fresh->value(ownerRatio).metaType(), QMetaType::fromType<double>());
    EXPECT_FALSE(fresh->value(ownerDate).isValid());
    EXPECT_FALSE(fresh->value(ownerBlob).isValid());
    EXPECT_TRUE(fresh->value(ownerTags).toStringList().isEmpty());
    EXPECT_TRUE(fresh->relatedRecords(ownerItems).isEmpty());
    EXPECT_FALSE(fresh->persistentModelID().isValid());
    // Never inserted, so no context owns it and the test deletes it itself.
    delete fresh;

    Store store;
    store.open();
    auto* owner = makeOwner(QStringLiteral("Dragon « articulé »"));
    // The odd 123 milliseconds would be lost if dates were stored in whole seconds.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    owner->setValue(ownerCount, -42);
    owner->setValue(ownerRatio, 0.1);
    owner->setValue(ownerFlag, true);
    owner->setValue(ownerDate, date);
    owner->setValue(ownerLink, QUrl::fromLocalFile(QStringLiteral("/tmp/a b/é.stl")));
    // An empty element and one with quotes would go wrong if the list were simply joined with a
    // separator.
    owner->setValue(ownerTags, QStringList{"x", "", "\"quoted\"", "é"});
    // The length is given because the data starts with a zero byte, where the constructor would
    // otherwise stop.
    owner->setValue(ownerBlob, QByteArray("\0\1\2", 3));
    store.context().insert(owner);
    // The identifier is valid from the insertion on, before anything is written to the store.
    EXPECT_TRUE(owner->persistentModelID().isValid());
    EXPECT_TRUE(store.context().hasChanges());
    ASSERT_TRUE(store.context().save());
    EXPECT_FALSE(store.context().hasChanges());
    // Copied before the store is reopened, as the record goes with its context.
    const PersistentIdentifier identifier = owner->persistentModelID();

    store.open();
    const QList<TestRecord*> owners = fetchOwners(store.context());
    ASSERT_EQ(owners.size(), 1);
    TestRecord* read = owners.first();
    EXPECT_EQ(read->persistentModelID(), identifier);
    EXPECT_EQ(read->value(ownerName).toString(), QStringLiteral("Dragon « articulé »"));
    EXPECT_EQ(read->value(ownerCount).toLongLong(), -42);
    EXPECT_EQ(read->value(ownerRatio).toDouble(), 0.1);
    EXPECT_TRUE(read->value(ownerFlag).toBool());
    EXPECT_EQ(read->value(ownerDate).toDateTime(), date);
    EXPECT_EQ(read->value(ownerLink).toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/a b/é.stl")));
    EXPECT_EQ(read->value(ownerTags).toStringList(), (QStringList{"x", "", "\"quoted\"", "é"}));
    EXPECT_EQ(read->value(ownerBlob).toByteArray(), QByteArray("\0\1\2", 3));
    EXPECT_FALSE(read->value(ownerOptionalCount).isValid());
}

TEST(ModelContext, MaterialisedRecordsKeepStoredValuesSilently)
{
    Store store;
    store.open();
    auto* owner = makeOwner(QStringLiteral("stored"));
    owner->setValue(ownerCount, 3);
    store.context().insert(owner);
    ASSERT_TRUE(store.context().save());
    store.open();
    auto records = fetchOwners(store.context());
    ASSERT_EQ(records.size(), 1);
    // Attached after the fetch, so it hears whatever the first reads of the values would announce.
    // Filling in stored values is no change and must stay silent.
    QSignalSpy changes(records.first(), &Record::didChange);
    EXPECT_EQ(records.first()->value(ownerName).toString(), QStringLiteral("stored"));
    EXPECT_EQ(records.first()->value(ownerCount).toLongLong(), 3); // not the declared 7
    EXPECT_EQ(changes.count(), 0);
}

TEST(ModelContext, OneLiveObjectPerRowAndIdentifiersWithAStableText)
{
    Store store;
    store.open();
    auto* owner = makeOwner(QStringLiteral("one"));
    store.context().insert(owner);
    ASSERT_TRUE(store.context().save());
    const auto first = fetchOwners(store.context());
    const auto second = fetchOwners(store.context());
    ASSERT_EQ(first.size(), 1);
    // A later fetch gives back the very object that was inserted, so edits made through one
    // pointer are seen through the others.
    EXPECT_EQ(first.first(), owner);
    EXPECT_EQ(second.first(), owner);

    const QString text = owner->persistentModelID().toText();
    const auto parsed = PersistentIdentifier::fromText(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, owner->persistentModelID());
    auto found = store.context().record(*parsed);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, owner);
    EXPECT_EQ(qHash(*parsed), qHash(owner->persistentModelID()));

    // Refused in turn: an empty text, a missing key, a zero, negative or signed key, a space in
    // the entity name, an extra part, another scheme, and a key too large for 64 bits.
    for (const char* bad : {"", "x-ovrane-record://S/Owner", "x-ovrane-record://S/Owner/0", "x-ovrane-record://S/Owner/-3",
                            "x-ovrane-record://S/Owner/+3", "x-ovrane-record://S/Own er/3", "x-ovrane-record://S/Owner/3/4",
                            "http://S/Owner/3", "x-ovrane-record://S/Owner/99999999999999999999"}) {
        EXPECT_FALSE(PersistentIdentifier::fromText(QString::fromUtf8(bad))) << bad;
    }
    // An identifier of another store names nothing here.
    PersistentIdentifier foreign = owner->persistentModelID();
    foreign.storeIdentifier = QStringLiteral("OTHER");
    // The lookup itself succeeds with a null record: a record that is not here is no error.
    EXPECT_EQ(store.context().record(foreign).value(), nullptr);
}

TEST(ModelContext, RelationshipsStayConsistentOnBothSidesAndPersist)
{
    Store store;
    store.open();
    ModelContext& context = store.context();
    auto* alice = makeOwner(QStringLiteral("alice"));
    auto* bob = makeOwner(QStringLiteral("bob"));
    // The qualifier is needed: inside its own initialiser, the plain name would already mean the
    // new variable instead of the entity.
    auto* item = new TestRecord(TestSchema::item);
    auto* red = new TestRecord(TestSchema::group);
    auto* blue = new TestRecord(TestSchema::group);
    red->setValue(groupName, QStringLiteral("red"));
    blue->setValue(groupName, QStringLiteral("blue"));
    // Only alice is inserted by hand; the item, the groups and bob have to follow through their
    // links.
    context.insert(alice);
    // Linking detached records to a record of the context brings them in.
    alice->setRelatedRecords(ownerItems, {item});
    EXPECT_EQ(item->modelContext(), &context);
    EXPECT_EQ(item->relatedRecord(itemOwner), alice);
    alice->setRelatedRecords(ownerGroups, {red, blue});
    // Only alice's side was set; the group's list of members follows from it.
    EXPECT_EQ(red->relatedRecords(groupMembers), QList<Record*>{alice});
    bob->setRelatedRecords(ownerGroups, {red}); // bob is detached: red's context takes him
    EXPECT_EQ(bob->modelContext(), &context);
    EXPECT_EQ(red->relatedRecords(groupMembers), (QList<Record*>{alice, bob}));

    // Setting the to-one side moves the item from alice's list to bob's.
    item->setRelatedRecord(itemOwner, bob);
    EXPECT_TRUE(alice->relatedRecords(ownerItems).isEmpty());
    EXPECT_EQ(bob->relatedRecords(ownerItems), QList<Record*>{item});
    ASSERT_TRUE(context.save());

    // Removing alice from one group leaves her in the other.
    red->setRelatedRecords(groupMembers, {bob});
    EXPECT_EQ(alice->relatedRecords(ownerGroups), QList<Record*>{blue});
    ASSERT_TRUE(context.save());

    store.open();
    // Sorted by name, so alice comes first and bob second, whatever order they were stored in.
    const auto owners = fetchOwners(store.context(), {{}, {{ownerName, true}}});
    ASSERT_EQ(owners.size(), 2);
    TestRecord* a = owners[0];
    TestRecord* b = owners[1];
    EXPECT_EQ(names(a->relatedRecordsAs<TestRecord>(ownerGroups), groupName), QStringList{"blue"});
    EXPECT_EQ(names(b->relatedRecordsAs<TestRecord>(ownerGroups), groupName), (QStringList{"red"}));
    EXPECT_EQ(b->relatedRecords(ownerItems).size(), 1);
    EXPECT_TRUE(a->relatedRecords(ownerItems).isEmpty());
    Record* storedItem = b->relatedRecords(ownerItems).first();
    EXPECT_EQ(storedItem->relatedRecord(itemOwner), b);
    // Assigning an empty list unlinks without deleting.
    b->setRelatedRecords(ownerItems, {});
    EXPECT_EQ(storedItem->relatedRecord(itemOwner), nullptr);
    EXPECT_FALSE(storedItem->isDeleted());
    ASSERT_TRUE(store.context().save());
    // The unlinked item still has its row after the save: leaving an owner is not a deletion.
    EXPECT_EQ(store.context().fetchCount(QStringLiteral("Item")).value(), 1);
}

TEST(ModelContext, DeleteRulesCascadeAndNullify)
{
    Store store;
    store.open();
    ModelContext& context = store.context();
    auto* owner = makeOwner(QStringLiteral("owner"));
    auto* group = new TestRecord(TestSchema::group);
    context.insert(owner);
    context.insert(group);
    QList<Record*> items;
    for (int i = 0; i < 3; ++i)
        items.append(new TestRecord(TestSchema::item));
    // The owner gets three items. The group will get five members: this owner and m0 to m3.
    owner->setRelatedRecords(ownerItems, items);
    QList<Record*> members{owner};
    for (int i = 0; i < 4; ++i)
        members.append(makeOwner(QStringLiteral("m%1").arg(i)));
    group->setRelatedRecords(groupMembers, members);
    ASSERT_TRUE(context.save());

    // Reopen so that nothing is loaded: the rules must load what they touch.
    store.open();
    ModelContext& fresh = store.context();
    auto groups = fresh.fetchRecords(QStringLiteral("Group")).value();
    ASSERT_EQ(groups.size(), 1);
    // Deleting the group only cuts its links, so all five owners must remain, each with an empty
    // list of groups.
    fresh.deleteRecord(groups.first());
    EXPECT_TRUE(groups.first()->isDeleted());
    const auto owners = fetchOwners(fresh);
    ASSERT_EQ(owners.size(), 5);
    for (TestRecord* member : owners)
        EXPECT_TRUE(member->relatedRecords(ownerGroups).isEmpty());
    ASSERT_TRUE(fresh.save());
    // The record is marked as deleted at once but leaves its context only with the save; the
    // object itself can still be asked afterwards.
    EXPECT_EQ(groups.first()->modelContext(), nullptr);

    // On an empty result, value(0) gives a null pointer, which the next line catches instead of
    // reading past the list.
    TestRecord* first = fetchOwners(fresh, {Predicate<>::equal(ownerName, QStringLiteral("owner"))}).value(0);
    ASSERT_NE(first, nullptr);
    // Unlike the group's, this deletion takes the linked items along: three items go and the four
    // other owners stay.
    fresh.deleteRecord(first);
    EXPECT_EQ(fresh.fetchCount(QStringLiteral("Item")).value(), 0); // pending deletions count
    ASSERT_TRUE(fresh.save());

    store.open();
    EXPECT_EQ(store.context().fetchCount(QStringLiteral("Owner")).value(), 4);
    EXPECT_EQ(store.context().fetchCount(QStringLiteral("Item")).value(), 0);
    EXPECT_EQ(store.context().fetchCount(QStringLiteral("Group")).value(), 0);
    // No join row or orphan is left behind.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.path().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Asked through plain SQLite, past the context, since rows of a join table would not show in
    // the counts of records.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM \"Group_members\"", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(ModelContext, DeletingAnItemLeavesItsOwnerWithOneFewer)
{
    Store store;
    store.open();
    auto* owner = makeOwner(QStringLiteral("owner"));
    auto* kept = new TestRecord(TestSchema::item);
    auto* dropped = new TestRecord(TestSchema::item);
    store.context().insert(owner);
    owner->setRelatedRecords(ownerItems, {kept, dropped});
    ASSERT_TRUE(store.context().save());
    store.context().deleteRecord(dropped);
    // The owner's list loses the item as soon as it is deleted, without waiting for the save. The
    // deletion does not climb to the owner.
    EXPECT_EQ(owner->relatedRecords(ownerItems), QList<Record*>{kept});
    EXPECT_FALSE(owner->isDeleted());
    ASSERT_TRUE(store.context().save());
    store.open();
    EXPECT_EQ(fetchOwners(store.context()).first()->relatedRecords(ownerItems).size(), 1);
}

TEST(ModelContext, FetchFiltersAndSortsIncludingUnsavedChanges)
{
    Store store;
    store.open();
    ModelContext& context = store.context();
    const QStringList stored{"Pièce 10", "pièce 2", "Axe", "zèbre", "Écrou"};
    // The count of each owner is its position in the list, from 0 for the first to 4 for the last;
    // the filters below rely on it.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        auto* owner = makeOwner(stored[i]);
        owner->setValue(ownerCount, i);
        context.insert(owner);
    }
    ASSERT_TRUE(context.save());

    const FetchDescriptor<> byName{{}, {{ownerName, true}}};
    // The order ignores case, places accented letters beside their plain ones and compares digits
    // as numbers, so 2 comes before 10. Comparing bytes would put Écrou last and "Pièce 10" ahead
    // of "pièce 2".
    EXPECT_EQ(names(fetchOwners(context, byName)), (QStringList{"Axe", "Écrou", "pièce 2", "Pièce 10", "zèbre"}));
    // Highest count first and at most two records: counts 4 and 3.
    const FetchDescriptor<> descending{{}, {{ownerCount, false}}, 2};
    EXPECT_EQ(names(fetchOwners(context, descending)), (QStringList{"Écrou", "zèbre"}));

    // Keeps counts 0 and 1, which are "Pièce 10" and "pièce 2".
    const Predicate<> small = Predicate<>::compare(ownerCount, PredicateOperator::less, 2);
    EXPECT_EQ(names(fetchOwners(context, {small, {{ownerName, true}}})), (QStringList{"pièce 2", "Pièce 10"}));
    // The search text is in capitals and still matches both spellings. With no sort asked, the
    // records come in the order they were inserted.
    EXPECT_EQ(names(fetchOwners(context, {Predicate<>::containsText(ownerName, QStringLiteral("PIÈCE"))})),
              (QStringList{"Pièce 10", "pièce 2"}));
    // Counts 2, 3 and 4 pass the negated filter, and comparing with an invalid value matches a
    // date that was never set.
    EXPECT_EQ(names(fetchOwners(context, {!small && Predicate<>::equal(ownerDate, QVariant())})).size(), 3);
    EXPECT_EQ(context.fetchCount(QStringLiteral("Owner"), {small}).value(), 2);

    // Unsaved changes: a changed record is tested as it is now, an inserted one is found.
    TestRecord* axe = fetchOwners(context, {Predicate<>::equal(ownerName, QStringLiteral("Axe"))}).value(0);
    ASSERT_NE(axe, nullptr);
    axe->setValue(ownerCount, 0);
    auto* added = makeOwner(QStringLiteral("Ajout"));
    added->setValue(ownerCount, 1);
    context.insert(added);
    TestRecord* first = fetchOwners(context, {Predicate<>::equal(ownerName, QStringLiteral("Pièce 10"))}).value(0);
    context.deleteRecord(first);
    // Axe enters the filter with its new count of 0, Ajout with 1, and "Pièce 10" leaves it by
    // being deleted. Over all owners, one more and one fewer make five again.
    EXPECT_EQ(names(fetchOwners(context, {small, {{ownerName, true}}})), (QStringList{"Ajout", "Axe", "pièce 2"}));
    EXPECT_EQ(context.fetchCount(QStringLiteral("Owner"), {small}).value(), 3);
    EXPECT_EQ(context.fetchCount(QStringLiteral("Owner")).value(), 5);

    // Requests the schema cannot answer are reported, not turned into empty lists.
    EXPECT_EQ(context.fetchRecords(QStringLiteral("Nothing")).error().kind, PersistenceError::Kind::invalidRequest);
    // Property 99 does not exist, and a blob has no order to sort by.
    EXPECT_FALSE(context.fetchRecords(QStringLiteral("Owner"), {Predicate<>::equal(99, 1)}));
    EXPECT_FALSE(context.fetchRecords(QStringLiteral("Owner"), {{}, {{ownerBlob, true}}}));
}

TEST(ModelContext, NewStoresTakeLargePagesAndOlderStoresKeepTheirs)
{
    QTemporaryDir folder;
    const auto pageSize = [](Database& database) {
        auto statement = database.prepare(QStringLiteral("PRAGMA page_size"));
        EXPECT_TRUE(statement && statement->step().value());
        return statement->int64(0);
    };
    // A store written with SQLite's default pages, as every store was before.
    const QString older = folder.filePath("older.store");
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(older.toUtf8().constData(), &handle), SQLITE_OK);
        // The page size has to be set before the first table is made, since it is then fixed in
        // the file.
        ASSERT_EQ(sqlite3_exec(handle, "PRAGMA page_size=4096; CREATE TABLE t(v); INSERT INTO t VALUES (42);", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(handle);
    }
    auto reopened = Database::open(older, {});
    ASSERT_TRUE(reopened);
    EXPECT_EQ(pageSize(*reopened), 4096);
    // Writing and then summing 42 and 43 shows that the older file stays usable, not merely that
    // it can be opened.
    ASSERT_TRUE(reopened->execute(QStringLiteral("INSERT INTO t VALUES (43)")));
    auto sum = reopened->prepare(QStringLiteral("SELECT sum(v) FROM t"));
    ASSERT_TRUE(sum && sum->step().value());
    EXPECT_EQ(sum->int64(0), 85);

    auto created = Database::open(folder.filePath("new.store"), {});
    ASSERT_TRUE(created);
    // A table is created before asking, so that the size reported is that of a database which has
    // been written.
    ASSERT_TRUE(created->execute(QStringLiteral("CREATE TABLE t(v)")));
    EXPECT_EQ(pageSize(*created), 16384);
}

TEST(ModelContext, AFailedFetchIsReported)
{
    Store store;
    store.open();
    // The table goes away through another connection while the context still knows the entity, so
    // the request is valid and it is the read that fails.
    TestSupport::runSql(store.path(), "DROP TABLE \"Item\"");
    auto items = store.context().fetchRecords(QStringLiteral("Item"));
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().kind, PersistenceError::Kind::fetchFailed);
    EXPECT_FALSE(items.error().description().isEmpty());
    EXPECT_FALSE(store.context().fetchCount(QStringLiteral("Item")));
}

TEST(ModelContext, RowScansReadSeveralColumnsAtOnceAndStopWhenAsked)
{
    Store store;
    store.open();
    for (const char* name : {"a", "b", "c"}) {
        TestRecord* owner = makeOwner(QString::fromLatin1(name));
        owner->setValue(ownerTags, QStringList{QString::fromLatin1(name).toUpper(), QStringLiteral("x")});
        store.context().insert(owner);
    }
    ASSERT_TRUE(store.context().save());
    QStringList seen;
    // Values arrive in the order the columns are asked for, not in the order of the schema: tags
    // first here, then the name.
    auto scanned = store.context().forEachStoredRow(QStringLiteral("Owner"), {QStringLiteral("tags"), QStringLiteral("name")},
                                                    [&](qint64 key, const QList<QVariant>& values) {
                                                        EXPECT_GT(key, 0);
                                                        seen.append(values[1].toString() + u'=' + values[0].toStringList().join(u','));
                                                        // Returning false ends the scan. After the second
                                                        // row the size is 2, so the third is not visited.
                                                        return seen.size() < 2;
                                                    });
    ASSERT_TRUE(scanned);
    // The scan was given no order, so the rows are sorted here and the first may be any of the
    // three.
    seen.sort();
    EXPECT_EQ(seen.size(), 2); // stopped after the second row
    EXPECT_TRUE(QStringList({QStringLiteral("a=A,x"), QStringLiteral("b=B,x"), QStringLiteral("c=C,x")}).contains(seen.first()));
    // A relationship, an externally stored value or an unknown name is no column.
    for (const char* property : {"items", "blob", "nothing"}) {
        auto refused = store.context().forEachStoredRow(QStringLiteral("Owner"), {QStringLiteral("name"), QString::fromLatin1(property)},
                                                        [](qint64, const QList<QVariant>&) { return true; });
        ASSERT_FALSE(refused) << property;
        EXPECT_EQ(refused.error().kind, PersistenceError::Kind::invalidRequest) << property;
    }
}

// A fetch or a read of rows whose token is cancelled stops (between rows) and fails as
// cancelled, handing out nothing.
TEST(ModelContext, AReadWhoseTokenIsCancelledStopsAndFailsAsCancelled)
{
    QTemporaryDir dir;
    auto container = ModelContainer::open(schema(), StoreConfiguration::file(dir.filePath(QStringLiteral("default.store"))));
    ASSERT_TRUE(container);
    for (int i = 0; i < 600; ++i)
        (*container)->mainContext().insert(makeOwner(QStringLiteral("o%1").arg(i)));
    ASSERT_TRUE((*container)->mainContext().save());
    auto worker = (*container)->makeContext();
    ASSERT_TRUE(worker);

    CancellationSource before;
    // Cancelled before the call, so the result does not depend on timing.
    before.cancel();
    FetchDescriptor<> descriptor;
    descriptor.cancellation = before;
    const auto fetched = (*worker)->fetchRecords(QStringLiteral("Owner"), descriptor);
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(fetched.error().isCancellation());
    // The parallel read takes its token from the same descriptor and must fail in the same way.
    const auto read = ModelContext::readRowsInParallel(**container, QStringLiteral("Owner"), descriptor);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().isCancellation());

    // The context serves later reads as ever.
    EXPECT_EQ((*worker)->fetchRecords(QStringLiteral("Owner")).value().size(), 600);
}

TEST(ModelContext, AFailedSaveKeepsTheChangesPendingAndReportsTheError)
{
    Store store;
    // A wait of 50 milliseconds makes the blocked save give up soon; with the default it would
    // take 5 seconds.
    store.open(50);
    auto* owner = makeOwner(QStringLiteral("pending"));
    store.context().insert(owner);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store.path().toUtf8().constData(), &other), SQLITE_OK);
    // The second connection holds the write lock until its rollback, so the save finds the store
    // busy.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    QSignalSpy saved(&store.context(), &ModelContext::didSave);
    auto result = store.context().save();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, PersistenceError::Kind::busy);
    // Nothing was written, so the changes must stay pending and no save may be announced;
    // otherwise the later save would have nothing to write.
    EXPECT_TRUE(store.context().hasChanges());
    EXPECT_EQ(saved.count(), 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same changes are saved again with nothing set anew, once the lock is gone.
    ASSERT_TRUE(store.context().save());
    EXPECT_FALSE(store.context().hasChanges());
    store.open();
    EXPECT_EQ(names(fetchOwners(store.context())), QStringList{"pending"});
}

// A fetched record decodes its values from the row when they are first read: an edit, a
// rollback, a deletion or a merge before any read must not lose or change what was stored.
TEST(ModelContext, ValuesReadFromTheRowLateAreTheStoredOnes)
{
    Store store;
    store.open();
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    // Gives both owners the same date, link and tags, so that a single check serves for them and
    // only name and count differ.
    const auto fill = [&](TestRecord* owner, qint64 count) {
        owner->setValue(ownerCount, count);
        owner->setValue(ownerDate, date);
        owner->setValue(ownerLink, QUrl(QStringLiteral("https://example.org/a%20b")));
        owner->setValue(ownerTags, QStringList{"un", "deux"});
        store.context().insert(owner);
    };
    fill(makeOwner(QString()), 1);
    fill(makeOwner(QStringLiteral("gone")), 2);
    ASSERT_TRUE(store.context().save());
    const auto expectStored = [&](TestRecord* owner, const QString& name, qint64 count) {
        EXPECT_EQ(owner->value(ownerName).toString(), name);
        EXPECT_EQ(owner->value(ownerCount).toLongLong(), count);
        EXPECT_EQ(owner->value(ownerDate).toDateTime(), date);
        EXPECT_EQ(owner->value(ownerLink).toUrl(), QUrl(QStringLiteral("https://example.org/a%20b")));
        EXPECT_EQ(owner->value(ownerTags).toStringList(), (QStringList{"un", "deux"}));
        EXPECT_FALSE(owner->value(ownerOptionalCount).isValid());
    };

    store.open();
    const QList<TestRecord*> owners = fetchOwners(store.context());
    ASSERT_EQ(owners.size(), 2);
    TestRecord* kept = owners[0];
    TestRecord* deleted = owners[1];
    kept->setValue(ownerCount, 9); // before anything was read
    store.context().rollback();
    // The rollback has to find the stored count of 1, although the record had not read it when 9
    // was written over it.
    expectStored(kept, QString(), 1);

    // Only the name is written; the check after the next reopening shows that the other columns
    // kept their values.
    kept->setValue(ownerName, QStringLiteral("renamed"));
    store.context().deleteRecord(deleted);
    ASSERT_TRUE(store.context().save());
    EXPECT_EQ(deleted->modelContext(), nullptr);
    // After the save the row is gone from the store and the record has no context, so its values
    // can only come from what the fetch kept.
    expectStored(deleted, QStringLiteral("gone"), 2); // read from its own row, without a context

    // Another context's save is merged into a record never read here.
    store.open();
    ModelContext& main = store.context();
    // None of its values is read before the merge, so the new count has to be combined with a row
    // that is still undecoded.
    TestRecord* mainOwner = fetchOwners(main).first();
    auto worker = store.container->makeContext();
    ASSERT_TRUE(worker);
    auto* workerOwner = static_cast<TestRecord*>((*worker)->fetchRecords(QStringLiteral("Owner")).value().first());
    workerOwner->setValue(ownerCount, 5);
    ASSERT_TRUE((*worker)->save());
    QCoreApplication::processEvents(); // the main context takes in the worker's save
    expectStored(mainOwner, QStringLiteral("renamed"), 5);
}

// A fetch that reads only some columns: the rest of a row is read when first asked, for the
// records fetched next to it in one go; edits, rollbacks, deletions and merges before that
// read keep what was stored, and a row gone from the store leaves its unread values absent.
TEST(ModelContext, RecordsFetchedWithSomeColumnsReadTheRestOfTheirRowLater)
{
    Store store;
    store.open();
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    constexpr int count = 700; // several batches
    for (int i = 0; i < count; ++i) {
        // Padding the number to four digits makes the order by name the order by number, so
        // positions in the list can be worked out below.
        auto* owner = makeOwner(QStringLiteral("o%1").arg(i, 4, 10, QLatin1Char('0')));
        owner->setValue(ownerCount, i);
        owner->setValue(ownerDate, date.addSecs(i));
        owner->setValue(ownerLink, QUrl(QStringLiteral("https://example.org/%1").arg(i)));
        owner->setValue(ownerTags, QStringList{QStringLiteral("t%1").arg(i)});
        store.context().insert(owner);
    }
    ASSERT_TRUE(store.context().save());
    // Checks everything but the name, that is, the columns the narrow fetch leaves out.
    const auto expectStored = [&](TestRecord* owner, int i) {
        EXPECT_EQ(owner->value(ownerCount).toLongLong(), i);
        EXPECT_EQ(owner->value(ownerDate).toDateTime(), date.addSecs(i));
        EXPECT_EQ(owner->value(ownerLink).toUrl(), QUrl(QStringLiteral("https://example.org/%1").arg(i)));
        EXPECT_EQ(owner->value(ownerTags).toStringList(), QStringList{QStringLiteral("t%1").arg(i)});
    };
    // Reads only the names, in descending order. With all 700 rows present, position p holds
    // number 699 - p.
    const auto fetchNames = [](ModelContext& context) {
        FetchDescriptor<> descriptor({}, {SortDescriptor<>{ownerName, false}});
        descriptor.propertiesToFetch = {ownerName};
        return fetchOwners(context, descriptor);
    };
    // Deletes rows through another connection, so the open context is not told about it.
    const auto removeRows = [&](const QString& condition) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(store.path().toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, ("DELETE FROM Owner WHERE " + condition).toUtf8().constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    };

    // Read late, in batches of the fetch's order (names descending here).
    store.open();
    QList<TestRecord*> owners = fetchNames(store.context());
    ASSERT_EQ(owners.size(), count);
    EXPECT_EQ(owners[0]->value(ownerName).toString(), QStringLiteral("o0699"));
    expectStored(owners[0], 699);
    // Its neighbours in the list were read with it: their rows may go, their values stay.
    removeRows(QStringLiteral("count >= 600 OR count < 100"));
    expectStored(owners[1], 698);
    // The hundredth record still has its values although its row is gone, so the first read must
    // have brought in at least a hundred rows.
    expectStored(owners[99], 600);
    // Far in the list: not read yet and gone from the store, so absent like a deleted record's.
    TestRecord* vanished = owners[650];
    // The name came with the fetch and survives; the rest would have needed the row, so it reads
    // as absent and not as the declared default.
    EXPECT_EQ(vanished->value(ownerName).toString(), QStringLiteral("o0049"));
    EXPECT_FALSE(vanished->value(ownerCount).isValid());
    EXPECT_FALSE(vanished->value(ownerTags).isValid());
    ASSERT_TRUE(store.context().save());

    // Written, rolled back and deleted before the rest was read.
    store.open();
    // With o0599 now the highest, position p holds number 599 - p.
    owners = fetchNames(store.context());
    ASSERT_EQ(owners.size(), 500); // o0100 … o0599, descending
    TestRecord* renamed = owners[0];   // o0599
    TestRecord* counted = owners[300]; // o0299
    TestRecord* rolledBack = owners[450];
    TestRecord* deleted = owners[480];
    // The stored count was never read here, so the rollback cannot take it from the record and has
    // to leave it to be read from the store.
    rolledBack->setValue(ownerCount, -1);
    store.context().rollback();
    expectStored(rolledBack, 149);
    // Two records with one edit each on top of a row only partly read: saving must write that
    // property and leave the unread ones as they are.
    renamed->setValue(ownerName, QStringLiteral("renamed"));
    counted->setValue(ownerCount, 77);
    store.context().deleteRecord(deleted); // o0119
    ASSERT_TRUE(store.context().save());
    // Its other columns were unread when it was deleted, so they have to be fetched before the
    // save removes the row.
    expectStored(deleted, 119); // read before its row went

    store.open();
    owners = fetchOwners(store.context(), FetchDescriptor<>({}, {SortDescriptor<>{ownerName, true}}));
    ASSERT_EQ(owners.size(), 499);
    // In ascending order "renamed" comes after all the names that start with o.
    EXPECT_EQ(owners.last()->value(ownerName).toString(), QStringLiteral("renamed"));
    expectStored(owners.last(), 599);
    const auto found = std::find_if(owners.cbegin(), owners.cend(), [](TestRecord* owner) {
        return owner->value(ownerName).toString() == QStringLiteral("o0299");
    });
    ASSERT_NE(found, owners.cend());
    EXPECT_EQ((*found)->value(ownerCount).toLongLong(), 77);
    EXPECT_EQ((*found)->value(ownerDate).toDateTime(), date.addSecs(299));
    EXPECT_EQ((*found)->value(ownerTags).toStringList(), QStringList{QStringLiteral("t299")});

    // Another context's saves merged before the rest was read: an update and a deletion.
    store.open();
    owners = fetchNames(store.context());
    // The renamed record now leads the descending list, in the place o0599 had, so position p
    // still holds 599 - p down to the deleted o0119.
    TestRecord* updated = owners[10];  // o0589
    TestRecord* doomed = owners[400]; // o0199
    auto worker = store.container->makeContext();
    ASSERT_TRUE(worker);
    // The worker has an object of its own for this row; nothing is shared with the main context
    // but the identifier.
    auto* there = static_cast<TestRecord*>((*worker)->record(updated->persistentModelID()).value());
    there->setValue(ownerCount, 5);
    (*worker)->deleteRecord((*worker)->record(doomed->persistentModelID()).value());
    ASSERT_TRUE((*worker)->save());
    QCoreApplication::processEvents();
    // The count comes from the merge, while the link, never read before, comes from the row as the
    // other context left it.
    EXPECT_EQ(updated->value(ownerCount).toLongLong(), 5);
    EXPECT_EQ(updated->value(ownerLink).toUrl(), QUrl(QStringLiteral("https://example.org/589")));
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_EQ(doomed->modelContext(), nullptr);
    // The name was fetched before the row went and stays; the count was not, and there is no row
    // left to ask.
    EXPECT_EQ(doomed->value(ownerName).toString(), QStringLiteral("o0199"));
    EXPECT_FALSE(doomed->value(ownerCount).isValid());
    // What a merge brings in is already in the store, so it must not count as something to save.
    EXPECT_FALSE(store.context().hasChanges());
    EXPECT_EQ(fetchNames(store.context()).size(), 498);
}

TEST(ModelContext, RollbackRestoresStoredValuesAndDropsInserts)
{
    Store store;
    store.open();
    ModelContext& context = store.context();
    auto* owner = makeOwner(QStringLiteral("before"));
    auto* item = new TestRecord(TestSchema::item);
    context.insert(owner);
    owner->setRelatedRecords(ownerItems, {item});
    ASSERT_TRUE(context.save());

    // Leaves one change of each sort pending: an edited value, a new record and a deletion that
    // also empties the owner's list.
    owner->setValue(ownerName, QStringLiteral("after"));
    auto* added = makeOwner(QStringLiteral("added"));
    context.insert(added);
    context.deleteRecord(item);
    EXPECT_TRUE(owner->relatedRecords(ownerItems).isEmpty());
    // Attached after the edits, so it counts only what the rollback announces.
    QSignalSpy announced(owner, &Record::didChange);
    context.rollback();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(owner->value(ownerName).toString(), QStringLiteral("before"));
    EXPECT_EQ(owner->relatedRecords(ownerItems), QList<Record*>{item});
    EXPECT_FALSE(item->isDeleted());
    // The new record leaves the context on rollback but the object can still be asked, here for
    // its missing context.
    EXPECT_EQ(added->modelContext(), nullptr);
    EXPECT_GE(announced.count(), 2); // the name and the items list
    EXPECT_EQ(names(fetchOwners(context)), QStringList{"before"});
    // With everything undone, the save has to succeed without bringing back the deletion or the
    // insertion.
    ASSERT_TRUE(context.save());
}

TEST(ModelContext, EveryWriteIsAnnouncedBeforeAndAfterAndReadsAreTracked)
{
    auto* owner = makeOwner(QStringLiteral("same"));
    QStringList events;
    // Each handler notes the property number and the name as it reads at that moment, so the lines
    // show the order of the signals and the value in force.
    QObject::connect(owner, &Record::willChange, [&](int p) { events << QStringLiteral("will %1 %2").arg(p).arg(owner->value(ownerName).toString()); });
    QObject::connect(owner, &Record::didChange, [&](int p) { events << QStringLiteral("did %1 %2").arg(p).arg(owner->value(ownerName).toString()); });
    owner->setValue(ownerName, QStringLiteral("same")); // unchanged, still announced
    EXPECT_EQ(events, (QStringList{"will 0 same", "did 0 same"}));
    events.clear();
    // Changing the value in place counts as one write: one signal before and one after.
    owner->modifyValue(ownerTags, [](QVariant& tags) { tags = QStringList{"a"}; });
    EXPECT_EQ(events.size(), 2);

    int calls = 0;
    // Two reads of one property are reported as a single access.
    const auto accesses = Observation::track([&] { (void)owner->value(ownerCount); (void)owner->value(ownerCount); });
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses.front().property, int(ownerCount));
    // Reading the count in the first function ties the second one to it. Writing the name calls
    // nothing, the first write of the count calls it, and the second does not: the notice is given
    // once.
    auto token = Observation::withObservationTracking([&] { (void)owner->value(ownerCount); }, [&] { ++calls; });
    owner->setValue(ownerName, QStringLiteral("other"));
    EXPECT_EQ(calls, 0);
    owner->setValue(ownerCount, 1);
    owner->setValue(ownerCount, 2);
    EXPECT_EQ(calls, 1);
    delete owner;
}

TEST(ModelContext, LargeBlobsAreReadOnlyWhenAsked)
{
    Store store;
    store.open();
    auto* owner = makeOwner(QStringLiteral("thumb"));
    owner->setValue(ownerBlob, QByteArray(30000, 'x'));
    store.context().insert(owner);
    ASSERT_TRUE(store.context().save());
    store.open();
    const auto owners = fetchOwners(store.context());
    ASSERT_EQ(owners.size(), 1);
    // The blob goes away behind the context's back: had the fetch read it, the record would
    // still hold it.
    TestSupport::runSql(store.path(), "DELETE FROM \"Owner_blob\"");
    EXPECT_FALSE(owners.first()->value(ownerBlob).isValid());

    // A written blob goes back; a cleared one is removed.
    owners.first()->setValue(ownerBlob, QByteArray("new"));
    ASSERT_TRUE(store.context().save());
    store.open();
    EXPECT_EQ(fetchOwners(store.context()).first()->value(ownerBlob).toByteArray(), QByteArray("new"));
    // An invalid value means no blob, which is not the same as an empty one.
    fetchOwners(store.context()).first()->setValue(ownerBlob, QVariant());
    ASSERT_TRUE(store.context().save());
    store.open();
    EXPECT_FALSE(fetchOwners(store.context()).first()->value(ownerBlob).isValid());
}

TEST(ModelContext, ExternalValuesCarryTheirDigestAndOlderStoresGainIt)
{
    Store store;
    store.open();
    auto* owner = makeOwner(QStringLiteral("thumb"));
    owner->setValue(ownerBlob, QByteArray("abc"));
    store.context().insert(owner);
    ASSERT_TRUE(store.context().save());
    // Kept as a number because the record itself goes away when the store is closed below.
    const qint64 key = owner->primaryKey();
    // Collects the digest of each stored blob by the key of its owner. The context is looked up at
    // each call, so this works after the store is reopened.
    const auto digests = [&] {
        QHash<qint64, QByteArray> found;
        EXPECT_TRUE(store.context().forEachExternalDigest(QStringLiteral("Owner"), QStringLiteral("blob"),
                                                          [&](qint64 k, QByteArrayView d) { found.insert(k, d.toByteArray()); }));
        return found;
    };
    EXPECT_EQ(digests().value(key), QCryptographicHash::hash("abc", QCryptographicHash::Sha256));

    // A store written before digests were kept: the column comes back empty at the next open.
    store.container.reset();
    TestSupport::runSql(store.path(), "ALTER TABLE \"Owner_blob\" DROP COLUMN digest");
    store.open();
    // The row must be listed even without a digest, or a reader could not learn which ones to fill
    // in.
    ASSERT_TRUE(digests().contains(key));
    EXPECT_TRUE(digests().value(key).isEmpty());

    // A digest filled in by a reader is kept only while the store is the one it read; one
    // that exists is never replaced.
    const QByteArray filled = QCryptographicHash::hash("abc", QCryptographicHash::Sha256);
    // Reads the digests, lets another connection write if asked, then tries to store a digest
    // within the same read. Returns whether the call was accepted. The read is ended in each case,
    // so that the next one sees the store as it is by then.
    const auto fill = [&](const QByteArray& digest, const char* meanwhile) {
        EXPECT_TRUE(store.context().beginReading());
        EXPECT_EQ(digests().size(), 1); // the read starts here
        if (meanwhile)
            TestSupport::runSql(store.path(), meanwhile);
        const bool kept = store.context().fillExternalDigests(QStringLiteral("Owner"), QStringLiteral("blob"), {{key, digest}}).hasValue();
        store.context().endReading();
        return kept;
    };
    // The outside write touches only a name, not the blob, and still voids the digest: what counts
    // is that the store changed since the read began.
    EXPECT_FALSE(fill(filled, "UPDATE \"Owner\" SET name = 'renamed'"));
    EXPECT_TRUE(digests().value(key).isEmpty());
    EXPECT_TRUE(fill(filled, nullptr));
    // Accepted, yet without effect: success does not mean that the digest given is the one now
    // stored.
    EXPECT_TRUE(fill(QByteArray(32, 'x'), nullptr));
    EXPECT_EQ(digests().value(key), filled);

    // Values are read for the keys asked only.
    QList<qint64> visited;
    // A key without a blob is skipped without an error, so only the second one is visited.
    ASSERT_TRUE(store.context().forEachExternalValue(QStringLiteral("Owner"), QStringLiteral("blob"), {key + 100, key},
                                                     [&](qint64 k, QByteArrayView bytes) {
                                                         visited.append(k);
                                                         EXPECT_EQ(bytes, QByteArrayView("abc"));
                                                     }));
    EXPECT_EQ(visited, QList<qint64>{key});
    // A name is stored in the owner's own row and has no digest, so the request is refused.
    EXPECT_FALSE(store.context().forEachExternalDigest(QStringLiteral("Owner"), QStringLiteral("name"), [](qint64, QByteArrayView) {}));
}

TEST(ModelContext, AWorkerContextSavesAndTheMainContextTakesItIn)
{
    Store store;
    store.open();
    ModelContext& main = store.context();
    auto* owner = makeOwner(QStringLiteral("shared"));
    auto* doomed = makeOwner(QStringLiteral("doomed"));
    main.insert(owner);
    main.insert(doomed);
    ASSERT_TRUE(main.save());
    // The worker thread is given identifiers, not records: a record belongs to its context and
    // must be looked up again in the other one.
    const PersistentIdentifier ownerId = owner->persistentModelID();
    const PersistentIdentifier doomedId = doomed->persistentModelID();
    QSignalSpy nameChanges(owner, &Record::didChange);

    // Carries the outcome out of the thread. It stays false on each early return, and it is read
    // only after the join.
    bool workerOk = false;
    std::thread worker([&] {
        auto context = store.container->makeContext();
        if (!context)
            return;
        auto* there = static_cast<TestRecord*>((*context)->record(ownerId).value());
        Record* gone = (*context)->record(doomedId).value();
        // Also gives up if the worker was handed the main context's own object, which two threads
        // would then share.
        if (!there || !gone || there == owner)
            return;
        there->setValue(ownerName, QStringLiteral("renamed"));
        auto* item = new TestRecord(TestSchema::item);
        there->setRelatedRecords(ownerItems, {item});
        (*context)->deleteRecord(gone);
        workerOk = bool((*context)->save());
    });
    worker.join();
    ASSERT_TRUE(workerOk);
    EXPECT_EQ(owner->value(ownerName).toString(), QStringLiteral("shared")); // not yet taken in
    // Attached before events are processed, because the merge takes place during that call.
    QSignalSpy merged(&main, &ModelContext::didMerge);
    QCoreApplication::processEvents();
    // One save by the worker makes one merge, although it changed, added and deleted records.
    ASSERT_EQ(merged.count(), 1);
    EXPECT_EQ(owner->value(ownerName).toString(), QStringLiteral("renamed"));
    EXPECT_EQ(owner->relatedRecords(ownerItems).size(), 1);
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_GE(nameChanges.count(), 1);
    EXPECT_FALSE(main.hasChanges());
    EXPECT_EQ(main.fetchCount(QStringLiteral("Owner")).value(), 1);
}

TEST(ModelContext, MergingKeepsChangesMadeHere)
{
    Store store;
    store.open();
    auto* owner = makeOwner(QStringLiteral("a"));
    store.context().insert(owner);
    ASSERT_TRUE(store.context().save());
    owner->setValue(ownerCount, 100); // pending here
    auto other = store.container->makeContext();
    ASSERT_TRUE(other);
    auto* there = (*other)->record(owner->persistentModelID()).value();
    // Collides with the pending count of the main context, while the name was changed only here.
    there->setValue(ownerCount, 5);
    there->setValue(ownerName, QStringLiteral("b"));
    ASSERT_TRUE((*other)->save());
    // The change set is written by hand instead of waiting for events: the store it comes from and
    // one updated record with the names of its changed properties.
    store.context().mergeChanges({store.container->storeIdentifier(), {},
                                  {{owner->persistentModelID(), {"count", "name"}}}, {}});
    // A value with an unsaved change here wins over the merged one; the other property of the same
    // record is taken in.
    EXPECT_EQ(owner->value(ownerCount).toLongLong(), 100);
    EXPECT_EQ(owner->value(ownerName).toString(), QStringLiteral("b"));
}

namespace {

// Reads the rows of a fetch the way a worker does: a context of its own on another thread.
StoredRows readOnAWorker(ModelContainer& container, const QString& entity, const FetchDescriptor<>& descriptor,
                         const QList<int>& decoded = {})
{
    // Carries the rows across the threads, and is read only after the join. If the worker fails it
    // stays empty, the test is marked as failed, and an empty result lets it go on.
    std::optional<StoredRows> rows;
    std::thread worker([&] {
        auto context = container.makeContext();
        if (!context)
            return;
        auto read = (*context)->readRows(entity, descriptor, decoded);
        if (read)
            rows = std::move(*read);
    });
    worker.join();
    EXPECT_TRUE(rows);
    return rows ? std::move(*rows) : StoredRows{};
}

// Turns rows into records of the given context and gives up the rows. The watch must cover the
// time since they were read, so that saves made meanwhile are taken into account.
QList<TestRecord*> adopted(ModelContext& context, StoredRows rows, quint64 watch)
{
    auto records = context.adoptRows(std::move(rows), watch);
    EXPECT_TRUE(records) << records.error().message.toStdString();
    QList<TestRecord*> typed;
    for (Record* record : records.value())
        typed.append(static_cast<TestRecord*>(record));
    return typed;
}

} // namespace

TEST(ModelContext, RowsReadOnAWorkerBecomeTheRecordsAFetchHereWouldGive)
{
    Store store;
    store.open();
    ModelContext& main = store.context();
    const QStringList stored{"Pièce 10", "pièce 2", "Axe", "zèbre", "Écrou"};
    for (qsizetype i = 0; i < stored.size(); ++i) {
        auto* owner = makeOwner(stored[i]);
        owner->setValue(ownerCount, i);
        auto* item = new TestRecord(TestSchema::item);
        item->setValue(itemTitle, stored[i] + QStringLiteral(" item"));
        owner->setRelatedRecords(ownerItems, {item});
        main.insert(owner);
    }
    ASSERT_TRUE(main.save());
    // One record met before the read keeps being the one this context hands out.
    TestRecord* known = fetchOwners(main, {Predicate<>::equal(ownerName, QStringLiteral("Axe"))}).value(0);
    ASSERT_NE(known, nullptr);

    FetchDescriptor<> byName{{}, {{ownerName, true}}};
    byName.propertiesToFetch = {ownerName};
    // Started before the read: a save that landed between the read and a later watch would go
    // unnoticed.
    const quint64 watch = main.watchChanges();
    const QList<TestRecord*> owners = adopted(main, readOnAWorker(*store.container, QStringLiteral("Owner"), byName), watch);
    EXPECT_EQ(names(owners), (QStringList{"Axe", "Écrou", "pièce 2", "Pièce 10", "zèbre"}));
    // The row of a record that already exists must lead to that object, not to a second one for
    // the same row.
    EXPECT_EQ(owners.value(0), known);
    // Compares pointers and order, so a fetch made here must give the same objects in the same
    // places.
    EXPECT_EQ(fetchOwners(main, byName), owners);
    // Columns the read left out come from the store when first read; nothing is pending.
    EXPECT_EQ(owners.value(4)->value(ownerCount).toLongLong(), 3);
    EXPECT_FALSE(main.hasChanges());

    // To-one keys come with the rows; the owner they name is this context's record.
    const quint64 itemsWatch = main.watchChanges();
    const QList<TestRecord*> items = adopted(main, readOnAWorker(*store.container, QStringLiteral("Item"), {}, {itemTitle}), itemsWatch);
    ASSERT_EQ(items.size(), 5);
    for (TestRecord* item : items)
        EXPECT_EQ(item->relatedRecord(itemOwner)->value(ownerName).toString() + QStringLiteral(" item"),
                  item->value(itemTitle).toString());
    // The items come in the order they were inserted, so the third is that of Axe, whose owner was
    // known before the read.
    EXPECT_EQ(items.value(2)->relatedRecord(itemOwner), known);

    // Rows of another store are refused.
    Store other;
    other.open();
    const quint64 foreignWatch = main.watchChanges();
    // Keys are only unique within one store: taken in here, these rows could pass for other
    // records.
    EXPECT_FALSE(main.adoptRows(readOnAWorker(*other.container, QStringLiteral("Owner"), {}), foreignWatch));
}

// A read large enough to be made in parts on several threads hands over the rows in the
// fetch's order across the parts, each with its own to-one keys, as a read in one part does.
TEST(ModelContext, ARowsReadInPartsComeInOneOrderEachWithItsOwnKeys)
{
    Store store;
    store.open();
    ModelContext& main = store.context();
    // A separate context writes the records, so the main one has met none of them when it adopts
    // the rows.
    auto writer = store.container->makeContext();
    ASSERT_TRUE(writer);
    QList<TestRecord*> owners;
    for (int o = 0; o < 7; ++o) {
        owners.append(makeOwner(QStringLiteral("propriétaire %1").arg(o)));
        (*writer)->insert(owners.back());
    }
    // Enough items for a read in several parts, titled so that the title order is not the key
    // order, with twins (their order is the keys') and accents.
    constexpr int count = 25'123;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed gives the same order on each run with the same standard library, so a failure
    // can be repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (int i : order) {
        auto* item = new TestRecord(TestSchema::item);
        // Item 41 takes the title number 40, like item 40, and so on every forty items. Twins have
        // equal titles and can only be ordered by key.
        const int title = i % 40 == 1 ? i - 1 : i;
        // The first letter changes case with the number, which must not split the list into two
        // runs.
        item->setValue(itemTitle, QStringLiteral("%1 pièce %2").arg(title % 3 ? "Écrou" : "écrou").arg(title));
        // The owner follows the item's own number, not its title, so twins have different owners
        // and mixed-up keys would show.
        item->setRelatedRecord(itemOwner, owners[i % owners.size()]);
        (*writer)->insert(item);
    }
    ASSERT_TRUE((*writer)->save());

    FetchDescriptor<> byTitle{{}, {{itemTitle, true}}};
    const auto parts = ModelContext::readRowsInParallel(*store.container, QStringLiteral("Item"), byTitle);
    ASSERT_TRUE(parts);
    const auto whole = readOnAWorker(*store.container, QStringLiteral("Item"), byTitle);
    ASSERT_EQ(parts->rows.size(), size_t(count));
    ASSERT_EQ(whole.rows.size(), size_t(count));
    // Compares the keys one by one and stops at the first difference, rather than reporting up to
    // 25,123 of them.
    for (size_t r = 0; r < whole.rows.size(); ++r)
        ASSERT_EQ(parts->rows[r].key, whole.rows[r].key) << r;
    EXPECT_EQ(parts->toOneKeys, whole.toOneKeys);

    // Nothing is written to the store between the read and this point, so the watch can be taken
    // this late.
    const QList<TestRecord*> items = adopted(main, std::move(*parts), main.watchChanges());
    ASSERT_EQ(items.size(), count);
    for (TestRecord* item : items) {
        // The number is the third word of the title, after the name and the word between.
        const int title = item->value(itemTitle).toString().section(u' ', 2).toInt();
        ASSERT_NE(item->relatedRecord(itemOwner), nullptr);
        // An item's owner is the one of its number, or of its twin's neighbour.
        const QString owner = item->relatedRecord(itemOwner)->value(ownerName).toString();
        // For title 40, the owner is number 40 % 7 = 5 or, for the twin numbered 41, number 6.
        EXPECT_TRUE(owner == QStringLiteral("propriétaire %1").arg(title % owners.size())
                    || owner == QStringLiteral("propriétaire %1").arg((title + 1) % owners.size()))
            << item->value(itemTitle).toString().toStdString();
    }
}

TEST(ModelContext, SavesAndMergesThatLandWhileRowsAreReadAreNeitherLostNorDoubled)
{
    Store store;
    store.open();
    ModelContext& main = store.context();
    // The catalogue is written by a context of its own: the main context has met none of the
    // records when the load begins (as at a launch) and makes each from the worker's row.
    auto lookup = store.container->makeContext();
    ASSERT_TRUE(lookup);
    for (const char* name : {"a", "b", "c", "d", "e"})
        (*lookup)->insert(makeOwner(QString::fromLatin1(name)));
    ASSERT_TRUE((*lookup)->save());
    // Lets the main context take in this first save now, so that the merge counted later is only
    // the one made during the load.
    QCoreApplication::processEvents();
    // Looks the names up in the writing context; doing it in the main one would make records there
    // before the load.
    const auto idOf = [&](const char* name) {
        return fetchOwners(**lookup, {Predicate<>::equal(ownerName, QString::fromLatin1(name))}).value(0)->persistentModelID();
    };
    const PersistentIdentifier b = idOf("b"), c = idOf("c"), d = idOf("d"), e = idOf("e");
    FetchDescriptor<> byName{{}, {{ownerName, true}}};
    const quint64 watch = main.watchChanges();
    // The rows hold a to e as they were; all that follows happens to the store while this copy
    // waits.
    StoredRows rows = readOnAWorker(*store.container, QStringLiteral("Owner"), byName, {ownerName});

    // After the read and before the rows are taken in: another context renames "b", deletes
    // "c" and adds "f" (its save merged here); this context deletes "d", adds "g" and saves;
    // then renames "e" without saving.
    QSignalSpy merged(&main, &ModelContext::didMerge);
    {
        auto other = store.container->makeContext();
        ASSERT_TRUE(other);
        (*other)->record(b).value()->setValue(ownerName, QStringLiteral("b2"));
        (*other)->deleteRecord((*other)->record(c).value());
        (*other)->insert(makeOwner(QStringLiteral("f")));
        ASSERT_TRUE((*other)->save());
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(merged.count(), 1);
    // Asking for the record brings it into this context ahead of its row, which must not bring it
    // back once it is deleted.
    main.deleteRecord(main.record(d).value());
    main.insert(makeOwner(QStringLiteral("g")));
    ASSERT_TRUE(main.save());
    main.record(e).value()->setValue(ownerName, QStringLiteral("0e"));

    const QList<TestRecord*> owners = adopted(main, std::move(rows), watch);
    // From a to e, b has its new name, c and d are gone, f and g are added, and the unsaved 0e
    // sorts first. The rows alone would give the old list.
    EXPECT_EQ(names(owners), (QStringList{"0e", "a", "b2", "f", "g"}));
    EXPECT_EQ(owners.value(2), main.record(b).value());
    EXPECT_EQ(main.record(c).value(), nullptr);
    EXPECT_EQ(fetchOwners(main, byName), owners);
    // The pending rename is still there to save.
    EXPECT_TRUE(main.hasChanges());
    ASSERT_TRUE(main.save());
    EXPECT_EQ(names(fetchOwners(main, byName)), (QStringList{"0e", "a", "b2", "f", "g"}));
}

TEST(ModelContext, AnAdoptionInSlicesTakesInWhatLandsBetweenThem)
{
    Store store;
    store.open();
    ModelContext& main = store.context();
    auto writer = store.container->makeContext();
    ASSERT_TRUE(writer);
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        (*writer)->insert(makeOwner(QString::fromLatin1(name)));
    ASSERT_TRUE((*writer)->save());
    QCoreApplication::processEvents();
    const auto idOf = [&](const char* name) {
        return fetchOwners(**writer, {Predicate<>::equal(ownerName, QString::fromLatin1(name))}).value(0)->persistentModelID();
    };
    const PersistentIdentifier a = idOf("a"), b = idOf("b"), c = idOf("c"), e = idOf("e"), f = idOf("f");
    FetchDescriptor<> byName{{}, {{ownerName, true}}};
    const quint64 watch = main.watchChanges();
    // Holds the rows and their watch between the slices, so the adoption can be spread over
    // several turns of the event loop.
    RowAdoption adoption(readOnAWorker(*store.container, QStringLiteral("Owner"), byName, {ownerName}), watch);

    EXPECT_TRUE(main.adoptSomeRows(adoption, 2)); // a and b are records now
    // Unlike record(), this looks only among the records already made: c is in the store and still
    // gives null.
    ASSERT_NE(main.registered(a), nullptr);
    EXPECT_EQ(main.registered(c), nullptr);
    // Between the slices: another context renames "a" and deletes "b" (both made already) and
    // renames "f" (not made yet); this context deletes "e" and saves.
    {
        auto other = store.container->makeContext();
        ASSERT_TRUE(other);
        (*other)->record(a).value()->setValue(ownerName, QStringLiteral("z"));
        (*other)->deleteRecord((*other)->record(b).value());
        (*other)->record(f).value()->setValue(ownerName, QStringLiteral("0f"));
        ASSERT_TRUE((*other)->save());
    }
    QCoreApplication::processEvents();
    // Brings e into the context before its row has had its turn, then deletes it; the waiting row
    // must not make it again.
    main.deleteRecord(main.record(e).value());
    ASSERT_TRUE(main.save());
    EXPECT_TRUE(main.adoptSomeRows(adoption, 2)); // c and d
    // After the last slice, before the end: "c" renamed here without saving.
    main.record(c).value()->setValue(ownerName, QStringLiteral("0c"));

    // The slices covered four of the six rows, so the end has to deal with e and f as well and
    // then put the list in its final order.
    auto records = main.finishAdoption(adoption);
    ASSERT_TRUE(records);
    QList<TestRecord*> owners;
    for (Record* record : *records)
        owners.append(static_cast<TestRecord*>(record));
    // The list is sorted by the names as they are now: a became z and moves last, c and f move to
    // the front, and b and e are gone.
    EXPECT_EQ(names(owners), (QStringList{"0c", "0f", "d", "z"}));
    EXPECT_EQ(fetchOwners(main, byName), owners);
    // Neither deleted row stays behind as a record of this context.
    EXPECT_EQ(main.registered(b), nullptr);
    EXPECT_EQ(main.registered(e), nullptr);
    // The four listed owners and no other: a record left over for a deleted row would be counted
    // here.
    EXPECT_EQ(main.registeredCount(QStringLiteral("Owner")), 4);
}

TEST(ModelContainer, OpensCreatesMigratesAndRefusesWhatItCannotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.store"));
    {
        auto first = ModelContainer::open(schema(1), StoreConfiguration::file(path));
        ASSERT_TRUE(first);
        // Made for version 1, to match the schema this container was opened with.
        auto* owner = new TestRecord(TestSchema::owner, 1);
        owner->setValue(ownerName, QStringLiteral("old"));
        (*first)->mainContext().insert(owner);
        ASSERT_TRUE((*first)->mainContext().save());
    }
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")) || QFile::exists(path));
    // A newer schema without a migration step refuses the older store.
    auto refused = ModelContainer::open(schema(2), StoreConfiguration::file(path));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, PersistenceError::Kind::unsupportedVersion);

    int seenVersion = -1;
    // The step is given the version found in the file and has to bring the tables up to the schema
    // asked for.
    auto migrated = ModelContainer::open(schema(2), StoreConfiguration::file(path), [&](Database& database, int version) {
        seenVersion = version;
        const EntityDescription& owner = schema(2).entity(TestSchema::owner);
        // SQLite adds a NOT NULL column only with a default that is not null, so the constraint is
        // taken out of the definition. Existing rows get the new column without being rewritten by
        // hand.
        return database.execute(QStringLiteral("ALTER TABLE \"Owner\" ADD COLUMN ")
                                + SchemaSql::columnDefinition(owner, ownerCreated).replace(QStringLiteral("NOT NULL"), QString()));
    });
    ASSERT_TRUE(migrated) << migrated.error().message.toStdString();
    EXPECT_EQ(seenVersion, 1);
    auto owners = (*migrated)->mainContext().fetchRecords(QStringLiteral("Owner")).value();
    ASSERT_EQ(owners.size(), 1);
    // The row written under the old schema is still there and can be read through the new one.
    EXPECT_EQ(owners.first()->value(ownerName).toString(), QStringLiteral("old"));
    EXPECT_TRUE(owners.first()->relatedRecords(ownerGroups).isEmpty());
    const QString storeId = (*migrated)->storeIdentifier();
    // Closes the migrated container so that the file can be opened again with another schema.
    migrated->reset();

    // A store of a newer version than the program knows is refused.
    auto newer = ModelContainer::open(schema(1), StoreConfiguration::file(path));
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().kind, PersistenceError::Kind::unsupportedVersion);
    auto again = ModelContainer::open(schema(2), StoreConfiguration::file(path));
    ASSERT_TRUE(again);
    // Neither the migration nor the refused opening gives the store a new identity, so identifiers
    // kept elsewhere stay valid.
    EXPECT_EQ((*again)->storeIdentifier(), storeId);

    const QString garbage = dir.filePath(QStringLiteral("garbage.store"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // As long as a database page but without the header of one, so SQLite does not take it for a
    // database.
    file.write(QByteArray(4096, 'g'));
    file.close();
    auto unreadable = ModelContainer::open(schema(2), StoreConfiguration::file(garbage));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind, PersistenceError::Kind::openFailed);
}

// Opening a store of the current version writes nothing: the file stays byte for byte as the
// last run left it (the schema version in its first page included).
TEST(ModelContainer, ReopeningAStoreOfTheCurrentVersionLeavesItsFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.store"));
    {
        // Closed at the end of the block: SQLite then folds its log into the file, which makes the
        // bytes read below complete.
        auto created = ModelContainer::open(schema(2), StoreConfiguration::file(path));
        ASSERT_TRUE(created);
        (*created)->mainContext().insert(makeOwner(QStringLiteral("kept")));
        ASSERT_TRUE((*created)->mainContext().save());
    }
    const QByteArray before = TestSupport::readFile(path);
    ASSERT_FALSE(before.isEmpty());
    // Each run also counts the owners, so neither opening nor reading may write. A second run
    // would show a change that the first one prepared.
    for (int run = 0; run < 2; ++run) {
        auto reopened = ModelContainer::open(schema(2), StoreConfiguration::file(path));
        ASSERT_TRUE(reopened);
        EXPECT_EQ((*reopened)->mainContext().fetchCount(QStringLiteral("Owner")).value(), 1);
    }
    // Compared inside a plain truth check, so a failure does not print both files.
    EXPECT_TRUE(TestSupport::readFile(path) == before);
}

TEST(ModelContainer, InMemoryStoresAreSharedByTheirContextsAndIndependentOfEachOther)
{
    auto first = ModelContainer::open(schema(), StoreConfiguration::memory());
    auto second = ModelContainer::open(schema(), StoreConfiguration::memory());
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    (*first)->mainContext().insert(makeOwner(QStringLiteral("in memory")));
    ASSERT_TRUE((*first)->mainContext().save());
    // A second context of the same container must see what the first one saved, although there is
    // no file between them.
    auto worker = (*first)->makeContext();
    ASSERT_TRUE(worker);
    EXPECT_EQ((*worker)->fetchCount(QStringLiteral("Owner")).value(), 1);
    EXPECT_EQ((*second)->mainContext().fetchCount(QStringLiteral("Owner")).value(), 0);
    // Two stores in memory have no path to tell them apart, so their identifiers have to differ.
    EXPECT_NE((*first)->storeIdentifier(), (*second)->storeIdentifier());
}

// Another program's database given as the store is refused and left byte for byte as it was:
// in particular not switched to the write-ahead log (which rewrites its header). A store the
// container creates or recognises gets the log.
TEST(ModelContainer, LeavesAForeignDatabaseAsItWas)
{
    QTemporaryDir dir;
    // The file header's write and read versions: 1 for a rollback journal, 2 for the log.
    const auto journalVersions = [](const QByteArray& bytes) { return bytes.mid(18, 2); };
    // Three ways to look like a store: a table with no version set, a table named like an entity
    // at a known version, and a version higher than the program's.
    for (const char* sql : {"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES (1, 'x')",
                            "CREATE TABLE Owner (x); PRAGMA user_version=1", "CREATE TABLE t (x); PRAGMA user_version=7"}) {
        SCOPED_TRACE(sql);
        const QString path = dir.filePath(QStringLiteral("foreign.sqlite"));
        // The cases share one name, so the database of the previous one has to go first.
        QFile::remove(path);
        TestSupport::runSql(path, sql);
        const QByteArray before = TestSupport::readFile(path);
        // Makes sure the file starts out with a rollback journal; otherwise a switch to the log
        // would leave no trace to find.
        ASSERT_EQ(journalVersions(before), QByteArray("\x01\x01", 2));
        EXPECT_FALSE(ModelContainer::open(schema(2), StoreConfiguration::file(path)));
        EXPECT_EQ(TestSupport::readFile(path), before);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    }
    const QString store = dir.filePath(QStringLiteral("new.store"));
    {
        // Creates an empty store and closes it at once, so that the header is read from a finished
        // file.
        auto created = ModelContainer::open(schema(2), StoreConfiguration::file(store));
        ASSERT_TRUE(created);
    }
    EXPECT_EQ(journalVersions(TestSupport::readFile(store)), QByteArray("\x02\x02", 2));
}

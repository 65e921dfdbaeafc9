/*
 * Runs the search index against real store and index files in a temporary folder, then checks the
 * entries written, the search results and the shortcuts refresh. Most tests build a Catalogue,
 * which points the process-wide manager at its own files, save objects to the store, reindex, and
 * read the result back through searches or a separate connection. Calling configure() again on the
 * same files stands for a relaunch. Indexing goes on after the call that asks for it has returned,
 * so results are read only once settle() or a search future has waited for it.
 */
#include "App/LaunchEnvironment.h"
#include "Search/CatalogReindex.h"
#include "Search/ObjectSearchEntry.h"
#include "Search/SearchIndex.h"
#include "Search/SearchIndexManager.h"
#include "Search/ShortcutParameters.h"
#include "Search/TestSearchIndex.h"
#include "Services/DesktopSearchIndex.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace {

// The caller owns the object, and no store knows of it until it is inserted. The type "stl" and
// the folder "Modèles" come back as the keywords "STL" and "Modèles" that several tests look for.
std::unique_ptr<Object3D> makeObject(const QString& id, const QString& name)
{
    auto object = std::make_unique<Object3D>(name, std::nullopt, QStringLiteral("stl"), 10, QStringLiteral("Modèles"),
                                             std::nullopt, std::nullopt, std::nullopt);
    object->setSearchIdentifier(id);
    return object;
}

// The order matters: events processed before the index has finished would miss the reports it has
// yet to post, and checks such as isShortcutsRefreshPending() would see an old state.
void settle()
{
    SearchIndexManager::whenUpdated().waitForFinished();
    QCoreApplication::processEvents(); // what the index's thread reported back
}

// Blocks until the search is done. The identifiers are sorted, so expected lists are written in
// alphabetical order whatever order the index returns them in.
QStringList searched(const QString& query)
{
    auto future = SearchIndexManager::search(query);
    future.waitForFinished();
    QStringList found = future.result();
    found.sort();
    return found;
}

// A catalogue store and a manager on an index file of their own, counting the shortcuts
// refreshes.
struct Catalogue {
    // Declared before the store so that it is destroyed after it: the files are removed only once
    // the container using them is gone.
    QTemporaryDir folder;
    std::unique_ptr<ModelContainer> store;
    // Counts over the whole life of the fixture; configure() does not set it back to zero.
    int refreshes = 0;

    QString path() const { return folder.filePath(QStringLiteral("search-index.sqlite")); }
    ModelContext& context() { return store->mainContext(); }
    // A new run of the application: the manager starts afresh on the same files.
    void configure(int refreshDelay = 2000)
    {
        // The callback captures this, so the manager must not keep it longer than the fixture
        // lives. The long default delay leaves a scheduled refresh pending while a test looks at
        // it.
        SearchIndexManager::configure({false, nullptr, path(), [this] { ++refreshes; }, refreshDelay});
    }
    Catalogue()
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(folder.filePath(QStringLiteral("default.store"))));
        EXPECT_TRUE(opened);
        store = std::move(*opened);
        configure();
    }
    ~Catalogue()
    {
        // Runs before the members are destroyed, replacing the configuration whose callback refers
        // to them.
        SearchIndexManager::configure({});
    }
    // Ownership goes to the context, so the returned pointer is only borrowed and must not be used
    // after the record is deleted. The object is saved to the store but the index is not told of
    // it: its entry appears with the next reindex or an explicit indexObject().
    Object3D* add(const QString& id, const QString& name)
    {
        Object3D* object = makeObject(id, name).release();
        context().insert(object);
        EXPECT_TRUE(context().save());
        return object;
    }
    void save() { EXPECT_TRUE(context().save()); }
    // The reindex call returns before its work is done; settling here lets tests check the index
    // straight away.
    void reindex()
    {
        DesktopSearchIndex().reindex(context());
        settle();
    }
    // Reads through a connection of its own, so it sees what was committed to the file and not
    // what the manager may hold in memory. Empty when the index has no such entry.
    std::optional<SearchableItem> stored(const QString& id)
    {
        auto index = SearchIndex::open(path());
        return (*index)->item(id).value();
    }
    // From now on, the identifier of every entry row the index writes or deletes is noted.
    void noteWrites()
    {
        // The triggers live in the index file, so they go on noting after configure() starts a new
        // run. The items and keywords tables must already exist, so a reindex comes first, and
        // this is called once per file since the triggers are created without IF NOT EXISTS.
        // Keyword inserts are noted too, so an entry with only its keywords rewritten still shows
        // up.
        TestSupport::runSql(path(), "CREATE TABLE IF NOT EXISTS writes (id TEXT);"
                                    "CREATE TRIGGER noteInsert AFTER INSERT ON items BEGIN INSERT INTO writes VALUES (new.id); END;"
                                    "CREATE TRIGGER noteUpdate AFTER UPDATE ON items BEGIN INSERT INTO writes VALUES (new.id); END;"
                                    "CREATE TRIGGER noteDelete AFTER DELETE ON items BEGIN INSERT INTO writes VALUES (old.id); END;"
                                    "CREATE TRIGGER noteKeyword AFTER INSERT ON keywords BEGIN INSERT INTO writes VALUES (new.id); END;");
    }
    // Reading also empties the table, so each call reports only the writes since the one before.
    // An entry with several keywords leaves several rows, which the set reduces to one identifier.
    QSet<QString> writtenIdentifiers()
    {
        QStringList ids;
        sqlite3* db = nullptr;
        sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM writes", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        // sqlite3_close refuses to close a connection that still has an unfinalized statement.
        sqlite3_finalize(statement);
        sqlite3_exec(db, "DELETE FROM writes", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return QSet<QString>(ids.cbegin(), ids.cend());
    }
};

} // namespace

TEST(SearchIndexManager, EntriesHoldTheFieldsInTheirOrderWhetherReadFromARecordOrFromTheStore)
{
    auto object = makeObject(QStringLiteral("id-1"), QStringLiteral("Vase"));
    SearchableItem item = ObjectSearchEntry::of(*object);
    EXPECT_EQ(item.identifier, QStringLiteral("id-1"));
    // The domain is the application's identifier in lower case followed by ".objects".
    EXPECT_EQ(item.domain, QString::fromLatin1(LaunchEnvironment::bundleIdentifier).toLower() + QStringLiteral(".objects"));
    EXPECT_FALSE(item.contentDescription); // empty notes: no description
    // The type is put in upper case and the folder follows; the fields left unset add nothing to
    // the list.
    EXPECT_EQ(item.keywords, (QStringList{QStringLiteral("STL"), QStringLiteral("Modèles")}));

    Catalogue catalogue;
    Object3D* stored = catalogue.add(QStringLiteral("id-2"), QStringLiteral("Bol"));
    // A folder name set to a null string, unlike one left out, keeps its place: it gives the empty
    // second keyword expected below.
    stored->setSourceFolderName(QString());
    stored->setNotes(QStringLiteral("Notes"));
    stored->setPrinterName(QStringLiteral("P1"));
    stored->setLicense(QStringLiteral("CC-BY"));
    // "vase" is in both tag lists to show that duplicates are kept, with the AI tags ahead of the
    // user's own.
    stored->setAiTags({QStringLiteral("vase")});
    stored->setTags({QStringLiteral("Déco"), QStringLiteral("vase")});
    catalogue.save();
    item = ObjectSearchEntry::of(*stored);
    EXPECT_EQ(item.contentDescription, QStringLiteral("Notes"));
    EXPECT_EQ(item.keywords, (QStringList{QStringLiteral("STL"), QString(), QStringLiteral("P1"), QStringLiteral("CC-BY"),
                                          QStringLiteral("vase"), QStringLiteral("Déco"), QStringLiteral("vase")}));
    // Name, description and keywords are joined by line breaks, so the empty folder keyword shows
    // as the blank line between STL and P1.
    EXPECT_EQ(SearchIndexManager::testIndexText(item), QStringLiteral("Bol\nNotes\nSTL\n\nP1\nCC-BY\nvase\nDéco\nvase"));
    // The entry read straight from the store's columns is the record's.
    std::atomic<bool> stop{false};
    auto entries = CatalogReindex::entries(*catalogue.store, stop);
    ASSERT_TRUE(entries) << entries.error().description().toStdString();
    EXPECT_EQ(*entries, QList<SearchableItem>{item});
}

TEST(SearchIndexManager, ARelaunchOnAnUnchangedCatalogueWritesNothingAndLaterOnlyWhatChanged)
{
    Catalogue catalogue;
    Object3D* vase = catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    Object3D* boat = catalogue.add(QStringLiteral("b"), QStringLiteral("Bateau"));
    catalogue.add(QStringLiteral("c"), QStringLiteral("Cube"));
    catalogue.reindex();
    // The name is "Vase": the search ignores case.
    EXPECT_EQ(searched(QStringLiteral("vase")), QStringList{QStringLiteral("v")});
    EXPECT_TRUE(SearchIndexManager::isShortcutsRefreshPending());

    // Another run on the same catalogue: no entry row written, no refresh.
    catalogue.noteWrites();
    // The refresh left pending by the first run must not carry over, or the check below could not
    // tell that this reindex asked for none.
    catalogue.configure();
    catalogue.reindex();
    EXPECT_EQ(catalogue.writtenIdentifiers(), QSet<QString>());
    EXPECT_FALSE(SearchIndexManager::isShortcutsRefreshPending());

    // One object changed, one deleted, one added, in the next run: those alone are written.
    vase->setMaterial(QStringLiteral("PETG"));
    // boat must not be used from here on. The save that follows commits the deletion together with
    // the new material.
    catalogue.context().deleteRecord(boat);
    catalogue.save();
    catalogue.add(QStringLiteral("n"), QStringLiteral("Nouveau"));
    catalogue.configure();
    catalogue.reindex();
    // "b" is noted by its deletion, "v" and "n" by their writing. "c" did not change and must be
    // absent.
    EXPECT_EQ(catalogue.writtenIdentifiers(), (QSet<QString>{QStringLiteral("v"), QStringLiteral("b"), QStringLiteral("n")}));
    EXPECT_EQ(searched(QStringLiteral("petg")), QStringList{QStringLiteral("v")});
    EXPECT_FALSE(catalogue.stored(QStringLiteral("b")));
    EXPECT_TRUE(catalogue.stored(QStringLiteral("n")));
    EXPECT_TRUE(SearchIndexManager::isShortcutsRefreshPending());
    // A query of nothing but white space finds nothing, rather than everything.
    EXPECT_EQ(searched(QStringLiteral(" \n")), QStringList());
}

TEST(SearchIndexManager, TheReindexRunsOffTheCallingThreadAndWaitsForTheIndexToBeFree)
{
    Catalogue catalogue;
    catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    // The connection opened below does not ask for the file to be created, so it must exist by
    // then.
    SearchIndexManager::removeFromIndex({QStringLiteral("none")}); // creates the file
    settle();
    // Another connection holds the index's write lock: a reindex on the calling thread would
    // wait there for it (and give up after the busy timeout).
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(catalogue.path().toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Takes the write lock at once without changing anything. Readers are not blocked, which lets
    // the summaries be read below while the lock is held.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Called directly, because Catalogue::reindex() would settle and so wait for work that cannot
    // finish while this test holds the lock.
    DesktopSearchIndex().reindex(catalogue.context());
    const auto whileHeld = SearchIndex::summaries(catalogue.path(), {QStringLiteral("v")});
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Checked only after the lock is released: a failing ASSERT leaves the test at once and would
    // otherwise leave the holder open.
    ASSERT_TRUE(whileHeld);
    EXPECT_TRUE(whileHeld->isEmpty());
    settle();
    EXPECT_TRUE(catalogue.stored(QStringLiteral("v")));
}

TEST(SearchIndexManager, AStoreThatCannotBeReadRemovesNoEntry)
{
    Catalogue catalogue;
    catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    catalogue.reindex();
    // With its table renamed, the store fails to read. Were that taken for an empty catalogue, the
    // entry of "v" would be removed as that of a gone object.
    TestSupport::runSql(catalogue.folder.filePath(QStringLiteral("default.store")), "ALTER TABLE Object3D RENAME TO Gone");
    catalogue.configure();
    catalogue.reindex();
    EXPECT_TRUE(catalogue.stored(QStringLiteral("v")));
}

TEST(SearchIndexManager, AReindexToldToStopAsTheApplicationQuitsWritesNothing)
{
    Catalogue catalogue;
    catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    auto index = SearchIndex::open(catalogue.path());
    ASSERT_TRUE(index);
    std::atomic<bool> stop{true};
    auto outcome = CatalogReindex::run(*catalogue.store, **index, stop);
    // Being stopped is a successful outcome with a flag, not an error.
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->stopped);
    EXPECT_FALSE((*index)->item(QStringLiteral("v")).value());
    stop = false;
    outcome = CatalogReindex::run(*catalogue.store, **index, stop);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->written, 1);
    EXPECT_TRUE((*index)->item(QStringLiteral("v")).value());
}

TEST(SearchIndexManager, EntriesOfObjectsDeletedInAnEarlierRunAreRemovedByTheFirstReindex)
{
    Catalogue catalogue;
    Object3D* kept = catalogue.add(QStringLiteral("k"), QStringLiteral("Gardé"));
    // Never inserted in the store, so its entry has no catalogue object behind it, as after a
    // deletion in an earlier run.
    auto gone = makeObject(QStringLiteral("g"), QStringLiteral("Supprimé"));
    SearchIndexManager::indexObjects({kept, gone.get()});
    catalogue.configure(); // a new run
    catalogue.reindex();
    EXPECT_FALSE(catalogue.stored(QStringLiteral("g")));
    EXPECT_TRUE(catalogue.stored(QStringLiteral("k")));
}

// An index an earlier version wrote under another domain: the first reindex writes the entries
// of the catalogue's objects again under the current one and removes those of gone objects.
TEST(SearchIndexManager, EntriesOfAnEarlierDomainAreBroughtUnderTheCurrentOne)
{
    Catalogue catalogue;
    Object3D* kept = catalogue.add(QStringLiteral("k"), QStringLiteral("Gardé"));
    {
        auto index = SearchIndex::open(catalogue.path());
        ASSERT_TRUE(index);
        const QString earlier = QStringLiteral("ovrane.objects");
        // Only the domain differs from the entry a reindex would build, so a comparison of the
        // other fields alone would leave it where it is.
        SearchableItem moved = ObjectSearchEntry::of(*kept);
        moved.domain = earlier;
        ASSERT_TRUE((*index)->index({moved, {QStringLiteral("g"), earlier, QStringLiteral("Supprimé"), std::nullopt, {}}}));
    }
    catalogue.configure(); // a new run
    catalogue.reindex();
    auto index = SearchIndex::open(catalogue.path());
    ASSERT_TRUE(index);
    EXPECT_EQ(*(*index)->identifiers(QString::fromLatin1(SearchIndexManager::objectsSearchDomain)), QStringList{QStringLiteral("k")});
    EXPECT_TRUE((*index)->identifiers(QStringLiteral("ovrane.objects"))->isEmpty());
    EXPECT_EQ(searched(QStringLiteral("gardé")), QStringList{QStringLiteral("k")});
}

TEST(SearchIndexManager, AnEntryTheIndexRefusedIsWrittenAtTheNextReindex)
{
    Catalogue catalogue;
    Object3D* vase = catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    SearchIndexManager::removeFromIndex({QStringLiteral("none")}); // creates the file
    settle();
    // Makes every insert into items fail, so both the single indexing and the reindex below are
    // refused.
    TestSupport::runSql(catalogue.path(), "CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'refusé'); END");
    SearchIndexManager::indexObject(*vase);
    catalogue.reindex();
    EXPECT_FALSE(catalogue.stored(QStringLiteral("v")));
    TestSupport::runSql(catalogue.path(), "DROP TRIGGER refuse");
    // No configure() in between: the same run must try again, so a refused entry must not have
    // been remembered as written.
    catalogue.reindex();
    EXPECT_TRUE(catalogue.stored(QStringLiteral("v")));
}

TEST(SearchIndexManager, ABurstOfChangesRefreshesTheShortcutsOnce)
{
    Catalogue catalogue;
    catalogue.configure(60);
    auto vase = makeObject(QStringLiteral("v"), QStringLiteral("Vase"));
    // Three changes before the event loop runs again: however slow the machine, the refresh
    // timer cannot fire between them.
    for (int i = 0; i < 3; ++i)
        SearchIndexManager::indexObject(*vase);
    EXPECT_EQ(catalogue.refreshes, 0);
    EXPECT_TRUE(SearchIndexManager::isShortcutsRefreshPending());
    QTRY_COMPARE_WITH_TIMEOUT(catalogue.refreshes, 1, 5000);
    // More than twice the delay of 60, time enough for a second refresh to show itself if one had
    // been scheduled.
    QTest::qWait(150);
    EXPECT_EQ(catalogue.refreshes, 1);
    EXPECT_FALSE(SearchIndexManager::isShortcutsRefreshPending());
}

TEST(SearchIndexManager, UnderUITestsTheInMemoryIndexServesAndNothingIsRefreshed)
{
    Catalogue catalogue;
    Object3D* vase = catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    vase->setNotes(QStringLiteral("Pièce détachée"));
    catalogue.add(QStringLiteral("b"), QStringLiteral("Bateau"));
    catalogue.save();
    TestSearchIndex testIndex;
    // An entry with no object in the catalogue: the reindex must drop it, leaving the two entries
    // of "v" and "b".
    testIndex.textByIdentifier.insert(QStringLiteral("old"), QStringLiteral("Ancien"));
    int refreshes = 0;
    SearchIndexManager::configure({true, &testIndex, QString(), [&] { ++refreshes; }, 10});
    catalogue.reindex();
    EXPECT_EQ(testIndex.textByIdentifier.size(), 2);
    EXPECT_EQ(searched(QStringLiteral("DETACHEE")), QStringList{QStringLiteral("v")}); // every field ignores accents here
    // Matches the folder keyword "Modèles", which both objects share.
    EXPECT_EQ(searched(QStringLiteral("modeles")), (QStringList{QStringLiteral("b"), QStringLiteral("v")}));
    SearchIndexManager::removeFromIndex({QStringLiteral("v")});
    EXPECT_EQ(searched(QStringLiteral("modeles")), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(SearchIndexManager::isShortcutsRefreshPending());
    // Longer than the delay of 10, so a scheduled refresh would have fired by now.
    QTest::qWait(30);
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(QFile::exists(catalogue.path()));
}

TEST(SearchIndexManager, AnIndexFileDamagedWhileRunningIsMadeAnewAndFilledAgain)
{
    Catalogue catalogue;
    catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    Object3D* boat = catalogue.add(QStringLiteral("b"), QStringLiteral("Bateau"));
    catalogue.reindex();
    ASSERT_EQ(searched(QStringLiteral("vase")), QStringList{QStringLiteral("v")});
    // Another program writes over the file and its journal in place, under the open connection.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile file(catalogue.path() + QLatin1String(suffix));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Covers the whole file from its start, and at least 4096 bytes: an empty journal still
        // receives 4096, a file of 12288 bytes all 12288. Writing in place keeps it the same file
        // for the open connection.
        file.write(QByteArray(std::max<qint64>(file.size(), 4096), '\x5a'));
    }
    boat->setName(QStringLiteral("Voilier"));
    catalogue.save();
    SearchIndexManager::indexObject(*boat); // refused: the file is found damaged and dropped
    catalogue.reindex();
    // Nothing touched "v" after the damage, so finding it shows that the reindex filled the new
    // file from the whole store, not just from the changed object.
    EXPECT_EQ(searched(QStringLiteral("vase")), QStringList{QStringLiteral("v")});
    EXPECT_EQ(searched(QStringLiteral("voilier")), QStringList{QStringLiteral("b")});
}

TEST(SearchIndexManager, TheRefreshWritesTheObjectNamesTheCommandLineCompletes)
{
    Catalogue catalogue;
    catalogue.add(QStringLiteral("v"), QStringLiteral("Vase"));
    catalogue.add(QStringLiteral("b"), QStringLiteral("Bateau"));
    catalogue.add(QStringLiteral("t"), QStringLiteral("Vase"));
    // The output holds one name per line, so a name with a line break in it is left out. The two
    // objects called "Vase" give a single line.
    catalogue.add(QStringLiteral("s"), QStringLiteral("Deux\nlignes"));
    catalogue.reindex();
    const QString names = catalogue.folder.filePath(QStringLiteral("cache/object-names"));
    // The names are read from the index file, hence the reindex before. Nothing here creates the
    // cache folder; the write has to succeed without it.
    ASSERT_TRUE(ShortcutParameters::write(catalogue.path(), names));
    EXPECT_EQ(TestSupport::readFile(names), QByteArray("Bateau\nVase\n"));
}

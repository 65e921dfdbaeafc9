#include "Search/SearchIndex.h"
#include "Search/SearchIndexManager.h"
#include "Search/TestSearchIndex.h"
#include "Services/DesktopSearchIndex.h"

#include "Store/Object3D.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<Object3D> makeObject(const QString& id, const QString& name)
{
    auto object = std::make_unique<Object3D>(name, std::nullopt, QStringLiteral("stl"), 10, QStringLiteral("Modèles"),
                                             std::nullopt, std::nullopt, std::nullopt);
    object->setSearchIdentifier(id);
    return object;
}

QStringList searched(const QString& query)
{
    auto future = SearchIndexManager::search(query);
    future.waitForFinished();
    QStringList found = future.result();
    found.sort();
    return found;
}

// A manager on an index file of its own, counting the shortcuts refreshes.
struct Manager {
    QTemporaryDir folder;
    int refreshes = 0;
    QString path() const { return folder.filePath(QStringLiteral("search-index.sqlite")); }
    void configure(int refreshDelay = 2000)
    {
        SearchIndexManager::configure({false, nullptr, path(), [this] { ++refreshes; }, refreshDelay});
    }
    Manager() { configure(); }
    ~Manager() { SearchIndexManager::configure({}); }
    std::optional<SearchableItem> stored(const QString& id)
    {
        auto index = SearchIndex::open(path());
        return (*index)->item(id).value();
    }
};

} // namespace

TEST(SearchIndexManager, EntriesHoldTheFieldsInTheirOrder)
{
    auto object = makeObject(QStringLiteral("id-1"), QStringLiteral("Vase"));
    SearchableItem item = SearchIndexManager::searchableItem(*object);
    EXPECT_EQ(item.identifier, QStringLiteral("id-1"));
    EXPECT_EQ(item.domain, QStringLiteral("ovrane.objects"));
    EXPECT_FALSE(item.contentDescription); // empty notes: no description
    EXPECT_EQ(item.keywords, (QStringList{QStringLiteral("STL"), QStringLiteral("Modèles")}));

    object->setSourceFolderName(QString());
    object->setNotes(QStringLiteral("Notes"));
    object->setPrinterName(QStringLiteral("P1"));
    object->setLicense(QStringLiteral("CC-BY"));
    object->setAiTags({QStringLiteral("vase")});
    object->setTags({QStringLiteral("Déco"), QStringLiteral("vase")});
    item = SearchIndexManager::searchableItem(*object);
    EXPECT_EQ(item.contentDescription, QStringLiteral("Notes"));
    EXPECT_EQ(item.keywords, (QStringList{QStringLiteral("STL"), QString(), QStringLiteral("P1"), QStringLiteral("CC-BY"),
                                          QStringLiteral("vase"), QStringLiteral("Déco"), QStringLiteral("vase")}));
    EXPECT_EQ(SearchIndexManager::testIndexText(item), QStringLiteral("Vase\nNotes\nSTL\n\nP1\nCC-BY\nvase\nDéco\nvase"));

    // The fingerprint follows every indexed value and nothing else; lists keep their bounds.
    const std::size_t before = SearchIndexManager::indexFingerprint(*object);
    object->setFileSize(99);
    EXPECT_EQ(SearchIndexManager::indexFingerprint(*object), before);
    object->setMaterial(QStringLiteral("PLA"));
    EXPECT_NE(SearchIndexManager::indexFingerprint(*object), before);
    auto a = makeObject(QStringLiteral("x"), QStringLiteral("n"));
    auto b = makeObject(QStringLiteral("x"), QStringLiteral("n"));
    a->setAiTags({QStringLiteral("t")});
    b->setTags({QStringLiteral("t")});
    EXPECT_NE(SearchIndexManager::indexFingerprint(*a), SearchIndexManager::indexFingerprint(*b));
}

TEST(SearchIndexManager, ReindexingWritesOnlyWhatChangedAndRemovesWhatWentAway)
{
    Manager manager;
    auto vase = makeObject(QStringLiteral("v"), QStringLiteral("Vase"));
    auto boat = makeObject(QStringLiteral("b"), QStringLiteral("Bateau"));
    DesktopSearchIndex service;
    service.reindex({vase.get(), boat.get()});
    EXPECT_EQ(searched(QStringLiteral("vase")), QStringList{QStringLiteral("v")});
    EXPECT_TRUE(SearchIndexManager::isShortcutsRefreshPending());

    // Unchanged objects: the entries are not written again (a change behind the manager's
    // back stays) and no refresh is scheduled.
    SearchIndexManager::configure({false, nullptr, manager.path(), [&] { ++manager.refreshes; }, 2000});
    service.reindex({vase.get(), boat.get()});
    TestSupport::runSql(manager.path(), "UPDATE items SET title = 'changé' WHERE id = 'v'");
    service.reindex({vase.get(), boat.get()});
    EXPECT_EQ(manager.stored(QStringLiteral("v"))->title, QStringLiteral("changé"));

    // One field of one object changes: that object alone is written.
    TestSupport::runSql(manager.path(), "UPDATE items SET title = 'changé' WHERE id = 'b'");
    vase->setMaterial(QStringLiteral("PETG"));
    service.reindex({vase.get(), boat.get()});
    EXPECT_EQ(manager.stored(QStringLiteral("v"))->title, QStringLiteral("Vase"));
    EXPECT_EQ(manager.stored(QStringLiteral("b"))->title, QStringLiteral("changé"));
    EXPECT_EQ(searched(QStringLiteral("petg")), QStringList{QStringLiteral("v")});

    // An object gone from the catalogue is removed.
    service.reindex({vase.get()});
    EXPECT_FALSE(manager.stored(QStringLiteral("b")));
    service.remove({});
    EXPECT_EQ(searched(QStringLiteral(" \n")), QStringList());
}

TEST(SearchIndexManager, EntriesOfObjectsDeletedInAnEarlierRunAreRemovedByTheFirstReindex)
{
    Manager manager;
    auto kept = makeObject(QStringLiteral("k"), QStringLiteral("Gardé"));
    auto gone = makeObject(QStringLiteral("g"), QStringLiteral("Supprimé"));
    SearchIndexManager::indexObjects({kept.get(), gone.get()});
    manager.configure(); // a new run: nothing remembered
    SearchIndexManager::reindexCatalog({kept.get()});
    EXPECT_FALSE(manager.stored(QStringLiteral("g")));
    EXPECT_TRUE(manager.stored(QStringLiteral("k")));
}

TEST(SearchIndexManager, AnEntryTheIndexRefusedIsWrittenAtTheNextReindex)
{
    Manager manager;
    auto vase = makeObject(QStringLiteral("v"), QStringLiteral("Vase"));
    SearchIndexManager::removeFromIndex({QStringLiteral("none")}); // creates the file
    TestSupport::runSql(manager.path(), "CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'refusé'); END");
    SearchIndexManager::reindexCatalog({vase.get()});
    EXPECT_FALSE(manager.stored(QStringLiteral("v")));
    TestSupport::runSql(manager.path(), "DROP TRIGGER refuse");
    SearchIndexManager::reindexCatalog({vase.get()});
    EXPECT_TRUE(manager.stored(QStringLiteral("v")));
}

TEST(SearchIndexManager, ABurstOfChangesRefreshesTheShortcutsOnce)
{
    Manager manager;
    manager.configure(60);
    auto vase = makeObject(QStringLiteral("v"), QStringLiteral("Vase"));
    // Three changes before the event loop runs again: however slow the machine, the refresh
    // timer cannot fire between them.
    for (int i = 0; i < 3; ++i)
        SearchIndexManager::indexObject(*vase);
    EXPECT_EQ(manager.refreshes, 0);
    EXPECT_TRUE(SearchIndexManager::isShortcutsRefreshPending());
    QTRY_COMPARE_WITH_TIMEOUT(manager.refreshes, 1, 5000);
    QTest::qWait(150);
    EXPECT_EQ(manager.refreshes, 1);
    EXPECT_FALSE(SearchIndexManager::isShortcutsRefreshPending());
}

TEST(SearchIndexManager, UnderUITestsTheInMemoryIndexServesAndNothingIsRefreshed)
{
    TestSearchIndex testIndex;
    int refreshes = 0;
    SearchIndexManager::configure({true, &testIndex, QString(), [&] { ++refreshes; }, 10});
    auto vase = makeObject(QStringLiteral("v"), QStringLiteral("Vase"));
    vase->setNotes(QStringLiteral("Pièce détachée"));
    auto boat = makeObject(QStringLiteral("b"), QStringLiteral("Bateau"));
    SearchIndexManager::reindexCatalog({vase.get(), boat.get()});
    EXPECT_EQ(testIndex.textByIdentifier.size(), 2);
    EXPECT_EQ(searched(QStringLiteral("DETACHEE")), QStringList{QStringLiteral("v")}); // every field ignores accents here
    EXPECT_EQ(searched(QStringLiteral("modeles")), (QStringList{QStringLiteral("b"), QStringLiteral("v")}));
    SearchIndexManager::removeFromIndex({QStringLiteral("v")});
    EXPECT_EQ(testIndex.textByIdentifier.keys(), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(SearchIndexManager::isShortcutsRefreshPending());
    QTest::qWait(30);
    EXPECT_EQ(refreshes, 0);
    SearchIndexManager::configure({});
}

// The names table the intents find objects with, over a real store file: read on a worker when
// waited for, answering as a table made here does, and never keeping names a save changed
// while it was read.
#include "Intents/ObjectNameTable.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct StoreFixture {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;

    StoreFixture()
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(dir.filePath(QStringLiteral("default.store"))));
        if (!opened) {
            ADD_FAILURE() << opened.error().description().toStdString();
            return;
        }
        container = std::move(*opened);
    }

    ModelContext& context() { return container->mainContext(); }

    Object3D* add(const QString& name)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto* object = new Object3D(name, QUrl::fromLocalFile(QStringLiteral("/modèles/") + name + QStringLiteral(".stl")),
                                    QStringLiteral("stl"), 100, QStringLiteral("modèles"), std::nullopt, now, now);
        context().insert(object);
        return object;
    }
};

QStringList namesMatching(ObjectNameTable& table, const QString& folded)
{
    QStringList names;
    auto matched = table.matching(folded);
    if (matched && *matched)
        for (const ObjectNameTable::Match& match : **matched)
            names.append(match.name);
    names.sort();
    return names;
}

} // namespace

TEST(ObjectNameTable, ReadOnAWorkerItAnswersAsATableMadeHere)
{
    StoreFixture f;
    Object3D* nut = f.add(QStringLiteral("Écrou M3"));
    f.add(QStringLiteral("Vis M3"));
    f.add(QStringLiteral("Rondelle"));
    ASSERT_TRUE(f.context().save());

    ObjectNameTable waited(f.context());
    bool ready = false;
    waited.whenReady([&] { ready = true; });
    // Not read on this thread: the answer comes on a later turn, the table made by then.
    EXPECT_FALSE(ready);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 60000));
    EXPECT_TRUE(waited.isBuilt());

    ObjectNameTable here(f.context());
    for (const QString& folded : {QStringLiteral("m3"), QStringLiteral("ecrou"), QStringLiteral("onde"), QStringLiteral("absent")})
        EXPECT_EQ(namesMatching(waited, folded), namesMatching(here, folded)) << folded.toStdString();
    EXPECT_EQ(namesMatching(waited, QStringLiteral("m3")), (QStringList{QStringLiteral("Vis M3"), QStringLiteral("Écrou M3")}));

    auto found = waited.records({nut->searchIdentifier(), QStringLiteral("inconnu")});
    ASSERT_TRUE(found && *found);
    EXPECT_EQ(**found, QList<PersistentIdentifier>{nut->persistentModelID()});

    // Made: asked again, it answers at once.
    bool again = false;
    waited.whenReady([&] { again = true; });
    EXPECT_TRUE(again);
}

TEST(ObjectNameTable, ATableReadAcrossARenameOrAnUnsavedEditIsNeverUsed)
{
    StoreFixture f;
    Object3D* screw = f.add(QStringLiteral("Vis M3"));
    ASSERT_TRUE(f.context().save());

    ObjectNameTable table(f.context());
    bool ready = false;
    table.whenReady([&] { ready = true; });
    // Saved before the worker's table comes back: whatever the worker read, it is not kept.
    screw->setName(QStringLiteral("Boulon"));
    ASSERT_TRUE(f.context().save());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, 60000));
    EXPECT_FALSE(table.isBuilt());
    EXPECT_EQ(namesMatching(table, QStringLiteral("boulon")), QStringList{QStringLiteral("Boulon")});
    EXPECT_TRUE(namesMatching(table, QStringLiteral("vis")).isEmpty());

    // With unsaved changes the table is not used: the caller is let go at once, to read the store.
    ObjectNameTable pending(f.context());
    f.add(QStringLiteral("Écrou"));
    bool atOnce = false;
    pending.whenReady([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
    EXPECT_FALSE(pending.matching(QStringLiteral("ecrou")).has_value());
    f.context().rollback();
}

/*
 * Gives catalogue tests a view model wired to a store on disk, with helpers that add records, save
 * them and read back what is listed. Records made by the add helpers go into the main context at
 * once, but tests go through saveAndReload before they rely on the snapshot. Searches and
 * reindexing end up in the recording index, where a test can inspect them or hold an answer back.
 * waitUntil keeps the event loop turning while asynchronous work finishes.
 */
#pragma once

// A real catalogue store file in a temporary folder, a device file store in memory and a search
// index that records what it is asked and answers when the test says so.

#include "Catalog/LibraryViewModel.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Services/SearchIndexing.h"
#include "Shared/CatalogUndo.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class RecordingSearchIndex : public SearchIndexing {
public:
    struct Query {
        QString text;
        std::shared_ptr<QPromise<QStringList>> promise;
    };

    void reindex(ModelContext& context) override
    {
        // A count that fails is logged as -1, so a test can tell it from an empty catalogue,
        // logged as 0.
        const auto count = context.fetchCount<Object3D>();
        reindexed.append(count ? *count : -1);
    }
    void index(Object3D& object) override { indexed.append(object.name()); }
    void remove(const QStringList& identifiers) override { removed.append(identifiers); }
    QFuture<QStringList> search(const QString& text) override
    {
        auto promise = std::make_shared<QPromise<QStringList>>();
        promise->start();
        queries.push_back({text, promise});
        // With answerAtOnce the promise is finished before its future is handed out, so the caller
        // gets a completed result. Set it to false to keep the query pending until answer() is
        // called with its index.
        if (answerAtOnce)
            answer(queries.size() - 1, answers.value(text));
        return promise->future();
    }
    // The index is the query's position in the order asked and must exist. Answer a query once:
    // its promise is finished here.
    void answer(size_t query, const QStringList& identifiers)
    {
        queries[query].promise->addResult(identifiers);
        queries[query].promise->finish();
    }

    bool answerAtOnce = true;
    QHash<QString, QStringList> answers; // by query text; no entry: no match
    std::vector<Query> queries;
    QList<qsizetype> reindexed; // sizes of the catalogues reindexed
    QStringList indexed;        // names of the objects indexed one by one
    QStringList removed;        // search identifiers removed
};

// Runs the event loop until the condition holds, or fails when it never does.
template <class Condition>
bool waitUntil(Condition condition, int milliseconds = TestSupport::eventWaitMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // turning the event loop, even with a timeout of zero.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Member order matters: destruction runs in reverse, so the view model goes before the services it
// was given, and the folder goes after the container whose store file it holds.
struct CatalogFixture {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess deviceFiles{std::nullopt};
    std::unique_ptr<ObjectInsightsStore> insights;
    RecordingSearchIndex searchIndex;
    CatalogUndo undoManager;
    UserDefaults defaults{QStringLiteral("CatalogTests")};
    std::unique_ptr<LibraryViewModel> state;

    CatalogFixture()
    {
        // Settings under this name could outlast a test, so they are emptied before the view model
        // is built on them.
        defaults.clear();
        auto opened = ModelContainer::open(CatalogSchema::schema(),
                                           StoreConfiguration::file(dir.filePath(QStringLiteral("default.store"))));
        if (!opened)
            ADD_FAILURE() << opened.error().description().toStdString();
        else
            container = std::move(*opened);
        insights = std::make_unique<ObjectInsightsStore>(deviceFiles);
        state = std::make_unique<LibraryViewModel>(context(), *insights,
                                                   LibraryViewModel::Services{&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults});
    }

    ModelContext& context() { return container->mainContext(); }

    Object3D* add(const QString& name, const QString& extension = QStringLiteral("stl"), qint64 size = 100)
    {
        auto* object = new Object3D(name, std::nullopt, extension, size, QStringLiteral("Dossier"), std::nullopt,
                                    std::nullopt, std::nullopt);
        context().insert(object);
        return object;
    }
    Library* addLibrary(const QString& name, const QList<Object3D*>& members)
    {
        auto* library = new Library(name, QStringLiteral("folder"));
        context().insert(library);
        // The library joins the context before its members are set.
        library->setObjects(members);
        return library;
    }
    Tag* addTag(const QString& name)
    {
        auto* tag = new Tag(name, QStringLiteral("#00FF00"));
        context().insert(tag);
        return tag;
    }
    void saveAndReload()
    {
        const auto saved = context().save();
        // A failed save leaves this helper before the reload, but the calling test carries on.
        ASSERT_TRUE(saved) << saved.error().description().toStdString();
        state->snapshot().reloadAll();
    }
    QStringList names(const QList<Object3D*>& objects) const
    {
        QStringList list;
        for (const Object3D* object : objects)
            list.append(object->name());
        return list;
    }
    QStringList visibleNames() const { return names(state->snapshot().filteredObjects()); }
    // "A", "B", "C", "D" saved and listed, in name order.
    QList<Object3D*> addLettered()
    {
        // Inserted in reverse, so a list in name order can't be mistaken for one in insertion
        // order.
        for (const char* name : {"D", "C", "B", "A"})
            add(QString::fromLatin1(name));
        saveAndReload();
        return state->snapshot().objects();
    }
    // Selects the objects at these positions; the first is focused when it is the only one.
    void selectAt(const QList<Object3D*>& objects, std::initializer_list<int> positions)
    {
        QSet<PersistentIdentifier> ids;
        for (int i : positions)
            ids.insert(objects[i]->persistentModelID());
        state->selection().setSelectedObjectIDs(ids);
        // The set's size decides, so a repeated position counts once: {2, 2} focuses objects[2],
        // while {0, 2} selects two and focuses none.
        state->selection().setSelectedObject(ids.size() == 1 ? objects[*positions.begin()] : nullptr);
    }
};

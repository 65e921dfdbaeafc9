/*
 * Wires a LibraryViewModel to everything it is constructed from, so a test gets a working one from
 * a single declaration. The constructor clears the defaults, opens the container, then builds the
 * insights store and last the state, which is handed references and pointers to the fixture's own
 * members.
 */
#pragma once

// A window's catalogue state on a real store file in a temporary folder, with a device file
// store in memory, no search and, when asked, the catalogue's shared undo (header only: for
// the application's tests).

#include "Catalog/LibraryViewModel.h"
#include "Defaults/UserDefaults.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Services/SearchIndexing.h"
#include "Shared/CatalogUndo.h"
#include "Store/CatalogSchema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Each search answers at once with an empty list in a finished future, so no test waits for an
// index.
class NoSearchIndex : public SearchIndexing {
public:
    void reindex(ModelContext&) override {}
    void index(Object3D&) override {}
    void remove(const QStringList&) override {}
    QFuture<QStringList> search(const QString&) override { return QtFuture::makeReadyFuture(QStringList()); }
};

// Members are destroyed in reverse order: the state goes first, then the services it was given,
// the container and last the folder holding its file. Keep new members in that order.
struct AppStateFixture {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    DeviceFileAccess files{std::nullopt};
    std::unique_ptr<ObjectInsightsStore> insights;
    NoSearchIndex search;
    CatalogUndo undo;
    UserDefaults defaults{QStringLiteral("ovrane-test-app-state")};
    std::unique_ptr<LibraryViewModel> state;

    explicit AppStateFixture(bool withUndo = true)
    {
        // Cleared here as well as in the destructor, in case an earlier run ended before its own.
        defaults.clear();
        auto opened = ModelContainer::open(CatalogSchema::schema(),
                                           StoreConfiguration::file(dir.filePath(QStringLiteral("default.store"))));
        // ADD_FAILURE does not stop the test: state stays null and context() has no container to
        // dereference.
        if (!opened) {
            ADD_FAILURE() << opened.error().description().toStdString();
            return;
        }
        container = std::move(*opened);
        insights = std::make_unique<ObjectInsightsStore>(files);
        state = std::make_unique<LibraryViewModel>(context(), *insights,
                                                   LibraryViewModel::Services{&search, nullptr, &files,
                                                                              withUndo ? &undo : nullptr, &defaults});
    }
    ~AppStateFixture() { defaults.clear(); }

    ModelContext& context() { return container->mainContext(); }
};

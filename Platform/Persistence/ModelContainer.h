#pragma once

#include "Core/Result.h"
#include "Persistence/ContextChanges.h"
#include "Persistence/Database.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/Schema.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ModelContext;

// Where a container keeps its database.
struct StoreConfiguration {
    QString path;          // the database file; for an in-memory store, a name unique to it
    bool inMemory = false; // kept in memory and lost when the container closes
    int busyTimeoutMilliseconds = 5000;

    static StoreConfiguration file(const QString& path) { return {path, false, 5000}; }
    // A fresh, empty in-memory store with a name of its own.
    static StoreConfiguration memory();
};

// Brings a store written with an older schema version (PRAGMA user_version) up to the
// container's schema, inside the opening transaction. `storedVersion` is 0 for a database
// that has tables but no recorded version.
using MigrationStep = std::function<Result<void, PersistenceError>(Database& database, int storedVersion)>;

// One store: its database, its schema, the key allocation shared by its contexts and the main
// context. Contexts made from it (one per thread) see each other's saved changes; the main
// context takes them in automatically. A new store file is made with 16 KiB pages (listing the
// catalogue reads its whole objects table: a quarter of the reads of the default pages); an
// existing store keeps its own.
class ModelContainer : public QObject {
    Q_OBJECT

public:
    // Opens (or creates) the store. A new database gets the schema's tables and version; an
    // older version runs `migrate` (an error when there is none); a newer version, a database
    // that does not match the schema or a file that is no database is an error, and leaves the
    // file as it was (its journal mode included). Call on the
    // thread of the main context. The schema must outlive the container.
    static Result<std::unique_ptr<ModelContainer>, PersistenceError> open(const Schema& schema,
                                                                         const StoreConfiguration& configuration,
                                                                         const MigrationStep& migrate = {});
    ~ModelContainer() override;

    const Schema& schema() const { return *m_schema; }
    const StoreConfiguration& configuration() const { return m_configuration; }
    // A random identifier made when the store was created; part of every record identifier.
    QString storeIdentifier() const { return m_storeIdentifier; }

    // The context of the thread that opened the container (the application's main thread).
    ModelContext& mainContext() { return *m_mainContext; }
    // A new context for the calling thread, with its own connection (a worker's unit of work).
    Result<std::unique_ptr<ModelContext>, PersistenceError> makeContext();

    // Used by contexts.
    Result<Database, PersistenceError> connect() const;
    qint64 allocateKey(int entity);

signals:
    // Emitted on the saving context's thread after each successful save.
    void contextDidSave(ModelContext* context, const ContextChanges& changes);

private:
    ModelContainer(const Schema& schema, const StoreConfiguration& configuration);
    Result<void, PersistenceError> prepare(const MigrationStep& migrate);
    Result<Database, PersistenceError> connect(bool writeAheadLog) const;

    const Schema* m_schema;
    StoreConfiguration m_configuration;
    QString m_storeIdentifier;
    Database m_keeper; // keeps an in-memory store alive and serves the set-up
    std::mutex m_keyMutex;
    std::vector<qint64> m_nextKeys;
    std::unique_ptr<ModelContext> m_mainContext;
};

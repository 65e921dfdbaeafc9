/*
 * Opens a store and hands out the contexts that work on it. Opening runs in a fixed order: one
 * keeper connection checks, migrates or creates the tables inside a single transaction, then the
 * journal mode is switched, and only then is the main context made. Contexts each get a connection
 * of their own but share the store identifier and the key counters, both read during that
 * transaction.
 */
#include "Persistence/ModelContainer.h"

#include "Logging/Log.h"
#include "Persistence/ModelContext.h"
#include "Persistence/SchemaSql.h"

#include <QUuid>

// The random name keeps two in-memory stores apart, while connections opened with the same
// configuration reach the same one.
StoreConfiguration StoreConfiguration::memory()
{
    return {QStringLiteral("ovrane-") + QUuid::createUuid().toString(QUuid::WithoutBraces), true, 5000};
}

ModelContainer::ModelContainer(const Schema& schema, const StoreConfiguration& configuration)
    : m_schema(&schema), m_configuration(configuration)
{
    // Both argument types of contextDidSave are registered, as Qt needs for a connection that
    // queues the signal to another thread.
    qRegisterMetaType<ContextChanges>();
    qRegisterMetaType<ModelContext*>();
}

ModelContainer::~ModelContainer()
{
    // Records of the main context go before the connection that keeps the store alive.
    m_mainContext.reset();
}

// Contexts connect through here, after open() has finished the set-up; the set-up itself uses the
// overload with `false`.
Result<Database, PersistenceError> ModelContainer::connect() const
{
    return connect(true);
}

Result<Database, PersistenceError> ModelContainer::connect(bool writeAheadLog) const
{
    Database::Options options;
    options.inMemory = m_configuration.inMemory;
    options.writeAheadLog = writeAheadLog;
    options.busyTimeoutMilliseconds = m_configuration.busyTimeoutMilliseconds;
    return Database::open(m_configuration.path, options);
}

// Each early return destroys the half-built container and its keeper connection with it, so a
// caller gets either a complete container or an error. The schema is kept by pointer, not copied.
Result<std::unique_ptr<ModelContainer>, PersistenceError> ModelContainer::open(const Schema& schema,
                                                                              const StoreConfiguration& configuration,
                                                                              const MigrationStep& migrate)
{
    if (!schema.validationError().isEmpty())
        return fail(PersistenceError{PersistenceError::Kind::invalidRequest, 0, schema.validationError()});
    std::unique_ptr<ModelContainer> container(new ModelContainer(schema, configuration));
    // The set-up's connection leaves the journal as the file has it: switching to the write-ahead
    // log rewrites the file's header, which only a file recognised as a store (its tables
    // verified, in the set-up's transaction) may undergo. Another program's database stays as it was.
    auto keeper = container->connect(false);
    if (!keeper)
        return fail(keeper.error());
    container->m_keeper = std::move(*keeper);
    if (auto prepared = container->prepare(migrate); !prepared)
        return fail(prepared.error());
    if (!configuration.inMemory) {
        if (auto wal = container->m_keeper.execute(QStringLiteral("PRAGMA journal_mode=WAL")); !wal) {
            // Whatever kind the failure had, it is reported as a failure to open; its other
            // details are kept.
            PersistenceError error = wal.error();
            error.kind = PersistenceError::Kind::openFailed;
            return fail(error);
        }
        (void)container->m_keeper.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // The main context has to come after prepare(), because a context copies the store identifier
    // in its constructor and would otherwise keep an empty one.
    auto main = container->makeContext();
    if (!main)
        return fail(main.error());
    container->m_mainContext = std::move(*main);
    container->m_mainContext->setAutomaticallyMergesChanges(true);
    return container;
}

// Everything from the version check to the key counters happens in one transaction, so a store is
// either brought to the schema completely or left as it was. The write lock is taken at the start,
// which makes a second opener of the same new file wait and then find the tables already made.
Result<void, PersistenceError> ModelContainer::prepare(const MigrationStep& migrate)
{
    Database& database = m_keeper;
    if (auto begun = database.begin(); !begun)
        return begun;
    // Every failure after begin() must leave through this helper, or the transaction would stay
    // open on the keeper connection.
    auto failed = [&database](PersistenceError error) -> Result<void, PersistenceError> {
        database.rollback();
        return fail(std::move(error));
    };

    auto version = database.userVersion();
    if (!version)
        return failed(version.error());
    auto tables = database.prepare(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table'"));
    if (!tables)
        return failed(tables.error());
    auto row = tables->step();
    if (!row)
        return failed(row.error());
    // A database without tables is new: its version differs from the schema's too, but it must be
    // created, not migrated.
    const bool empty = tables->int64(0) == 0;
    *tables = Statement();

    if (*version > m_schema->version()) {
        return failed({PersistenceError::Kind::unsupportedVersion, 0,
                       QStringLiteral("version %1 > %2").arg(*version).arg(m_schema->version())});
    }
    // With a schema of version 3, a store with tables at version 1 calls migrate(database, 1),
    // while an empty one at version 0 goes straight to table creation.
    if (!empty && *version < m_schema->version()) {
        if (!migrate) {
            return failed({PersistenceError::Kind::unsupportedVersion, 0,
                           QStringLiteral("version %1 without migration").arg(*version)});
        }
        if (auto migrated = migrate(database, *version); !migrated) {
            PersistenceError error = migrated.error();
            // A busy database keeps its kind, so the caller can tell a lock held elsewhere from a
            // migration that failed.
            if (error.kind != PersistenceError::Kind::busy)
                error.kind = PersistenceError::Kind::migrationFailed;
            return failed(error);
        }
    }
    if (auto created = SchemaSql::createMissingTables(database, *m_schema); !created)
        return failed(created.error());
    // This runs for new, current and migrated stores alike, so a migration that leaves the tables
    // different from the schema is rolled back.
    if (auto checked = SchemaSql::verify(database, *m_schema); !checked)
        return failed(checked.error());
    // Written only when it changes: writing it at every open would rewrite the store's first
    // page at every launch.
    if (*version != m_schema->version()) {
        if (auto versioned = database.setUserVersion(m_schema->version()); !versioned)
            return failed(versioned.error());
    }

    // The store's identifier: made once, at creation.
    const QString metadata = quotedIdentifier(QString::fromLatin1(SchemaSql::metadataTable));
    {
        auto read = database.prepare(QStringLiteral("SELECT value FROM %1 WHERE key='storeIdentifier'").arg(metadata));
        if (!read)
            return failed(read.error());
        auto found = read->step();
        if (!found)
            return failed(found.error());
        if (*found)
            m_storeIdentifier = read->text(0);
    }
    // Both a missing row and an empty value lead here, and the insert replaces such a row instead
    // of clashing with its key.
    if (m_storeIdentifier.isEmpty()) {
        m_storeIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        auto write = database.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES ('storeIdentifier', ?1)").arg(metadata));
        if (!write)
            return failed(write.error());
        write->bindText(1, m_storeIdentifier);
        if (auto written = write->run(); !written)
            return failed(written.error());
    }

    // Keys are handed out by the container, so a record has its identifier from insertion on.
    m_nextKeys.assign(m_schema->entities().size(), 1);
    for (const EntityDescription& entity : m_schema->entities()) {
        auto maximum = database.prepare(QStringLiteral("SELECT max(%1) FROM %2")
                                            .arg(quotedIdentifier(QString::fromLatin1(SchemaSql::keyColumn)),
                                                 quotedIdentifier(entity.name)));
        if (!maximum)
            return failed(maximum.error());
        auto found = maximum->step();
        if (!found)
            return failed(found.error());
        // An aggregate without grouping gives one row even for an empty table, so no row check is
        // needed. A highest key of 41 makes 42 the next one handed out.
        m_nextKeys[size_t(entity.index)] = maximum->int64(0) + 1;
    }
    if (auto committed = database.commit(); !committed)
        return failed(committed.error());
    return {};
}

// The context is returned to the caller, who owns it; it refers back to this container, which must
// outlive it.
Result<std::unique_ptr<ModelContext>, PersistenceError> ModelContainer::makeContext()
{
    auto database = connect();
    if (!database)
        return fail(database.error());
    return std::unique_ptr<ModelContext>(new ModelContext(*this, std::move(*database)));
}

// Contexts on different threads share the counters, hence the lock. The counter moves on at once,
// so a key taken for a record that is never saved leaves a gap and is not handed out again by this
// container.
qint64 ModelContainer::allocateKey(int entity)
{
    std::lock_guard lock(m_keyMutex);
    return m_nextKeys[size_t(entity)]++;
}

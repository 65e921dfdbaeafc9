/*
 * Runs SQL on a SQLite connection and hands rows, values and failures back as Qt types inside
 * Result. Opening configures and probes the connection; preparing then lends out compiled
 * statements from a cache keyed by the SQL text. A lent statement and its cache entry share an
 * in-use flag, set when it is lent and cleared when the Statement is released. Callers bind, step
 * or run, and read columns while a row is current. Lent statements must be released before their
 * Database closes, because closing finalizes whatever the cache holds.
 */
#include "Persistence/Database.h"

#include "Logging/Log.h"

#include <QUrl>

#include <sqlite3.h>

#include <utility>

namespace {

PersistenceError::Kind kindForCode(int code, PersistenceError::Kind fallback)
{
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff gives 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return PersistenceError::Kind::busy;
    return fallback;
}

// The case-insensitive substring test of predicates, with Qt's Unicode case folding, so a
// query and the same test made in memory on unsaved records agree.
void containsText(sqlite3_context* context, int count, sqlite3_value** values)
{
    // NULL on either side answers 0 rather than NULL, so a negated test is true for such a row
    // instead of dropping it.
    if (count != 2 || sqlite3_value_type(values[0]) == SQLITE_NULL || sqlite3_value_type(values[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The text call comes first because it may convert the value to UTF-8; the byte count then
    // measures the converted text.
    const auto text = [](sqlite3_value* value) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
    };
    // An empty search text is found in every non-null text.
    sqlite3_result_int(context, text(values[0]).contains(text(values[1]), Qt::CaseInsensitive) ? 1 : 0);
}

} // namespace

QString quotedIdentifier(const QString& name)
{
    // Doubling inner quotes keeps the name one SQL identifier: a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The statement and its flag move together, so the loan is given back once; the emptied source
// releases nothing.
Statement::Statement(Statement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)), m_database(other.m_database),
      m_inUse(std::exchange(other.m_inUse, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test a self-assignment would release the statement and then take over null.
    if (this != &other) {
        release();
        m_statement = std::exchange(other.m_statement, nullptr);
        m_database = other.m_database;
        m_inUse = std::exchange(other.m_inUse, nullptr);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release()
{
    // Null after a move or an earlier release, which makes releasing twice harmless.
    if (!m_statement)
        return;
    // A set flag pointer means the cache owns the statement. It is reset and its bindings cleared,
    // so the next borrower starts without old values or an unfinished query; a statement without a
    // flag belongs to this object alone and is finalized.
    if (m_inUse) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        *m_inUse = false;
    } else {
        sqlite3_finalize(m_statement);
    }
    m_statement = nullptr;
    m_inUse = nullptr;
}

// Parameter indexes count from 1, whereas the column indexes of the readers below count from 0.
void Statement::bindNull(int index) { sqlite3_bind_null(m_statement, index); }
void Statement::bindInt64(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
void Statement::bindDouble(int index, double value) { sqlite3_bind_double(m_statement, index, value); }

void Statement::bindText(int index, const QString& value)
{
    // The UTF-8 copy dies on return, so SQLITE_TRANSIENT makes SQLite take its own. A null QString
    // is stored as empty text; NULL needs bindNull.
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void Statement::bindBlob(int index, const QByteArray& value)
{
    // A null data pointer would bind NULL, so empty and null arrays alike are bound as a blob of
    // length zero.
    if (value.isEmpty())
        sqlite3_bind_zeroblob(m_statement, index, 0);
    else
        sqlite3_bind_blob64(m_statement, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
}

PersistenceError Statement::error(PersistenceError::Kind kind, int code) const
{
    PersistenceError failure;
    // Busy and locked codes override the kind the caller asked for.
    failure.kind = kindForCode(code, kind);
    failure.sqliteCode = code;
    failure.message = QString::fromUtf8(sqlite3_errmsg(m_database));
    return failure;
}

Result<bool, PersistenceError> Statement::step()
{
    // True leaves a row current for the column readers; false means the rows are used up. Bindings
    // survive the reset, so stepping again after false runs the same query from its start.
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE) {
        sqlite3_reset(m_statement); // ready to be bound and run again
        return false;
    }
    // The failure is captured before the reset, as later calls on the connection can replace its
    // code and message.
    const PersistenceError failure = error(PersistenceError::Kind::fetchFailed, sqlite3_extended_errcode(m_database));
    sqlite3_reset(m_statement);
    return fail(failure);
}

Result<QStringList, PersistenceError> Statement::texts(int column)
{
    QStringList found;
    // A NULL in the column adds a null QString, so the list keeps one entry per row.
    if (auto done = forEachRow([&] { found.append(text(column)); }); !done)
        return fail(done.error());
    return found;
}

void Statement::reset()
{
    // Ends a query abandoned before its last row, which would otherwise keep its read open.
    // Bindings stay.
    sqlite3_reset(m_statement);
}

Result<void, PersistenceError> Statement::run()
{
    // Rows are stepped over and discarded, so a statement that returns some still runs to
    // completion.
    for (;;) {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_DONE) {
            sqlite3_reset(m_statement); // ready to be bound and run again
            return {};
        }
        if (code != SQLITE_ROW) {
            const PersistenceError failure = error(PersistenceError::Kind::saveFailed, sqlite3_extended_errcode(m_database));
            sqlite3_reset(m_statement);
            return fail(failure);
        }
    }
}

// The numeric readers turn NULL into 0, so this is how a caller tells a missing value from a
// stored zero.
bool Statement::isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
qint64 Statement::int64(int column) const { return sqlite3_column_int64(m_statement, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_statement, column); }

QString Statement::text(int column) const
{
    // The size is asked for after the text, when any conversion to UTF-8 is done. NULL gives a
    // null QString, empty text an empty one.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return bytes ? QString::fromUtf8(bytes, size) : QString();
}

QByteArrayView Statement::textView(int column) const
{
    // The view points into SQLite's memory without copying: it ends with the next step, reset or
    // release, or when the column is read as another type.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(bytes, bytes ? sqlite3_column_bytes(m_statement, column) : 0);
}

QByteArrayView Statement::blobView(int column) const
{
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give a
    // null view; blob() tells them apart. The view lives no longer than the one from textView.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArrayView(bytes, bytes ? sqlite3_column_bytes(m_statement, column) : 0);
}

QByteArray Statement::blob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // The column type separates the two: NULL becomes a null array, a zero-length blob an empty
    // but non-null one.
    if (!bytes)
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL ? QByteArray() : QByteArray("");
    return QByteArray(bytes, size);
}

// Cache entries sit behind shared pointers, so their flags keep their addresses and statements
// already lent stay valid across the move.
Database::Database(Database&& other) noexcept
    : m_database(std::exchange(other.m_database, nullptr)), m_statements(std::move(other.m_statements))
{
    other.m_statements.clear();
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_database = std::exchange(other.m_database, nullptr);
        m_statements = std::move(other.m_statements);
        other.m_statements.clear();
    }
    return *this;
}

Database::~Database() { close(); }

void Database::close()
{
    // Cached statements are finalized first, lent or not. An uncached one still held elsewhere
    // does not stop sqlite3_close_v2, which defers freeing the connection until that one is
    // finalized.
    for (const auto& cached : std::as_const(m_statements))
        sqlite3_finalize(cached->statement);
    m_statements.clear();
    if (m_database) {
        sqlite3_close_v2(m_database);
        m_database = nullptr;
    }
}

Result<Database, PersistenceError> Database::open(const QString& path, const Options& options)
{
    // Before SQLite's first use in the process: without its memory statistics, which every
    // allocation of every connection updates under one lock, the threads that read a large
    // catalogue in parts no longer wait on one another.
    static const bool withoutMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)withoutMemoryStatistics;
    Database database;
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own locking, so a connection and its
    // statements must not be used by two threads at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    QByteArray name;
    if (options.inMemory) {
        // A named database of the memdb file system: every connection of this process that
        // opens the same name shares it, and it lives as long as one connection stays open.
        flags |= SQLITE_OPEN_URI;
        // Encoding keeps the path from being read as URI syntax: a?b becomes
        // file:/a%3Fb?vfs=memdb.
        name = "file:/" + QUrl::toPercentEncoding(path) + "?vfs=memdb";
    } else {
        name = path.toUtf8();
    }
    // SQLite usually gives a handle even when opening fails; the local Database owns it and closes
    // it on each early return below.
    const int code = sqlite3_open_v2(name.constData(), &database.m_database, flags, nullptr);
    if (code != SQLITE_OK) {
        PersistenceError error{PersistenceError::Kind::openFailed, code,
                               database.m_database ? QString::fromUtf8(sqlite3_errmsg(database.m_database))
                                                   : QString::fromUtf8(sqlite3_errstr(code))};
        return fail(error);
    }
    sqlite3_extended_result_codes(database.m_database, 1);
    // Set before the first statement, so the probe below already waits for a lock instead of
    // failing at once.
    sqlite3_busy_timeout(database.m_database, options.busyTimeoutMilliseconds);
    sqlite3_create_function_v2(database.m_database, "ovrane_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               containsText, nullptr, nullptr, nullptr);

    // A new store gets 16 KiB pages: listing the catalogue reads every row of its largest
    // table, and larger pages take a quarter of the reads (an existing store keeps its own).
    (void)database.execute(QStringLiteral("PRAGMA page_size=16384"));
    // The first statement reads the file header: a file that is no database fails here.
    auto probe = database.execute(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    if (!probe) {
        PersistenceError error = probe.error();
        // Busy keeps its kind, so a caller can tell a locked store from an unusable one.
        error.kind = error.kind == PersistenceError::Kind::busy ? error.kind : PersistenceError::Kind::openFailed;
        return fail(error);
    }
    // With a write-ahead log, readers and the writer do not block each other. Under
    // synchronous=NORMAL a power loss can undo the latest commits but leaves the database
    // consistent.
    if (!options.inMemory && options.writeAheadLog) {
        if (auto wal = database.execute(QStringLiteral("PRAGMA journal_mode=WAL")); !wal) {
            PersistenceError error = wal.error();
            error.kind = PersistenceError::Kind::openFailed;
            return fail(error);
        }
        (void)database.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return database;
}

PersistenceError Database::lastError(PersistenceError::Kind kind) const
{
    const int code = m_database ? sqlite3_extended_errcode(m_database) : SQLITE_MISUSE;
    return PersistenceError{kindForCode(code, kind), code,
                            m_database ? QString::fromUtf8(sqlite3_errmsg(m_database)) : QString()};
}

Result<void, PersistenceError> Database::execute(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    char* message = nullptr;
    // Runs every statement in the text and drops their rows, as no callback is given. SQLite
    // allocates the message, which is freed once copied.
    const int code = sqlite3_exec(m_database, utf8.constData(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        PersistenceError error{kindForCode(code, PersistenceError::Kind::fetchFailed), sqlite3_extended_errcode(m_database),
                               QString::fromUtf8(message ? message : sqlite3_errstr(code))};
        sqlite3_free(message);
        return fail(error);
    }
    return {};
}

Result<Statement, PersistenceError> Database::prepare(const QString& sql)
{
    // The lookup inserts an empty entry for new SQL; a failed compilation removes it again, so the
    // cache holds no entry without a statement.
    std::shared_ptr<CachedStatement>& cached = m_statements[sql];
    if (cached && !cached->inUse) {
        cached->inUse = true;
        return Statement(cached->statement, m_database, &cached->inUse);
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int code = sqlite3_prepare_v3(m_database, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                        &statement, nullptr);
    if (code != SQLITE_OK) {
        if (!cached)
            m_statements.remove(sql);
        return fail(lastError(PersistenceError::Kind::fetchFailed));
    }
    // The cached statement is already lent, as when a query runs inside a loop over the same SQL.
    // This second one has no flag and is finalized on release.
    if (cached)
        return Statement(statement, m_database, nullptr);
    cached = std::make_shared<CachedStatement>(CachedStatement{statement, true});
    return Statement(statement, m_database, &cached->inUse);
}

Result<int, PersistenceError> Database::userVersion()
{
    auto statement = prepare(QStringLiteral("PRAGMA user_version"));
    if (!statement)
        return fail(statement.error());
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    return int(statement->int64(0));
}

Result<void, PersistenceError> Database::setUserVersion(int version)
{
    // PRAGMA takes no bound parameter; the value is an integer the program chose.
    return execute(QStringLiteral("PRAGMA user_version=%1").arg(version));
}

Result<QStringList, PersistenceError> Database::tableColumns(const QString& table)
{
    auto statement = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    if (!statement)
        return fail(statement.error());
    statement->bindText(1, table);
    return statement->texts(0);
}

Result<bool, PersistenceError> Database::hasTable(const QString& table)
{
    auto statement = prepare(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1"));
    if (!statement)
        return fail(statement.error());
    statement->bindText(1, table);
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    // Whether a row came back is the answer itself; views do not count.
    return *row;
}

Result<void, PersistenceError> Database::begin()
{
    // Takes the write lock at once, so a competing writer shows up as busy here rather than
    // partway through the changes.
    return execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Result<void, PersistenceError> Database::commit()
{
    return execute(QStringLiteral("COMMIT"));
}

void Database::rollback()
{
    // Autocommit is off only inside a transaction, so this does nothing without a begin, or after
    // an error for which SQLite has already rolled back.
    if (m_database && !sqlite3_get_autocommit(m_database))
        (void)execute(QStringLiteral("ROLLBACK"));
}

#pragma once

#include "Core/Result.h"
#include "Persistence/PersistenceError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement of a Database, reset and unbound when it goes out of scope so the
// cached statement can be used again. Parameters are numbered from 1, columns from 0.
// Values always travel as bound parameters: no text is ever pasted into SQL.
class Statement {
public:
    Statement() = default;
    // `inUse` is the cache's flag of a cached statement, cleared when this one is done; a
    // statement without it is owned and finalised.
    Statement(sqlite3_stmt* statement, sqlite3* database, bool* inUse)
        : m_statement(statement), m_database(database), m_inUse(inUse)
    {
    }
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindBlob(int index, const QByteArray& value); // a null QByteArray binds an empty blob

    // Runs one step: true when a row is available, false when done.
    Result<bool, PersistenceError> step();
    // Runs to completion, for statements that return no rows.
    Result<void, PersistenceError> run();
    // Ready to be bound and run again after a step that returned a row.
    void reset();
    // Steps through every row, calling visit() on each (it reads the columns).
    template <class Visit>
    Result<void, PersistenceError> forEachRow(Visit&& visit)
    {
        for (;;) {
            auto row = step();
            if (!row)
                return fail(row.error());
            if (!*row)
                return {};
            visit();
        }
    }
    // The text of one column in every row.
    Result<QStringList, PersistenceError> texts(int column);

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The column's UTF-8 text without a copy (never a null pointer unless the column is NULL),
    // valid until the next step or reset of the statement.
    QByteArrayView textView(int column) const;
    QByteArray blob(int column) const;
    // The column's bytes without a copy, valid until the next step or reset of the statement.
    QByteArrayView blobView(int column) const;

private:
    PersistenceError error(PersistenceError::Kind kind, int code) const;
    void release();

    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_database = nullptr;
    bool* m_inUse = nullptr;
};

// One connection to an SQLite database, owned by one thread at a time. Statements are
// prepared once and cached by their SQL text.
class Database {
public:
    struct Options {
        bool inMemory = false;           // `path` is then the name of a shared in-memory database
        bool writeAheadLog = true;       // WAL journal for files (the -wal and -shm companions)
        int busyTimeoutMilliseconds = 5000;
    };

    Database() = default;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    ~Database();

    static Result<Database, PersistenceError> open(const QString& path, const Options& options);

    bool isOpen() const { return m_database != nullptr; }
    sqlite3* handle() const { return m_database; }

    // SQL written by the program itself (schema statements, PRAGMAs), never user text.
    Result<void, PersistenceError> execute(const QString& sql);
    Result<Statement, PersistenceError> prepare(const QString& sql);

    Result<int, PersistenceError> userVersion();
    Result<void, PersistenceError> setUserVersion(int version);
    // The column names of a table, empty when the table does not exist.
    Result<QStringList, PersistenceError> tableColumns(const QString& table);
    Result<bool, PersistenceError> hasTable(const QString& table);

    // Transactions: begin() takes the write lock at once, so a save waits for other writers
    // (up to the busy timeout) instead of failing half-way.
    Result<void, PersistenceError> begin();
    Result<void, PersistenceError> commit();
    void rollback();

    PersistenceError lastError(PersistenceError::Kind kind) const;

private:
    void close();

    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    sqlite3* m_database = nullptr;
    // Prepared once per SQL text; a statement still in use (a nested query of the same text)
    // gets a fresh, uncached one.
    QHash<QString, std::shared_ptr<CachedStatement>> m_statements;
};

// Quotes an identifier that comes from the compiled-in schema (table or column name).
QString quotedIdentifier(const QString& name);

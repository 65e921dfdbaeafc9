#pragma once

#include "Core/Result.h"
#include "Persistence/Database.h"
#include "Persistence/PersistenceError.h"
#include "Search/SearchableItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The desktop search index: an SQLite file of Ovrane's own, apart from the catalogue store,
// that outlives runs. An item's title and description match a query that they contain,
// ignoring case; a keyword matches a query it contains, ignoring case and diacritics. A query
// never spans two keywords. Updates go through one object on the main thread; searches open
// their own connection and run on any thread.
class SearchIndex {
public:
    // Opens or creates the index file. A file that is not an index of this kind (damaged,
    // or another program's) is replaced by an empty index: the index can always be rebuilt
    // from the catalogue.
    static Result<std::unique_ptr<SearchIndex>, PersistenceError> open(const QString& path);

    QString path() const { return m_path; }

    // Adds the items, replacing those of the same identifier; one transaction.
    Result<void, PersistenceError> index(const QList<SearchableItem>& items);
    Result<void, PersistenceError> remove(const QStringList& identifiers);
    // Every identifier indexed in that domain.
    Result<QStringList, PersistenceError> identifiers(const QString& domain);
    // The item of that identifier, or none.
    Result<std::optional<SearchableItem>, PersistenceError> item(const QString& identifier);

    // The identifiers of the items matching the query (trimmed; empty matches nothing), read
    // through a connection of its own: callable from any thread.
    static Result<QStringList, PersistenceError> search(const QString& path, const QString& query);
    // The title and description of each identifier found (keywords left out), in the order
    // asked, through a connection of its own: callable from any thread.
    static Result<QList<SearchableItem>, PersistenceError> summaries(const QString& path, const QStringList& identifiers);
    // The titles of a domain, through a connection of its own.
    static Result<QStringList, PersistenceError> titles(const QString& path, const QString& domain);

private:
    SearchIndex(QString path, Database database) : m_path(std::move(path)), m_database(std::move(database)) {}
    static Result<void, PersistenceError> prepareSchema(Database& database);
    // A connection of its own for a search.
    static Result<Database, PersistenceError> openForReading(const QString& path);

    QString m_path;
    Database m_database;
};

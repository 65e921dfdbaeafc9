#pragma once

#include "Core/Result.h"
#include "Persistence/Database.h"
#include "Persistence/PersistenceError.h"
#include "Search/SearchableItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The desktop search index: an SQLite file of Ovrane's own, apart from the catalogue store,
// that outlives runs. An item's title and description match a query that they contain,
// ignoring case; a keyword matches a query it contains, ignoring case and diacritics. A query
// never spans two keywords. Updates go through one object, used by one thread at a time (the
// index's own); searches open their own connection and run on any thread.
class SearchIndex {
public:
    // Opens or creates the index file. A file that is not an index of this kind (damaged,
    // or another program's) is replaced by an empty index: the index can always be rebuilt
    // from the catalogue.
    static Result<std::unique_ptr<SearchIndex>, PersistenceError> open(const QString& path);

    QString path() const { return m_path; }

    // A change of the index written as it goes, in one transaction: kept by commit(), dropped
    // when the update ends without it. One at a time per index, which outlives it.
    class Update {
    public:
        Update(Update&& other) noexcept;
        Update& operator=(Update&&) = delete;
        ~Update();
        // Adds the item, replacing the one of the same identifier.
        Result<void, PersistenceError> write(const SearchableItem& item);
        Result<void, PersistenceError> remove(const QString& identifier);
        Result<void, PersistenceError> commit();

    private:
        friend class SearchIndex;
        explicit Update(Database& database) : m_database(&database) {}
        void finishStatements();

        Database* m_database;
        bool m_open = true;
        Statement m_removeKeywords, m_removeItem, m_insertItem, m_insertKeyword;
    };
    Result<Update, PersistenceError> beginUpdate();
    // Adds the items, replacing those of the same identifier, and removes the identifiers
    // given; one transaction, none at all when there is nothing to do.
    Result<void, PersistenceError> update(const QList<SearchableItem>& items, const QStringList& removed);
    Result<void, PersistenceError> index(const QList<SearchableItem>& items) { return update(items, {}); }
    Result<void, PersistenceError> remove(const QStringList& identifiers) { return update({}, identifiers); }
    // Every identifier indexed in that domain.
    Result<QStringList, PersistenceError> identifiers(const QString& domain);
    // The digest kept with each entry, whatever its domain, by identifier: the one digest()
    // gave for the item when it was written (the domain is part of it). Kept in the file, so
    // it outlives runs.
    Result<QHash<QString, QByteArray>, PersistenceError> digests();
    // A digest of everything an entry is made of (identifier, domain, title, description and
    // keywords in their order), the same in every run.
    static QByteArray digest(const SearchableItem& item);
    // The item of that identifier, or none.
    Result<std::optional<SearchableItem>, PersistenceError> item(const QString& identifier);

    // The identifiers of the items matching the query (trimmed; empty matches nothing), read
    // through a connection of its own: callable from any thread.
    static Result<QStringList, PersistenceError> search(const QString& path, const QString& query);
    // The identifiers of the items matching every term (each trimmed; empty ones left out), at
    // most `limit` of them (all for a negative limit): first the item whose title is the terms
    // joined by blanks (ignoring case), then those whose title begins with them, then the
    // others in the order they were first indexed. One pass over the index, through a
    // connection of its own: callable from any thread. The caller bounds the terms
    // (SearchTerms): the time taken grows with their length times the index's.
    static Result<QStringList, PersistenceError> search(const QString& path, const QStringList& terms, int limit);
    // The title, description and keywords of each identifier found, in the order asked,
    // through a connection of its own: callable from any thread.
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

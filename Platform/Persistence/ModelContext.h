#pragma once

#include "Core/Result.h"
#include "Persistence/ContextChanges.h"
#include "Persistence/Database.h"
#include "Persistence/FetchDescriptor.h"
#include "Persistence/PersistenceError.h"
#include "Persistence/Record.h"
#include "Persistence/RecordKeyMap.h"
#include "Persistence/RowAdoption.h"
#include "Persistence/StoredRows.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

class ModelContainer;

// A unit of work on a store, used on one thread. It keeps one live record object per stored
// row it has met (its identity map: two fetches give the same objects), holds the changes
// made to its records until save() writes them in one transaction, and can roll them back.
// Relationships are kept consistent on both sides in memory as they are changed; deleting a
// record applies the delete rules (cascade, nullify) at once.
class ModelContext : public QObject {
    Q_OBJECT

public:
    ~ModelContext() override;

    ModelContainer& container() const { return *m_container; }
    QString storeIdentifier() const { return m_storeIdentifier; }

    // Takes a detached record (and the detached records linked to it) into this context,
    // which owns it from now on; it is stored at the next save.
    void insert(Record* record);
    // Deletes the record and applies the delete rules of its relationships.
    void deleteRecord(Record* record);

    template <class T>
    Result<QList<T*>, PersistenceError> fetch(const FetchDescriptor<T>& descriptor = {});
    Result<QList<Record*>, PersistenceError> fetchRecords(const QString& entity, const FetchDescriptor<>& descriptor = {});
    template <class T>
    Result<qint64, PersistenceError> fetchCount(const FetchDescriptor<T>& descriptor = {})
    {
        return fetchCount(QString::fromLatin1(T::entityName), descriptor);
    }
    Result<qint64, PersistenceError> fetchCount(const QString& entity, const FetchDescriptor<>& descriptor = {});

    // A read transaction on this context's connection: every fetch until endReading() sees the
    // store as it was at the first read, whatever other connections save meanwhile. Not for a
    // context with pending changes (save() opens its own transaction).
    Result<void, PersistenceError> beginReading();
    void endReading();
    // Column scans of the saved store, for counting over a whole catalogue without making a
    // record per row (what this context has not saved is not seen). Every row's value of one
    // stored attribute, with the row's key:
    Result<void, PersistenceError> forEachStoredValue(const QString& entity, const QString& property,
                                                      const std::function<void(qint64, const QVariant&)>& visit);
    // Every row's values of several stored attributes (in the order named), with the row's key,
    // in one pass; the scan stops early when visit() answers false.
    Result<void, PersistenceError> forEachStoredRow(const QString& entity, const QStringList& properties,
                                                    const std::function<bool(qint64, const QList<QVariant>&)>& visit);
    // Per record of the entity that has any, how many records its to-many relationship holds.
    Result<QHash<qint64, qint64>, PersistenceError> storedRelationshipCounts(const QString& entity, const QString& property);
    // The same as (record key, count) pairs, for a caller that keeps them its own way.
    Result<void, PersistenceError> forEachStoredRelationshipCount(const QString& entity, const QString& property,
                                                                  const std::function<void(qint64, qint64)>& visit);

    // Externally stored values carry the SHA-256 of their bytes, written with them, so a
    // reader can tell what changed without reading gigabytes. Streams (record key, 32-byte
    // digest) for every stored value of the attribute; a value stored before digests were kept
    // visits with an empty digest. Records without a value are not visited.
    Result<void, PersistenceError> forEachExternalDigest(const QString& entity, const QString& property,
                                                         const std::function<void(qint64, QByteArrayView)>& visit);
    // Streams the stored values of the given records as (record key, bytes), without loading
    // them into records; keys without a value are not visited. The bytes are valid during the
    // call only.
    Result<void, PersistenceError> forEachExternalValue(const QString& entity, const QString& property,
                                                        const QList<qint64>& keys,
                                                        const std::function<void(qint64, QByteArrayView)>& visit);
    // Keeps digests computed by a reader for values stored before digests were kept. Called
    // inside beginReading(), and writes and commits only when nothing changed the store since
    // the read began (else the store's refusal is returned and nothing is kept), so a digest
    // always belongs to the bytes it was computed from. The read is over afterwards.
    Result<void, PersistenceError> fillExternalDigests(const QString& entity, const QString& property,
                                                       const QList<std::pair<qint64, QByteArray>>& digests);

    // A fetch in two halves, so that a large one leaves this context's thread free: another
    // context (a worker's, with a connection of its own) reads the rows in the fetch's order,
    // with the given properties (and those the order reads) decoded; then this context makes
    // them into its records in one pass. The watch, begun here before the read, keeps the keys
    // this context saves or merges meanwhile: their rows are read again here rather than taken
    // as the worker saw them. Reading (any context; sees the saved store only):
    Result<StoredRows, PersistenceError> readRows(const QString& entity, const FetchDescriptor<>& descriptor,
                                                  const QList<int>& decodedProperties = {});
    // The same read split by ranges of keys over a few threads, each with a context of its own
    // (from the calling thread, which takes one part).
    static Result<StoredRows, PersistenceError> readRowsInParallel(ModelContainer& container, const QString& entity,
                                                                   const FetchDescriptor<>& descriptor,
                                                                   const QList<int>& decodedProperties = {});
    quint64 watchChanges();
    void stopWatchingChanges(quint64 watch);
    // Adopting, on this context's thread: the records the fetch would give here (those this
    // context already has are its own; its unsaved changes count as in fetch()). Ends the watch.
    Result<QList<Record*>, PersistenceError> adoptRows(StoredRows rows, quint64 watch);
    // The same a slice at a time: each call makes at most `count` more rows into records
    // (leaving rows saved or merged meanwhile for the end) and answers whether any are left;
    // between calls this context is used as ever. finishAdoption reads again every key saved or
    // merged since the watch began, made into a record already or not, and answers as
    // adoptRows. An adoption dropped before its end leaves its records to the context and must
    // stop its watch.
    bool adoptSomeRows(RowAdoption& adoption, qsizetype count);
    Result<QList<Record*>, PersistenceError> finishAdoption(RowAdoption& adoption);

    // The record an identifier names, from this context (nullptr when no such record exists).
    Result<Record*, PersistenceError> record(const PersistentIdentifier& identifier);
    template <class T>
    T* registeredRecord(const PersistentIdentifier& identifier) const
    {
        return qobject_cast<T*>(registered(identifier));
    }
    Record* registered(const PersistentIdentifier& identifier) const;
    // How many records of the entity this context holds (0 for an unknown entity).
    qsizetype registeredCount(const QString& entity) const;

    bool hasChanges() const;
    // The records inserted and not saved yet, in no particular order.
    QList<Record*> insertedRecords() const { return QList<Record*>(m_inserted.cbegin(), m_inserted.cend()); }
    // Writes every pending change in one transaction. On failure nothing is written, the
    // changes stay pending and the error says why.
    Result<void, PersistenceError> save();
    // Drops every pending change: inserted records are detached again, changed and deleted
    // records take back their stored values.
    void rollback();

    // Takes in what another context of the same store saved: updated values are reread
    // (properties changed here and not saved keep their pending values), deleted records are
    // marked deleted and unlinked. Observers hear of every value that changes.
    void mergeChanges(const ContextChanges& changes);
    // Takes in the saves of the container's other contexts as they happen (queued to this
    // context's thread). On for the main context.
    void setAutomaticallyMergesChanges(bool merges);

signals:
    void didSave(const ContextChanges& changes);
    // After mergeChanges: lists that show fetched records refetch.
    void didMerge(const ContextChanges& changes);

private:
    friend class ModelContainer;
    friend class Record;

    ModelContext(ModelContainer& container, Database database);

    struct EntityQueries {
        QString select;      // SELECT _pk, row columns FROM table
        QList<int> columns;  // properties of the row columns, in order
        quint64 rowAttributes = 0; // the attributes among them
        quint64 externalAttributes = 0; // the attributes stored apart from the row
        QString insert;      // INSERT of _pk and the row columns
        QHash<int, QString> externalRead, externalDelete, externalInsert; // by property
    };
    const EntityQueries& queries(int entity);
    static QString keyColumn();
    // A column of the fetched table ("t").
    static QString column(const QString& name);
    // The key a to-one slot holds, whether resolved or not.
    static qint64 slotKey(const Record::RelationSlot& slot);
    static bool hasProperty(const EntityDescription& entity, int property);
    // The property's name for a message, or its index when the entity has no such property.
    static QString propertyLabel(const EntityDescription& entity, int property);
    int entityIndexOrFail(const QString& name, PersistenceError& error) const;
    // The quoted table of an externally stored attribute, or empty with the error set.
    QString externalTableOrFail(const QString& entity, const QString& property, PersistenceError& error) const;

    struct Binding {
        AttributeDescription attribute;
        QVariant value;
    };
    bool compile(const EntityDescription& entity, const PredicateNode* node, QString& sql,
                 QList<Binding>& bindings, PersistenceError& error) const;
    bool matches(const Record* record, const PredicateNode* node) const;
    bool hasPendingChanges(int entity) const;
    // Takes this context's unsaved changes into fetched records: deleted ones and changed ones
    // the filter no longer admits leave, inserted and changed ones it admits join. False when
    // nothing was pending for the entity.
    bool applyPendingChanges(QList<Record*>& records, int entity, const PredicateNode* node) const;
    void sortRecords(QList<Record*>& records, const EntityDescription& entity, const QList<SortDescriptor<>>& sortBy) const;
    // The order of `count` items under the sort descriptors, reading item i's value of p.
    static std::vector<qsizetype> sortOrder(qsizetype count, const EntityDescription& entity,
                                            const QList<SortDescriptor<>>& sortBy,
                                            const std::function<const QVariant&(qsizetype, int)>& valueOf);
    // The SELECT of a fetch: its columns and its filter (and the key condition, when given).
    Result<QString, PersistenceError> fetchSql(int entity, const FetchDescriptor<>& descriptor, const QList<int>& columns,
                                               QList<Binding>& bindings, const QString& keyCondition = {});
    // Reading rows of a fetch (of the keys in the range, when given) in key order.
    Result<StoredRows, PersistenceError> readRowsInRange(const QString& entity, const FetchDescriptor<>& descriptor,
                                                         const QList<int>& decodedProperties,
                                                         std::optional<std::pair<qint64, qint64>> keys);
    // The parts of a read (each in key order, the parts in the order of their keys) as one
    // answer in the fetch's order: each row is moved once, straight to its place.
    static StoredRows joinInOrder(std::vector<StoredRows> parts, const EntityDescription& entity);
    // A part of a parallel read: at least this many keys, and at most this many parts.
    static constexpr quint64 rowsPerReadingThread = 8192;
    static constexpr size_t maximumReadingThreads = 8;
    // The most rows a read of a range of keys makes room for at once.
    static constexpr qint64 maximumReservedRows = 1 << 16;
    // A record of the entity for a stored row not met before, registered under its key.
    Record* makeStoredRecord(int entity, qint64 key, Record*& slot);
    void noteWatchedChanges(const ContextChanges& changes);

    // The row columns a fetch reads: the asked properties, those its filter and order read and
    // every to-one key; all of them when none are asked.
    QList<int> fetchedColumns(int entity, const FetchDescriptor<>& descriptor);
    // SELECT _pk and the given row columns FROM the table AS t.
    QString selectOf(int entity, const QList<int>& columns);
    Record* materialise(int entity, const Statement& statement, const QList<int>& columns, StoredRowArena& arena);
    Result<Record*, PersistenceError> recordForKey(int entity, qint64 key);
    Result<QList<Record*>, PersistenceError> runSelect(int entity, const QString& sql,
                                                      const std::function<void(Statement&)>& bind);
    Result<QList<Record*>, PersistenceError> runSelect(int entity, const QString& sql, const QList<int>& columns,
                                                      const std::function<void(Statement&)>& bind,
                                                      const CancellationToken& cancellation = CancellationToken::none());
    // Records made with part of their row are read together: in the order a fetch returned
    // them, in runs of rowBatchSize, so the neighbours a list shows complete in one query.
    static constexpr qsizetype rowBatchSize = 256;
    void batchIncompleteRecords(const QList<Record*>& records);
    // Reads the rest of the record's row and of the rows of its batch. A row gone from the
    // store leaves those values absent (the record was deleted elsewhere).
    void completeRow(Record* record);
    void loadExternal(Record* record, int property);
    void loadRelationship(Record* record, int property);
    void noteChanged(Record* record);
    void registerRecord(Record* record);
    void unregisterRecord(Record* record);
    void detachRecord(Record* record);
    void deleteRecursively(Record* record);

    Result<void, PersistenceError> runRowWrite(Statement& statement, Record* record, const QList<int>& columns);
    Result<void, PersistenceError> writeInserted(Record* record);
    Result<void, PersistenceError> writeUpdated(Record* record);
    Result<void, PersistenceError> writeDeleted(Record* record);
    Result<void, PersistenceError> writeExternal(Record* record, int property, bool replacing);
    Result<void, PersistenceError> writeJoinMembers(Record* record, int property, const QList<Record*>& added,
                                                    const QList<Record*>& removed);

    ModelContainer* m_container;
    Database m_database;
    QString m_storeIdentifier;
    std::vector<RecordKeyMap> m_registered;
    std::vector<EntityQueries> m_queries;
    std::vector<std::vector<qint64>> m_rowBatches; // keys, by Record::m_batch; emptied once read
    QSet<Record*> m_inserted;
    QSet<Record*> m_changed; // stored records with pending changes (a snapshot each)
    QSet<Record*> m_deleted;
    QMetaObject::Connection m_mergeConnection;
    // Per running watch, per entity: the keys saved or merged since it began.
    QHash<quint64, std::vector<QSet<qint64>>> m_watches;
    quint64 m_nextWatch = 1;
};

template <class T>
Result<QList<T*>, PersistenceError> ModelContext::fetch(const FetchDescriptor<T>& descriptor)
{
    auto records = fetchRecords(QString::fromLatin1(T::entityName), descriptor);
    if (!records)
        return fail(records.error());
    QList<T*> typed;
    typed.reserve(records->size());
    for (Record* record : std::as_const(*records))
        typed.append(static_cast<T*>(record));
    return typed;
}

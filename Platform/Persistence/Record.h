#pragma once

#include "Persistence/PersistentIdentifier.h"
#include "Persistence/RecordValues.h"
#include "Persistence/Schema.h"
#include "Persistence/StoredRow.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class ModelContext;

// The common base of every record type. Every persisted value lives in the record's backing
// data (one value per property of its entity, in declaration order); typed accessors of the
// record types are thin wrappers over value()/setValue() and the relationship accessors.
//
// Observation: every read is reported to the observation tracking of the calling thread
// (Observation.h); every write emits willChange(property) before and didChange(property)
// after the change, even when the value is unchanged.
//
// A record read from the store keeps its row as SQLite gave it (StoredRow) and decodes a
// property into its value the first time it is read, so listing a large catalogue makes only
// the values the list looks at. A record fetched with only some of its columns reads the rest
// of its row from its context when another property is first read; until then those
// properties are never written back, so nothing stored is lost.
//
// Life: a record made by the program starts detached with the declared defaults and is owned
// by its maker until a context inserts it (then the context owns it). Linking a detached
// record to a record of a context inserts it into that context. A record materialised by a
// context holds the stored values and is owned by that context. A record is used on the
// thread of its context.
class Record : public QObject {
    Q_OBJECT

public:
    struct MaterialiseTag {};
    static constexpr MaterialiseTag materialise{};

    ~Record() override;

    const Schema& schema() const { return *m_schema; }
    const EntityDescription& entity() const { return m_schema->entity(m_entity); }
    int entityIndex() const { return m_entity; }

    // The context the record lives in; none when detached or once its deletion was saved.
    ModelContext* modelContext() const { return m_context; }
    bool isDeleted() const { return m_deleted; }
    // Invalid while detached.
    PersistentIdentifier persistentModelID() const;
    qint64 primaryKey() const { return m_key; }

    // Reading and writing by key path (the property's index in its entity), with the same
    // observation as the typed accessors. value() of a relationship is invalid.
    int propertyIndex(const QString& name) const { return entity().indexOf(name); }
    QVariant value(int property) const;
    void setValue(int property, const QVariant& value);
    // In-place modification: one read, then one write of the modified copy, which happens
    // even when the modification stops part-way with an exception.
    template <class F>
    void modifyValue(int property, F&& modify);

    Record* relatedRecord(int property) const;
    void setRelatedRecord(int property, Record* record);
    QList<Record*> relatedRecords(int property) const;
    void setRelatedRecords(int property, const QList<Record*>& records);

signals:
    void willChange(int property);
    void didChange(int property);

protected:
    Record(const Schema& schema, int entity);
    Record(const Schema& schema, int entity, MaterialiseTag);

    QString stringValue(int property) const { return value(property).toString(); }
    qint64 integerValue(int property) const { return value(property).toLongLong(); }
    double realValue(int property) const { return value(property).toDouble(); }
    bool booleanValue(int property) const { return value(property).toBool(); }
    QDateTime dateValue(int property) const { return value(property).toDateTime(); }
    QStringList stringListValue(int property) const { return value(property).toStringList(); }
    template <class T>
    std::optional<T> optionalValue(int property) const
    {
        const QVariant v = value(property);
        if (!v.isValid())
            return std::nullopt;
        return v.value<T>();
    }
    template <class T>
    static QVariant optionalVariant(const std::optional<T>& value)
    {
        return value ? QVariant::fromValue(*value) : QVariant();
    }
    template <class T>
    T* relatedRecordAs(int property) const
    {
        return static_cast<T*>(relatedRecord(property));
    }
    template <class T>
    QList<T*> relatedRecordsAs(int property) const
    {
        QList<T*> typed;
        const QList<Record*> records = relatedRecords(property);
        typed.reserve(records.size());
        for (Record* record : records)
            typed.append(static_cast<T*>(record));
        return typed;
    }
    template <class T>
    void setRelatedRecordsFrom(int property, const QList<T*>& records)
    {
        setRelatedRecords(property, QList<Record*>(records.begin(), records.end()));
    }

private:
    friend class ModelContext;

    struct RelationSlot {
        Record* target = nullptr;    // to-one, when resolved
        qint64 targetKey = 0;        // to-one key read from the row, until resolved
        QList<Record*> targets;      // to-many
        bool loaded = true;
    };
    struct Snapshot {
        RecordValues values;
        quint64 undecoded = 0;
        std::vector<RelationSlot> relations;
        quint64 unloaded = 0;
        quint64 missing = 0;
    };

    static quint64 bit(int property) { return quint64(1) << property; }
    RelationSlot& slot(int property) { return m_relations[size_t(entity().relationshipOrdinal[size_t(property)])]; }
    const RelationSlot& slot(int property) const
    {
        return m_relations[size_t(entity().relationshipOrdinal[size_t(property)])];
    }
    bool isRelationship(int property) const;
    // The value held for the property, decoded from the stored row first when it was not yet
    // (no observation, no loading of external values).
    const QVariant& storedValue(int property) const;
    // Sets the held value, which no longer comes from the stored row.
    void setStoredValue(int property, QVariant value);
    void ensureLoaded(int property) const;
    // Records what is about to change so the context can save or roll it back (-1: the
    // record as a whole, for a deletion).
    void prepareMutation(int property);
    void adopt(Record* other);
    // One side of a link, with notification of that side: used for inverses.
    void linkInverse(int property, Record* other);
    void unlinkInverse(int property, Record* other);

    // What identifies the record and its state first: one cache line after QObject's, so a
    // walk over 100,000 records for their identifiers touches one line each.
    const Schema* m_schema = nullptr;
    ModelContext* m_context = nullptr;
    qint64 m_key = 0;
    int m_entity = -1;
    qint32 m_batch = -1;              // the records read together with this one (ModelContext)
    mutable quint64 m_undecoded = 0;  // properties whose value is still only in m_row or m_rest
    mutable quint64 m_missing = 0;    // properties of columns not read from the store yet
    quint64 m_unloaded = 0;           // externally stored attributes not read yet
    quint64 m_changed = 0;            // properties written since the last save
    bool m_persisted = false;         // a row exists in the store
    bool m_deleted = false;
    mutable RecordValues m_values;
    StoredRow m_row;                  // the row as read, for the values not decoded yet
    mutable StoredRow m_rest;         // the columns read after the first fetch
    std::vector<RelationSlot> m_relations;
    std::unique_ptr<Snapshot> m_snapshot;
    QString m_storeIdentifier;
};

template <class F>
void Record::modifyValue(int property, F&& modify)
{
    QVariant copy = value(property);
    struct WriteBack {
        Record* record;
        int property;
        QVariant& copy;
        ~WriteBack() { record->setValue(property, copy); }
    } writeBack{this, property, copy};
    modify(copy);
}

/*
 * Brings this context's records up to date with what another context of the same container has
 * saved. Once merging is switched on, the container's save signal leads to mergeChanges, which
 * cuts loose the registered records whose rows were deleted and then reads updated properties
 * again from the database. A property with an unsaved edit here keeps that edit. Watchers and
 * didMerge are told at the end, when the records already hold their new state.
 */
#include "Persistence/ModelContext.h"

#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"

// Merging what the container's other contexts saved.

void ModelContext::setAutomaticallyMergesChanges(bool merges)
{
    // Dropping the old connection first keeps one at most, so a second call with true does not
    // merge the same save twice.
    QObject::disconnect(m_mergeConnection);
    if (!merges)
        return;
    m_mergeConnection = connect(m_container, &ModelContainer::contextDidSave, this,
                                [this](ModelContext* sender, const ContextChanges& changes) {
                                    // The container's signal reaches the saving context too, whose
                                    // records already hold these values.
                                    if (sender != this)
                                        mergeChanges(changes);
                                });
}

void ModelContext::mergeChanges(const ContextChanges& changes)
{
    if (changes.storeIdentifier != m_storeIdentifier)
        return;
    for (const PersistentIdentifier& identifier : changes.deleted) {
        Record* record = registered(identifier);
        if (!record)
            continue;
        const EntityDescription& entity = record->entity();
        // Gone from the store: unlink it from the records here that hold it.
        for (int p : entity.relationshipIndices) {
            const Record::RelationSlot& slot = record->slot(p);
            if (!slot.loaded)
                continue;
            const QList<Record*> targets = entity.property(p).relationship.toMany
                ? slot.targets
                : (slot.target ? QList<Record*>{slot.target} : QList<Record*>());
            const int inverse = entity.inverseProperty[size_t(p)];
            for (Record* target : targets) {
                if (target->slot(inverse).loaded) {
                    emit target->willChange(inverse);
                    Record::RelationSlot& back = target->slot(inverse);
                    back.targets.removeAll(record);
                    if (back.target == record) {
                        // The key goes with the pointer, or the slot would still name the deleted
                        // row.
                        back.target = nullptr;
                        back.targetKey = 0;
                    }
                    emit target->didChange(inverse);
                }
            }
        }
        // The object stays alive but leaves this context. It is taken out of the pending sets, so
        // a later save writes nothing for it, and because m_deleted is now true, insert refuses it
        // afterwards.
        unregisterRecord(record);
        m_inserted.remove(record);
        m_changed.remove(record);
        m_deleted.remove(record);
        record->m_snapshot.reset();
        record->m_changed = 0;
        record->m_deleted = true;
        record->m_persisted = false;
        record->m_context = nullptr;
    }
    for (const ContextChanges::Update& update : changes.updated) {
        Record* record = registered(update.identifier);
        if (!record || record->m_deleted)
            continue;
        const EntityDescription& entity = record->entity();
        QList<int> reread;
        for (const QString& name : update.properties) {
            const int p = entity.indexOf(name);
            // With properties a and b updated and the bit of b set here, only a is read again. An
            // unknown name gives a negative index and is passed over.
            if (p < 0 || (record->m_changed & Record::bit(p)))
                continue; // changed here and not saved: the pending value stays
            reread.append(p);
        }
        if (reread.isEmpty())
            continue;
        // The stored row as it is now, read into a throwaway record.
        auto statement = m_database.prepare(queries(record->m_entity).select + QStringLiteral(" WHERE t.")
                                            + quotedIdentifier(keyColumn()) + QStringLiteral(" = ?1"));
        if (!statement)
            continue;
        statement->bindInt64(1, record->m_key);
        auto row = statement->step();
        // A failed read or a vanished row leaves the record as it was, with no signals sent.
        if (!row || !*row)
            continue;
        const QList<int>& columns = m_queries[size_t(record->m_entity)].columns;
        for (int p : std::as_const(reread)) {
            const PropertyDescription& property = entity.property(p);
            emit record->willChange(p);
            if (property.isRelationship) {
                Record::RelationSlot& slot = record->slot(p);
                // The targets are loaded again on demand; only a foreign key held in the row is
                // taken over now. The property at position 0 of columns is read from result column
                // 1, and one without a column gets key 0.
                slot.loaded = false;
                slot.target = nullptr;
                slot.targets.clear();
                const qsizetype columnIndex = columns.indexOf(p);
                slot.targetKey = columnIndex >= 0 && !statement->isNull(int(columnIndex + 1)) ? statement->int64(int(columnIndex + 1)) : 0;
            } else if (property.attribute.externalStorage) {
                record->setStoredValue(p, QVariant());
                record->m_unloaded |= Record::bit(p);
            } else {
                record->setStoredValue(p, ValueCoding::read(*statement, int(columns.indexOf(p) + 1), property.attribute));
            }
            // rollback restores the snapshot, so the fresh value must go there too. Otherwise
            // undoing an edit of another property would bring back the value from before the
            // merge.
            if (record->m_snapshot) {
                if (!property.isRelationship) {
                    record->m_snapshot->values[p] = record->storedValue(p);
                    record->m_snapshot->undecoded &= ~Record::bit(p);
                    record->m_snapshot->missing &= ~Record::bit(p);
                }
                if (property.isRelationship)
                    record->m_snapshot->relations[size_t(entity.relationshipOrdinal[size_t(p)])] = record->slot(p);
                if (record->m_unloaded & Record::bit(p))
                    record->m_snapshot->unloaded |= Record::bit(p);
            }
            emit record->didChange(p);
        }
    }
    // Reached even when none of the changed records is registered here.
    noteWatchedChanges(changes);
    emit didMerge(changes);
}

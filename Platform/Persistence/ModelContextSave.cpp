/*
 * Collects pending work in three sets, inserted, changed and deleted, and either undoes it from
 * the records' snapshots or writes it in one transaction. Editing calls fill the sets without
 * writing to the database; save then writes new rows, changed rows and deletions in that order.
 * Memory is brought in line only after the commit, so a failed save leaves the pending work in
 * place. A record can sit in more than one set, and its m_deleted and m_persisted flags decide
 * which writes apply to it.
 */
#include "Persistence/ModelContext.h"

#include "Crypto/Sha256.h"

#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/SchemaSql.h"
#include "Persistence/ValueCoding.h"

#include <algorithm>

// Changes: inserting and deleting records with their delete rules, rolling back, and saving
// every pending change in one transaction.

// Changes -------------------------------------------------------------------------------------

void ModelContext::noteChanged(Record* record)
{
    // The context's m_changed is this set of records; a record's own m_changed is a bit mask of
    // its properties. Adding a record twice has no further effect.
    m_changed.insert(record);
}

void ModelContext::insert(Record* record)
{
    // A record that is already here is skipped silently, which also ends the recursion below when
    // two records point at each other.
    if (!record || record->m_context == this)
        return;
    if (record->m_context || record->m_persisted || record->m_deleted) {
        OVRANE_LOG_WARNING("persistence") << "insert of a" << record->entity().name << "that belongs to a context refused";
        return;
    }
    // Property indices are only meaningful within one schema, and a QObject cannot be given a
    // parent that lives in another thread.
    if (&record->schema() != &m_container->schema() || record->thread() != thread()) {
        OVRANE_LOG_WARNING("persistence") << "insert of a" << record->entity().name << "of another schema or thread refused";
        return;
    }
    // Set before the linked records are visited; otherwise a cycle of links would recurse without
    // end.
    record->m_context = this;
    record->m_storeIdentifier = m_storeIdentifier;
    // The key is handed out now and not at save time, so links between new records can be written
    // as keys.
    record->m_key = m_container->allocateKey(record->m_entity);
    // An insert writes the whole row, so edits made before this point need no bits.
    record->m_changed = 0;
    // As the QObject parent, the context destroys the record when it is destroyed itself.
    record->setParent(this);
    registerRecord(record);
    m_inserted.insert(record);
    // The detached records linked to it come along.
    for (const Record::RelationSlot& slot : record->m_relations) {
        if (slot.target)
            insert(slot.target);
        for (Record* target : slot.targets)
            insert(target);
    }
}

void ModelContext::deleteRecord(Record* record)
{
    // Only a live record of this context can be deleted; a repeated call does nothing.
    if (!record || record->m_context != this || record->m_deleted)
        return;
    deleteRecursively(record);
}

void ModelContext::deleteRecursively(Record* record)
{
    // A deleted record keeps its values once its row is gone: the rest of its row is read now.
    if (record->m_missing)
        completeRow(record);
    record->prepareMutation(-1);
    // Marked before its targets are visited. If A cascades to B and B back to A, the second visit
    // finds A already deleted and stops.
    record->m_deleted = true;
    m_deleted.insert(record);
    const EntityDescription& entity = record->entity();
    for (int p : entity.relationshipIndices) {
        // Targets known only to the store have to be in memory, or a cascade would miss them and
        // their inverse links would stay.
        record->ensureLoaded(p);
        const Record::RelationSlot& slot = record->slot(p);
        // This is a copy because a cascading target unlinks itself from this record, which changes
        // the slot during the loop.
        const QList<Record*> targets = entity.property(p).relationship.toMany
            ? slot.targets
            : (slot.target ? QList<Record*>{slot.target} : QList<Record*>());
        const bool cascade = entity.property(p).relationship.deleteRule == DeleteRule::cascade;
        const int inverse = entity.inverseProperty[size_t(p)];
        for (Record* target : targets) {
            if (cascade && !target->m_deleted)
                deleteRecursively(target);
            // Done under every delete rule, so no surviving target keeps a link to the deleted
            // record.
            target->unlinkInverse(inverse, record);
        }
    }
}

bool ModelContext::hasChanges() const
{
    // A record inserted and deleted again before a save still counts as a change, although no row
    // is written for it.
    return !m_inserted.isEmpty() || !m_changed.isEmpty() || !m_deleted.isEmpty();
}

void ModelContext::detachRecord(Record* record)
{
    // Unregistered first, while the record still has its key and context. The attribute values
    // stay, and with no context and no deleted flag a record that was never saved can be inserted
    // again.
    unregisterRecord(record);
    record->m_context = nullptr;
    record->m_key = 0;
    record->m_changed = 0;
    record->m_deleted = false;
    record->m_snapshot.reset();
    for (Record::RelationSlot& slot : record->m_relations) {
        slot.target = nullptr;
        slot.targetKey = 0;
        slot.targets.clear();
        // With no context there is nothing to load from, so the emptied slots count as loaded.
        slot.loaded = true;
    }
}

void ModelContext::rollback()
{
    // The work goes in stages: collect, restore, clear the sets, detach, and signal last. A
    // handler that looks at the context or at another record then finds the rollback complete.
    QList<Record*> dropped;
    for (Record* record : std::as_const(m_inserted))
        dropped.append(record);
    for (Record* record : std::as_const(m_deleted)) {
        // Deleted before its first save, such a record has no stored state to return to.
        if (!record->m_persisted)
            dropped.append(record);
    }
    QList<std::pair<Record*, quint64>> restored;
    for (Record* record : std::as_const(m_changed)) {
        if (!record->m_snapshot)
            continue;
        // The mask is kept aside because it is cleared a few lines down, and the signals still
        // need to know which properties had changed.
        restored.append({record, record->m_changed});
        record->m_values = std::move(record->m_snapshot->values);
        record->m_undecoded = record->m_snapshot->undecoded;
        record->m_relations = std::move(record->m_snapshot->relations);
        record->m_unloaded = record->m_snapshot->unloaded;
        record->m_missing = record->m_snapshot->missing;
        record->m_snapshot.reset();
        record->m_changed = 0;
        // This also brings back a record whose deletion was pending.
        record->m_deleted = false;
    }
    m_inserted.clear();
    m_changed.clear();
    m_deleted.clear();
    for (Record* record : std::as_const(dropped))
        detachRecord(record);
    for (const auto& [record, changed] : std::as_const(restored)) {
        for (int p = 0; p < record->entity().propertyCount(); ++p) {
            if (changed & Record::bit(p)) {
                // The values are already restored here, so a willChange handler sees the restored
                // value and not the discarded one.
                emit record->willChange(p);
                emit record->didChange(p);
            }
        }
    }
}

Result<void, PersistenceError> ModelContext::writeExternal(Record* record, int property, bool replacing)
{
    const EntityQueries& query = queries(record->m_entity);
    // The old row goes first. A value that has become null then simply leaves no row behind, and a
    // read finds nothing.
    if (replacing) {
        auto remove = m_database.prepare(query.externalDelete.value(property));
        if (!remove)
            return fail(remove.error());
        remove->bindInt64(1, record->m_key);
        if (auto done = remove->run(); !done)
            return done;
    }
    const QVariant& value = record->storedValue(property);
    if (!value.isValid())
        return {};
    auto write = m_database.prepare(query.externalInsert.value(property));
    if (!write)
        return fail(write.error());
    const QByteArray bytes = value.toByteArray();
    write->bindInt64(1, record->m_key);
    write->bindBlob(2, bytes);
    // The SHA-256 digest is taken from the same bytes and stored beside them, so the two must be
    // written together.
    write->bindBlob(3, Sha256::bytesOf(bytes));
    return write->run();
}

Result<void, PersistenceError> ModelContext::writeJoinMembers(Record* record, int property, const QList<Record*>& added,
                                                              const QList<Record*>& removed)
{
    // Rows are written from the owner's point of view, so callers pass the owning side's property.
    // Each list uses one prepared statement, bound anew for every member.
    const QString table = quotedIdentifier(record->entity().joinTable[size_t(property)]);
    if (!removed.isEmpty()) {
        auto statement = m_database.prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ?1 AND member = ?2").arg(table));
        if (!statement)
            return fail(statement.error());
        for (Record* member : removed) {
            statement->bindInt64(1, record->m_key);
            statement->bindInt64(2, member->m_key);
            if (auto done = statement->run(); !done)
                return done;
        }
    }
    if (!added.isEmpty()) {
        // OR IGNORE makes a pair that would break a uniqueness rule a skipped row instead of a
        // failed save.
        auto statement = m_database.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (owner, member) VALUES (?1, ?2)").arg(table));
        if (!statement)
            return fail(statement.error());
        for (Record* member : added) {
            // A link to a member that is itself being deleted would point at a row that is about
            // to go, or that was never written.
            if (member->m_deleted)
                continue;
            statement->bindInt64(1, record->m_key);
            statement->bindInt64(2, member->m_key);
            if (auto done = statement->run(); !done)
                return done;
        }
    }
    return {};
}

// Binds the record's key as ?1 and the given row columns as ?2, ?3… and runs the statement.
Result<void, PersistenceError> ModelContext::runRowWrite(Statement& statement, Record* record, const QList<int>& columns)
{
    const EntityDescription& entity = record->entity();
    statement.bindInt64(1, record->m_key);
    int index = 2;
    for (int p : columns) {
        const PropertyDescription& property = entity.property(p);
        if (property.isRelationship) {
            // No target is stored as NULL and not as key 0, which is what the IS NULL filter on
            // relationships relies on.
            const qint64 key = slotKey(record->slot(p));
            if (key)
                statement.bindInt64(index, key);
            else
                statement.bindNull(index);
        } else {
            ValueCoding::bind(statement, index, property.attribute, record->storedValue(p));
        }
        // The order of columns must be the order of the placeholders in the SQL: columns 4 and 7
        // are bound as ?2 and ?3.
        ++index;
    }
    return statement.run();
}

Result<void, PersistenceError> ModelContext::writeInserted(Record* record)
{
    const EntityDescription& entity = record->entity();
    const EntityQueries& query = queries(record->m_entity);
    auto statement = m_database.prepare(query.insert);
    // The main row goes in first, then the values kept in other tables: large attributes and join
    // rows.
    if (!statement)
        return fail(statement.error());
    if (auto done = runRowWrite(*statement, record, query.columns); !done)
        return done;
    *statement = Statement();
    for (int p = 0; p < entity.propertyCount(); ++p) {
        const PropertyDescription& property = entity.property(p);
        if (!property.isRelationship && property.attribute.externalStorage) {
            if (auto done = writeExternal(record, p, false); !done)
                return done;
        } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable
                   && entity.joinOwner[size_t(p)]) {
            // Only the owning side writes join rows, or both ends of a link would write the same
            // pair. A new record has no old members to remove.
            if (auto done = writeJoinMembers(record, p, record->slot(p).targets, {}); !done)
                return done;
        }
    }
    return {};
}

Result<void, PersistenceError> ModelContext::writeUpdated(Record* record)
{
    const EntityDescription& entity = record->entity();
    QStringList assignments;
    QList<int> columns;
    for (int p : queries(record->m_entity).columns) {
        if (record->m_changed & Record::bit(p)) {
            columns.append(p);
            // The size is read after the append and ?1 is the key, so the first changed column
            // becomes ?2 and the second ?3, as runRowWrite binds them.
            assignments.append(QStringLiteral("%1 = ?%2").arg(quotedIdentifier(entity.property(p).name)).arg(columns.size() + 1));
        }
    }
    // Changes may touch nothing but large values or join tables, and an UPDATE without assignments
    // is not valid SQL.
    if (!columns.isEmpty()) {
        auto statement = m_database.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?1")
                                                .arg(quotedIdentifier(entity.name), assignments.join(QStringLiteral(", ")),
                                                     quotedIdentifier(keyColumn())));
        if (!statement)
            return fail(statement.error());
        if (auto done = runRowWrite(*statement, record, columns); !done)
            return done;
    }
    for (int p = 0; p < entity.propertyCount(); ++p) {
        if (!(record->m_changed & Record::bit(p)))
            continue;
        const PropertyDescription& property = entity.property(p);
        // An unloaded value is null in memory while the store still has it; writing it would
        // delete the stored bytes.
        if (!property.isRelationship && property.attribute.externalStorage && !(record->m_unloaded & Record::bit(p))) {
            if (auto done = writeExternal(record, p, true); !done)
                return done;
        } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable
                   && entity.joinOwner[size_t(p)]) {
            const QList<Record*>& now = record->slot(p).targets;
            // The snapshot holds the members as they were before the edit, so it must exist for a
            // record with a changed join relationship.
            const Record::RelationSlot& before = record->m_snapshot->relations[size_t(entity.relationshipOrdinal[size_t(p)])];
            // The old members were never loaded, so no difference can be worked out. The owner's
            // rows are cleared and the present list is written whole.
            if (!before.loaded) {
                auto clear = m_database.prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ?1")
                                                    .arg(quotedIdentifier(entity.joinTable[size_t(p)])));
                if (!clear)
                    return fail(clear.error());
                clear->bindInt64(1, record->m_key);
                if (auto done = clear->run(); !done)
                    return done;
                if (auto done = writeJoinMembers(record, p, now, {}); !done)
                    return done;
                continue;
            }
            // Going from members A and B to B and C adds C, removes A and leaves the row of B
            // alone.
            QList<Record*> added;
            QList<Record*> removed;
            for (Record* member : now) {
                if (!before.targets.contains(member))
                    added.append(member);
            }
            for (Record* member : before.targets) {
                if (!now.contains(member))
                    removed.append(member);
            }
            if (auto done = writeJoinMembers(record, p, added, removed); !done)
                return done;
        }
    }
    return {};
}

Result<void, PersistenceError> ModelContext::writeDeleted(Record* record)
{
    const EntityDescription& entity = record->entity();
    // Every statement takes the key as ?1, so one loop can run them all.
    QStringList statements{QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(quotedIdentifier(entity.name), quotedIdentifier(keyColumn()))};
    for (int p = 0; p < entity.propertyCount(); ++p) {
        const PropertyDescription& property = entity.property(p);
        if (!property.isRelationship && property.attribute.externalStorage) {
            statements.append(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                  .arg(quotedIdentifier(entity.externalTable(p)), quotedIdentifier(keyColumn())));
        } else if (property.isRelationship && entity.storage[size_t(p)] == RelationshipStorage::joinTable) {
            // Unlike inserting, deleting clears the join table from either side: the record's key
            // is looked for in the owner or the member column, whichever is its own.
            statements.append(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                  .arg(quotedIdentifier(entity.joinTable[size_t(p)]),
                                       entity.joinOwner[size_t(p)] ? QStringLiteral("owner") : QStringLiteral("member")));
        }
    }
    for (const QString& sql : std::as_const(statements)) {
        auto statement = m_database.prepare(sql);
        if (!statement)
            return fail(statement.error());
        statement->bindInt64(1, record->m_key);
        if (auto done = statement->run(); !done)
            return done;
    }
    return {};
}

Result<void, PersistenceError> ModelContext::save()
{
    if (!hasChanges())
        return {};
    // Shared exit for every failure. The writes leave records and sets as they were, so save can
    // be called again. A busy database keeps its own kind so that callers can tell it from a
    // failed write.
    auto failed = [this](PersistenceError error) -> Result<void, PersistenceError> {
        m_database.rollback();
        if (error.kind != PersistenceError::Kind::busy)
            error.kind = PersistenceError::Kind::saveFailed;
        OVRANE_LOG_WARNING("persistence") << "save failed:" << error.message;
        return fail(std::move(error));
    };
    if (auto begun = m_database.begin(); !begun)
        return failed(begun.error());
    for (Record* record : std::as_const(m_inserted)) {
        // Inserted and deleted since the last save: the row never existed.
        if (record->m_deleted)
            continue;
        if (auto done = writeInserted(record); !done)
            return failed(done.error());
    }
    // New rows are in place by now, so a join row written here can name a member inserted in the
    // same save.
    for (Record* record : std::as_const(m_changed)) {
        if (record->m_deleted)
            continue;
        if (auto done = writeUpdated(record); !done)
            return failed(done.error());
    }
    for (Record* record : std::as_const(m_deleted)) {
        if (!record->m_persisted)
            continue;
        if (auto done = writeDeleted(record); !done)
            return failed(done.error());
    }
    if (auto committed = m_database.commit(); !committed)
        return failed(committed.error());

    // Written: the pending state becomes the stored state.
    ContextChanges changes;
    // No step from here on returns an error, so memory and store cannot drift apart halfway.
    changes.storeIdentifier = m_storeIdentifier;
    // Large values written to their own tables are let go: the store has them, and a read
    // brings them back, so importing thousands of thumbnails does not keep them all in memory.
    const auto releaseExternal = [](Record* record) {
        const EntityDescription& entity = record->entity();
        for (int p = 0; p < entity.propertyCount(); ++p) {
            if (!entity.property(p).isRelationship && entity.property(p).attribute.externalStorage) {
                record->setStoredValue(p, QVariant());
                // The bit must accompany the cleared value, or the null would pass for the real
                // one.
                record->m_unloaded |= Record::bit(p);
            }
        }
    };
    for (Record* record : std::as_const(m_inserted)) {
        if (record->m_deleted)
            continue;
        changes.inserted.append(record->persistentModelID());
        record->m_persisted = true;
        record->m_changed = 0;
        releaseExternal(record);
    }
    for (Record* record : std::as_const(m_changed)) {
        if (record->m_deleted)
            continue;
        ContextChanges::Update update{record->persistentModelID(), {}};
        for (int p = 0; p < record->entity().propertyCount(); ++p) {
            // The names are gathered from the mask before it is cleared below. Other contexts use
            // them to decide which properties to read again.
            if (record->m_changed & Record::bit(p))
                update.properties.append(record->entity().property(p).name);
        }
        if (!update.properties.isEmpty())
            changes.updated.append(update);
        record->m_snapshot.reset();
        record->m_changed = 0;
        releaseExternal(record);
    }
    for (Record* record : std::as_const(m_deleted)) {
        // Others are told only of rows that existed. The identifier is taken before the record
        // loses its context.
        if (record->m_persisted)
            changes.deleted.append(record->persistentModelID());
        unregisterRecord(record);
        record->m_snapshot.reset();
        record->m_changed = 0;
        record->m_persisted = false;
        record->m_context = nullptr;
    }
    // Cleared before the signals, so a handler that calls hasChanges or save does not meet the
    // same work again.
    m_inserted.clear();
    m_changed.clear();
    m_deleted.clear();
    noteWatchedChanges(changes);
    emit didSave(changes);
    // Reaches the other contexts, which merge these changes if they are set to, and also this one,
    // which ignores its own save.
    emit m_container->contextDidSave(this, changes);
    return {};
}

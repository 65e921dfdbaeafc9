/*
 * Holds one record's values and links, produces them on demand and keeps the two sides of a link
 * in step. A read is reported to the tracking first, then loaded if needed, decoded and kept. A
 * write emits willChange, lets prepareMutation() save the old state, changes the data and emits
 * didChange. The relationship setters also load the slot before that, and call linkInverse() or
 * unlinkInverse() on the records at the other end, which touch only their own side and so never
 * call back.
 */
#include "Persistence/Record.h"

#include "Logging/Log.h"
#include "Persistence/ModelContext.h"
#include "Persistence/Observation.h"
#include "Persistence/ValueCoding.h"

#include <QSet>

Record::Record(const Schema& schema, int entityIndex) : m_schema(&schema), m_entity(entityIndex)
{
    const EntityDescription& description = entity();
    m_relations.resize(description.relationshipIndices.size());
    // Declared defaults go straight into the backing data: nobody is told.
    for (int p = 0; p < description.propertyCount(); ++p) {
        const PropertyDescription& property = description.property(p);
        // Relationships get no value here: their slots start out empty and loaded, so reading one
        // on a new record asks no context.
        if (!property.isRelationship)
            m_values[p] = ValueCoding::coerce(property.attribute, property.defaultValue.evaluate());
    }
}

Record::Record(const Schema& schema, int entityIndex, MaterialiseTag) : m_schema(&schema), m_entity(entityIndex)
{
    const EntityDescription& description = entity();
    m_relations.resize(description.relationshipIndices.size());
    // An unloaded slot makes ensureLoaded() ask the context on first access instead of taking the
    // empty slot for the stored links.
    for (RelationSlot& relation : m_relations)
        relation.loaded = false;
}

Record::~Record() = default;

PersistentIdentifier Record::persistentModelID() const
{
    if (m_key == 0)
        return {};
    // The record's own copy of the store identifier serves once it has no context.
    return PersistentIdentifier{m_context ? m_context->storeIdentifier() : m_storeIdentifier, entity().name, m_key};
}

bool Record::isRelationship(int property) const
{
    return property >= 0 && property < entity().propertyCount() && entity().property(property).isRelationship;
}

QVariant Record::value(int property) const
{
    if (property < 0 || property >= entity().propertyCount())
        return {};
    Observation::access(this, property);
    if ((m_unloaded & bit(property)) && m_context)
        m_context->loadExternal(const_cast<Record*>(this), property);
    return storedValue(property);
}

const QVariant& Record::storedValue(int property) const
{
    // A deleted record whose row is gone keeps no value for what it never read.
    if ((m_missing & bit(property)) && m_context)
        m_context->completeRow(const_cast<Record*>(this));
    if (m_undecoded & bit(property)) {
        // A property is decoded from the first row when that row contains it, otherwise from the
        // columns read later.
        const StoredRow& row = (m_row.properties() & bit(property)) ? m_row : m_rest;
        m_values[property] = ValueCoding::decode(entity().property(property).attribute, row.value(entity(), property));
        // Clearing the bit makes decoding happen once; later reads find the value in m_values.
        m_undecoded &= ~bit(property);
    }
    static const QVariant none;
    const QVariant* value = m_values.find(property);
    return value ? *value : none;
}

void Record::setStoredValue(int property, QVariant value)
{
    m_values[property] = std::move(value);
    // With either bit left set, the next read would go back to the stored row and could replace
    // the value just written.
    m_undecoded &= ~bit(property);
    m_missing &= ~bit(property);
}

void Record::setValue(int property, const QVariant& value)
{
    if (property < 0 || property >= entity().propertyCount() || isRelationship(property)) {
        OVRANE_LOG_WARNING("persistence") << "write of an unknown attribute" << property << "of" << entity().name;
        return;
    }
    QVariant converted = ValueCoding::coerce(entity().property(property).attribute, value);
    emit willChange(property);
    // Must come before the value and the unloaded bit change, since the snapshot copies both as
    // they were.
    prepareMutation(property);
    setStoredValue(property, std::move(converted));
    m_unloaded &= ~bit(property);
    emit didChange(property);
}

void Record::ensureLoaded(int property) const
{
    if (!slot(property).loaded && m_context)
        m_context->loadRelationship(const_cast<Record*>(this), property);
}

void Record::prepareMutation(int property)
{
    if (!m_context)
        return;
    // Only the first change of a persisted record takes a snapshot; later ones keep it, so it
    // still shows the state before them all. A record without a row has no stored state to return
    // to and only collects changed bits.
    if (m_persisted && !m_snapshot) {
        m_snapshot = std::make_unique<Snapshot>(Snapshot{m_values, m_undecoded, m_relations, m_unloaded, m_missing});
        m_context->noteChanged(this);
    }
    if (property >= 0)
        m_changed |= bit(property);
}

Record* Record::relatedRecord(int property) const
{
    if (!isRelationship(property) || entity().property(property).relationship.toMany)
        return nullptr;
    Observation::access(this, property);
    // Loading comes after the argument check because slot() is meaningful only for a relationship.
    ensureLoaded(property);
    return slot(property).target;
}

QList<Record*> Record::relatedRecords(int property) const
{
    if (!isRelationship(property) || !entity().property(property).relationship.toMany)
        return {};
    Observation::access(this, property);
    ensureLoaded(property);
    return slot(property).targets;
}

namespace {

bool acceptable(const Record* owner, int property, const Record* other)
{
    const EntityDescription& entity = owner->entity();
    // Schemas are compared by address, so both records must have been built from the same Schema
    // object.
    if (&other->schema() != &owner->schema() || other->entityIndex() != entity.destinationEntity[size_t(property)]) {
        OVRANE_LOG_WARNING("persistence") << "link of" << entity.name << "." << entity.property(property).name
                                          << "to a record of the wrong type refused";
        return false;
    }
    // A record without a context passes here, because adopt() can then bring it into the other's
    // context.
    const bool sameContext = other->modelContext() == owner->modelContext() || !other->modelContext()
        || !owner->modelContext();
    // Deleted and without a context means the deletion was saved, so there is nothing left to link
    // to.
    if (!sameContext || (other->isDeleted() && !other->modelContext())) {
        OVRANE_LOG_WARNING("persistence") << "link of" << entity.name << "." << entity.property(property).name
                                          << "to a record of another context refused";
        return false;
    }
    return true;
}

} // namespace

void Record::adopt(Record* other)
{
    if (!other || other == this)
        return;
    // Insertion works in either direction: the side without a context follows the other. When both
    // are detached, nothing is inserted.
    if (m_context && !other->m_context && !other->m_persisted && !other->m_deleted)
        m_context->insert(other);
    else if (!m_context && other->m_context && !m_persisted && !m_deleted)
        other->m_context->insert(this);
}

void Record::setRelatedRecord(int property, Record* record)
{
    if (!isRelationship(property) || entity().property(property).relationship.toMany) {
        OVRANE_LOG_WARNING("persistence") << "write of an unknown to-one relationship" << property << "of" << entity().name;
        return;
    }
    if (record && !acceptable(this, property, record))
        return;
    emit willChange(property);
    // Adoption comes first because a record gets its key on insertion, and that key is copied into
    // targetKey below.
    adopt(record);
    ensureLoaded(property);
    RelationSlot& relation = slot(property);
    Record* old = relation.target;
    const int inverse = entity().inverseProperty[size_t(property)];
    prepareMutation(property);
    // Assigning the current target again skips both inverse calls, yet the two signals are still
    // emitted.
    if (old && old != record)
        old->unlinkInverse(inverse, this);
    if (record && old != record)
        record->linkInverse(inverse, this);
    relation.target = record;
    relation.targetKey = record ? record->m_key : 0;
    relation.loaded = true;
    emit didChange(property);
}

void Record::setRelatedRecords(int property, const QList<Record*>& records)
{
    if (!isRelationship(property) || !entity().property(property).relationship.toMany) {
        OVRANE_LOG_WARNING("persistence") << "write of an unknown to-many relationship" << property << "of" << entity().name;
        return;
    }
    QList<Record*> list;
    QSet<Record*> wanted;
    list.reserve(records.size());
    for (Record* record : records) {
        // Nulls, repeats and refused records are dropped and the first occurrence keeps its place:
        // A, null, B, A becomes A, B.
        if (record && !wanted.contains(record) && acceptable(this, property, record)) {
            wanted.insert(record);
            list.append(record);
        }
    }
    emit willChange(property);
    for (Record* record : std::as_const(list))
        adopt(record);
    ensureLoaded(property);
    // A copy of the old list, so the comparison below does not depend on the slot while links
    // change.
    const QList<Record*> old = slot(property).targets;
    const QSet<Record*> had(old.begin(), old.end());
    prepareMutation(property);
    const int inverse = entity().inverseProperty[size_t(property)];
    const EntityDescription& destination = m_schema->entity(entity().destinationEntity[size_t(property)]);
    const bool inverseToMany = destination.property(inverse).relationship.toMany;
    // Only the difference reaches the other side: going from A, B to B, C unlinks A, leaves B
    // alone and links C.
    for (Record* record : old) {
        if (!wanted.contains(record))
            record->unlinkInverse(inverse, this);
    }
    for (Record* record : std::as_const(list)) {
        if (had.contains(record))
            continue;
        if (!inverseToMany) {
            // A record has one owner on a to-one side: moving it here takes it from the previous one.
            record->ensureLoaded(inverse);
            Record* previous = record->slot(inverse).target;
            // The previous owner has the same entity as this record, so the same property index
            // names its list.
            if (previous && previous != this)
                previous->unlinkInverse(property, record);
        }
        record->linkInverse(inverse, this);
    }
    // The whole list is replaced, so a new order is kept even when the members are the same.
    slot(property).targets = list;
    slot(property).loaded = true;
    emit didChange(property);
}

void Record::linkInverse(int property, Record* other)
{
    emit willChange(property);
    // Loads the stored links first; otherwise the new one would join an incomplete list that is
    // then marked as loaded.
    ensureLoaded(property);
    prepareMutation(property);
    RelationSlot& relation = slot(property);
    if (entity().property(property).relationship.toMany) {
        // The check keeps a record from appearing twice when the loaded list already names it.
        if (!relation.targets.contains(other))
            relation.targets.append(other);
    } else {
        relation.target = other;
        relation.targetKey = other->m_key;
    }
    relation.loaded = true;
    emit didChange(property);
}

void Record::unlinkInverse(int property, Record* other)
{
    emit willChange(property);
    ensureLoaded(property);
    prepareMutation(property);
    RelationSlot& relation = slot(property);
    if (entity().property(property).relationship.toMany) {
        relation.targets.removeAll(other);
    } else if (relation.target == other) {
        // Reached only while the slot still points at the given record, so a link made to another
        // one since then survives.
        relation.target = nullptr;
        relation.targetKey = 0;
    }
    emit didChange(property);
}

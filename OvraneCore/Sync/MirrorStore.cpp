/*
 * Ties the store's records to lasting sync identifiers, through a context replaced for each piece
 * of work and a local state that outlives those contexts. openState() has to succeed before
 * objectOf() or recordOf() is called, and freshContext() before recordOf() or objectCount(), since
 * none of them checks for a missing state or context.
 */
#include "Sync/MirrorStore.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Sync/SyncFields.h"

#include <QUuid>

MirrorStore::MirrorStore(ModelContainer& container) : m_container(container) {}

MirrorStore::~MirrorStore() = default;

Result<void, SyncError> MirrorStore::openState(const QString& path, const QString& machine)
{
    auto state = SyncState::open(path, m_container.storeIdentifier(), machine);
    if (!state)
        return fail(state.error());
    // Reached only on success: a failed open leaves any state already held in place.
    m_state.emplace(std::move(*state));
    return {};
}

bool MirrorStore::freshContext()
{
    // A new connection each time: a kept context would hold values other contexts changed since.
    m_contextPointer = nullptr;
    // The pointer importContext() gives other threads is cleared before its context is destroyed,
    // and set again once the new one is in place.
    m_context.reset();
    auto context = m_container.makeContext();
    if (context)
        m_context = std::move(*context);
    m_contextPointer = m_context.get();
    return m_context != nullptr;
}

const QHash<QString, int>& MirrorStore::propertyIndices(int entity)
{
    // Filled for the whole schema on the first call, in schema order, so a position in the list is
    // the entity's index.
    if (m_propertyIndices.isEmpty())
        for (const EntityDescription& description : m_container.schema().entities()) {
            QHash<QString, int> indices;
            for (int i = 0; i < description.propertyCount(); ++i)
                indices.insert(description.property(i).name, i);
            m_propertyIndices.append(indices);
        }
    return m_propertyIndices[entity];
}

QString MirrorStore::objectOf(Record* record)
{
    if (std::optional<QString> known = m_state->objectFor(record->entityIndex(), record->primaryKey()))
        return *known;
    const EntityDescription& entity = record->entity();
    QString identifier;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& property = entity.property(i);
        if (!property.isRelationship && property.attribute.type == AttributeType::string
            && property.defaultValue.kind == DefaultValue::Kind::newIdentifier) {
            identifier = record->value(i).toString();
            break;
        }
    }
    QString object = entity.name + QLatin1Char('/') + identifier;
    // An identifier that is empty, over 100 characters or already bound gives way to a random one:
    // of two records both holding "a1", the first becomes "Entity/a1", the second "Entity/" and a
    // new UUID.
    if (identifier.isEmpty() || identifier.size() > 100 || m_state->rowKeyFor(object))
        object = entity.name + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    (void)m_state->bind(record->entityIndex(), record->primaryKey(), object);
    return object;
}

Result<Record*, SyncError> MirrorStore::recordOf(const QString& object)
{
    // An unbound object is a success holding null, so callers test the result first, then the
    // pointer.
    const std::optional<qint64> key = m_state->rowKeyFor(object);
    if (!key)
        return static_cast<Record*>(nullptr);
    auto record = m_context->record(PersistentIdentifier{m_container.storeIdentifier(), SyncFields::entityOfObject(object), *key});
    if (!record)
        return fail(SyncError{SyncError::Kind::store, {}, record.error().message});
    if (!*record || (*record)->isDeleted()) {
        // Gone from the store by a delete rule (a cascade): no longer bound.
        (void)m_state->unbind(object);
        return static_cast<Record*>(nullptr);
    }
    return *record;
}

qint64 MirrorStore::objectCount()
{
    // An entity whose count fails adds nothing to the total.
    qint64 count = 0;
    for (const EntityDescription& entity : m_container.schema().entities())
        if (auto counted = m_context->fetchCount(entity.name))
            count += *counted;
    return count;
}

/*
 * Builds a row-key index in one pass over the list, then answers a lookup by comparing store and
 * entity before searching the key.
 */
#include "Catalog/ObjectsByIdentifier.h"

ObjectsByIdentifier::ObjectsByIdentifier(const QList<Object3D*>& objects)
{
    if (objects.isEmpty())
        return;
    m_storeIdentifier = objects.front()->persistentModelID().storeIdentifier;
    m_byKey.reserve(size_t(objects.size()));
    // The objects are in name order, scattered in memory: each is asked for a few ahead.
    constexpr qsizetype ahead = 16;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // With 20 objects, only indexes 0 to 3 prefetch, which keeps the access inside the list.
        if (i + ahead < objects.size())
            __builtin_prefetch(objects[i + ahead]);
        // Objects without a positive key are left out, so size() can be below the list's length.
        if (objects[i]->primaryKey() > 0)
            m_byKey.insert(objects[i]->primaryKey(), objects[i]);
    }
}

Object3D* ObjectsByIdentifier::value(const PersistentIdentifier& identifier) const
{
    if (identifier.primaryKey <= 0 || identifier.storeIdentifier != m_storeIdentifier
        || identifier.entityName != QLatin1String(Object3D::entityName))
        return nullptr;
    return static_cast<Object3D*>(m_byKey.value(identifier.primaryKey));
}

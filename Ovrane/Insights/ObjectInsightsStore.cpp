#include "Insights/ObjectInsightsStore.h"

#include "FileAccess/DeviceFileStore.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"

#include <utility>
#include <vector>

ObjectInsightsStore::ObjectInsightsStore(const DeviceFileStore& deviceFiles, QObject* parent)
    : QObject(parent), m_deviceFiles(deviceFiles)
{
}

bool ObjectInsightsStore::isPrimaryStore(const QString& storeIdentifier)
{
    if (m_primaryStore.isEmpty())
        m_primaryStore = storeIdentifier;
    return storeIdentifier == m_primaryStore;
}

ObjectInsight* ObjectInsightsStore::make(const Object3D& object)
{
    auto* made = new ObjectInsight(this);
    made->setIsMissing(m_deviceFiles.isMissing(object));
    return made;
}

ObjectInsight* ObjectInsightsStore::insight(const Object3D& object)
{
    const ModelContext* context = object.modelContext();
    if (context && object.primaryKey() > 0 && isPrimaryStore(context->storeIdentifier())) {
        ObjectInsight*& slot = m_byKey[object.primaryKey()];
        if (!slot)
            slot = make(object);
        return slot;
    }
    ObjectInsight*& slot = m_others[object.persistentModelID()];
    if (!slot)
        slot = make(object);
    return slot;
}

ObjectInsight* ObjectInsightsStore::existingInsight(const PersistentIdentifier& identifier) const
{
    if (identifier.storeIdentifier == m_primaryStore && identifier.entityName == QLatin1String(Object3D::entityName))
        return m_byKey.value(identifier.primaryKey);
    return m_others.value(identifier);
}

ObjectInsight* ObjectInsightsStore::existingInsight(const Object3D& object) const
{
    const ModelContext* context = object.modelContext();
    if (context && object.primaryKey() > 0 && !m_primaryStore.isEmpty() && context->storeIdentifier() == m_primaryStore)
        return m_byKey.value(object.primaryKey());
    return m_others.isEmpty() ? nullptr : m_others.value(object.persistentModelID());
}

QList<PersistentIdentifier> ObjectInsightsStore::missingIdentifiers() const
{
    QList<PersistentIdentifier> missing;
    for (auto insight = m_byKey.cbegin(); insight != m_byKey.cend(); ++insight) {
        if ((*insight)->isMissing())
            missing.append(PersistentIdentifier{m_primaryStore, QString::fromLatin1(Object3D::entityName), insight.key()});
    }
    for (auto insight = m_others.cbegin(); insight != m_others.cend(); ++insight) {
        if ((*insight)->isMissing())
            missing.append(insight.key());
    }
    return missing;
}

void ObjectInsightsStore::refreshMissingFlags(const QList<Object3D*>& objects, const DeviceFileStore& deviceFiles)
{
    if (count() == 0)
        return;
    for (const Object3D* object : objects) {
        if (ObjectInsight* existing = existingInsight(*object))
            existing->setIsMissing(deviceFiles.isMissing(*object));
    }
}

void ObjectInsightsStore::refreshMissingFlags(const QList<Object3D*>& objects, const ListedObject& listed,
                                              const DeviceFileStore& deviceFiles)
{
    if (count() >= objects.size()) {
        refreshMissingFlags(objects, deviceFiles);
        return;
    }
    // The flags are gathered first: a flag's signal may make insights while the tables are walked.
    std::vector<std::pair<ObjectInsight*, bool>> flags;
    flags.reserve(size_t(count()));
    const QString objectEntity = QString::fromLatin1(Object3D::entityName);
    for (auto insight = m_byKey.cbegin(); insight != m_byKey.cend(); ++insight)
        if (const Object3D* object = listed(PersistentIdentifier{m_primaryStore, objectEntity, insight.key()}))
            flags.emplace_back(insight.value(), deviceFiles.isMissing(*object));
    for (auto insight = m_others.cbegin(); insight != m_others.cend(); ++insight)
        if (const Object3D* object = listed(insight.key()))
            flags.emplace_back(insight.value(), deviceFiles.isMissing(*object));
    for (const auto& [insight, missing] : flags)
        insight->setIsMissing(missing);
}

void ObjectInsightsStore::resetInsight(const PersistentIdentifier& identifier)
{
    if (ObjectInsight* existing = existingInsight(identifier))
        existing->reset();
}

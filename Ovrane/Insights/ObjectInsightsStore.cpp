#include "Insights/ObjectInsightsStore.h"

#include "FileAccess/DeviceFileStore.h"
#include "Store/Object3D.h"

ObjectInsightsStore::ObjectInsightsStore(const DeviceFileStore& deviceFiles, QObject* parent)
    : QObject(parent), m_deviceFiles(deviceFiles)
{
}

ObjectInsight* ObjectInsightsStore::insight(const Object3D& object)
{
    const PersistentIdentifier identifier = object.persistentModelID();
    auto found = m_insights.constFind(identifier);
    if (found != m_insights.constEnd())
        return *found;
    auto* made = new ObjectInsight(this);
    made->setIsMissing(m_deviceFiles.isMissing(object));
    m_insights.insert(identifier, made);
    return made;
}

void ObjectInsightsStore::refreshMissingFlags(const QList<Object3D*>& objects, const DeviceFileStore& deviceFiles)
{
    if (m_insights.isEmpty())
        return;
    for (const Object3D* object : objects) {
        if (ObjectInsight* existing = m_insights.value(object->persistentModelID()))
            existing->setIsMissing(deviceFiles.isMissing(*object));
    }
}

void ObjectInsightsStore::resetInsight(const PersistentIdentifier& identifier)
{
    if (ObjectInsight* existing = m_insights.value(identifier))
        existing->reset();
}

#pragma once

#include "Insights/ObjectInsight.h"
#include "Persistence/PersistentIdentifier.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class DeviceFileStore;
class Object3D;

// The one insight per catalogue object of this run, shared by every window. Insights are made
// on first request and kept until the application ends (also after their object is deleted).
// Main thread only.
class ObjectInsightsStore : public QObject {
    Q_OBJECT

public:
    // `deviceFiles` is the application-wide device file store that a new insight takes its
    // missing flag from; it must outlive the store.
    explicit ObjectInsightsStore(const DeviceFileStore& deviceFiles, QObject* parent = nullptr);

    // The object's insight, made (with the device's missing flag) when it has none yet.
    ObjectInsight* insight(const Object3D& object);
    // The insight already made for the identifier; none otherwise (nothing is made).
    ObjectInsight* existingInsight(const PersistentIdentifier& identifier) const;
    ObjectInsight* existingInsight(const Object3D& object) const;
    qsizetype count() const { return m_byKey.size() + m_others.size(); }
    // The identifiers of the insights made so far whose file is missing.
    QList<PersistentIdentifier> missingIdentifiers() const;

    // Sets the missing flag of each listed object that already has an insight from the given
    // store; makes no insight.
    void refreshMissingFlags(const QList<Object3D*>& objects, const DeviceFileStore& deviceFiles);
    // The same, `listed` finding a listed object by identifier (none when not listed). Insights
    // are made for the objects a window showed, usually far fewer than the catalogue holds:
    // when so, the insights are walked instead of every listed object.
    using ListedObject = std::function<const Object3D*(const PersistentIdentifier&)>;
    void refreshMissingFlags(const QList<Object3D*>& objects, const ListedObject& listed, const DeviceFileStore& deviceFiles);
    // Resets the identifier's insight when there is one.
    void resetInsight(const PersistentIdentifier& identifier);

private:
    // Insights by persistent identifier. The objects of the first store met (in practice the
    // only one) are found by their row key alone: the sidebar counts ask for every object's
    // insight, and hashing and comparing identifier texts would dominate that pass.
    bool isPrimaryStore(const QString& storeIdentifier);
    ObjectInsight* make(const Object3D& object);

    const DeviceFileStore& m_deviceFiles;
    QString m_primaryStore;
    QHash<qint64, ObjectInsight*> m_byKey;
    QHash<PersistentIdentifier, ObjectInsight*> m_others;
};

#pragma once

#include "Persistence/PersistentIdentifier.h"
#include "Persistence/RecordKeyMap.h"
#include "Store/Object3D.h"

#include <QList>
#include <QString>

// The listed objects by persistent identifier. Every listed object comes from one context, so
// they share their store and entity: the table keeps those once and finds an object by its
// row key in a flat table, instead of hashing two strings and a key per object (a catalogue
// of 100,000 objects is indexed at every reload).
class ObjectsByIdentifier {
public:
    ObjectsByIdentifier() = default;
    // Objects of one context (not detached ones).
    explicit ObjectsByIdentifier(const QList<Object3D*>& objects);

    Object3D* value(const PersistentIdentifier& identifier) const;
    bool contains(const PersistentIdentifier& identifier) const { return value(identifier) != nullptr; }
    qsizetype size() const { return qsizetype(m_byKey.size()); }
    bool isEmpty() const { return m_byKey.size() == 0; }

private:
    QString m_storeIdentifier;
    RecordKeyMap m_byKey;
};

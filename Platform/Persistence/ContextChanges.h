#pragma once

#include "Persistence/PersistentIdentifier.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

// What one save of a context changed in the store: the records inserted, the records
// updated with the names of their changed properties (both sides of a changed link are
// listed), and the records deleted. Another context of the same store takes it in with
// ModelContext::mergeChanges.
struct ContextChanges {
    struct Update {
        PersistentIdentifier identifier;
        QStringList properties;
    };

    QString storeIdentifier;
    QList<PersistentIdentifier> inserted;
    QList<Update> updated;
    QList<PersistentIdentifier> deleted;

    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    // Every record the save touched, inserted, updated or deleted.
    template <class Visit>
    void forEachIdentifier(Visit&& visit) const
    {
        for (const PersistentIdentifier& identifier : inserted)
            visit(identifier);
        for (const Update& update : updated)
            visit(update.identifier);
        for (const PersistentIdentifier& identifier : deleted)
            visit(identifier);
    }
};

Q_DECLARE_METATYPE(ContextChanges)

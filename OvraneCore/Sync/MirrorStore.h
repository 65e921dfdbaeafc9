#pragma once

#include "Core/Result.h"
#include "Sync/SyncError.h"
#include "Sync/SyncState.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class ModelContainer;
class ModelContext;
class Record;

// The catalogue as the mirror's roads meet it: the store, the mirror's own context on it (a
// new connection for each piece of work, so it never holds values other contexts changed
// since) and the local sync state, with the map between records and their lasting sync
// identifiers ("Entity/identifier"). Used on the mirror's thread; importContext() from any.
class MirrorStore {
public:
    explicit MirrorStore(ModelContainer& container);
    ~MirrorStore();

    ModelContainer& container() { return m_container; }
    bool hasState() const { return m_state.has_value(); }
    SyncState& state() { return *m_state; }
    const SyncState& state() const { return *m_state; }
    Result<void, SyncError> openState(const QString& path, const QString& machine);

    // A fresh context for the next piece of work; false when the store gives none.
    bool freshContext();
    ModelContext& context() { return *m_context; }
    ModelContext* importContext() const { return m_contextPointer.load(); }

    // The record's sync identifier, bound now when it has none: its own lasting identifier
    // when it has one (the same object restored on two computers is then one object), else a
    // new one.
    QString objectOf(Record* record);
    // The record bound to a sync identifier in the current context; none when there is none
    // (a record gone by a delete rule is unbound).
    Result<Record*, SyncError> recordOf(const QString& object);
    qint64 objectCount();
    // Property name -> index, per entity.
    const QHash<QString, int>& propertyIndices(int entity);

private:
    ModelContainer& m_container;
    std::optional<SyncState> m_state;
    std::unique_ptr<ModelContext> m_context;
    std::atomic<ModelContext*> m_contextPointer{nullptr};
    QList<QHash<QString, int>> m_propertyIndices;
};

#include "Sync/SnapshotJoin.h"

#include "Concurrency/WorkPools.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Sync/MirrorStore.h"
#include "Sync/SyncFields.h"

#include <QThreadPool>

#include <algorithm>
#include <future>

namespace {

// What a snapshot holds: each object's fields once and the elements of its sets. Anything else
// (a deletion, an element taken out, an object listed twice) takes the entry-by-entry road.
bool listsEachObjectOnce(const SyncSegment::Contents& contents)
{
    QSet<std::pair<QString, QString>> listed;
    listed.reserve(contents.entries.size());
    for (const SyncEntry& entry : contents.entries) {
        if (entry.kind == SyncEntry::Kind::addMember)
            continue;
        const std::pair<QString, QString> object{entry.entity, entry.identifier};
        if (entry.kind != SyncEntry::Kind::fields || listed.contains(object))
            return false;
        listed.insert(object);
    }
    return true;
}

// The entries of the objects new here, and of those this computer knows something of (its own
// records, bound before the join, or what it took in before), which are compared entry by entry.
std::pair<SyncSegment::Contents, SyncSegment::Contents> splitByKnown(const SyncSegment::Contents& contents,
                                                                     const QSet<QString>& known)
{
    SyncSegment::Contents fresh{contents.type, contents.device, contents.sequence, contents.cursors, {}};
    SyncSegment::Contents compared{contents.type, contents.device, contents.sequence, contents.cursors, {}};
    for (const SyncEntry& entry : contents.entries)
        (known.contains(entry.entity + QLatin1Char('/') + entry.identifier) ? compared : fresh).entries.append(entry);
    return {std::move(fresh), std::move(compared)};
}

} // namespace

Result<void, SyncError> SnapshotJoin::apply(const SyncSegment::Contents& contents, MirrorImport::Outcome& outcome)
{
    if (!listsEachObjectOnce(contents))
        return m_import.applyContents(contents, true, outcome);
    const QSet<QString> known = m_store.state().knownObjects();
    if (known.isEmpty())
        return build(contents, {}, outcome);
    auto [fresh, compared] = splitByKnown(contents, known);
    if (fresh.entries.isEmpty())
        return m_import.applyContents(contents, true, outcome);
    MirrorImport::LaterTargets later;
    if (auto built = build(fresh, &later, outcome); !built)
        return built;
    // The snapshot's cursors are taken with the last of it, here.
    return m_import.applyContents(compared, true, outcome, std::move(later));
}

std::optional<Result<void, SyncError>> SnapshotJoin::takeRun(const SyncSegment::Contents& run, MirrorImport::Outcome& outcome,
                                                             QSet<QString>& known)
{
    if (!listsEachObjectOnce(run))
        return std::nullopt;
    auto [fresh, compared] = splitByKnown(run, known);
    if (fresh.entries.isEmpty())
        return std::nullopt;
    // Links and set elements naming an object of a later run, or of another computer, are
    // looked for among the records here and else left to the entry-by-entry part, which
    // also moves the computer's cursor to the run's last segment.
    MirrorImport::LaterTargets later;
    Result<void, SyncError> done = build(fresh, &later, outcome);
    if (done)
        done = m_import.applyContents(compared, false, outcome, std::move(later));
    // Whatever part of it was saved is known from now on.
    MirrorImport::noteKnown(run.entries, known);
    return done;
}

Result<void, SyncError> SnapshotJoin::build(const SyncSegment::Contents& contents, MirrorImport::LaterTargets* later,
                                            MirrorImport::Outcome& outcome)
{
    if (!m_store.freshContext())
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    SyncState& state = m_store.state();
    ModelContext& context = m_store.context();
    if (auto begun = state.begin(); !begun)
        return begun;
    auto failWith = [&](SyncError error) -> Result<void, SyncError> {
        state.rollback();
        context.rollback();
        return fail(std::move(error));
    };
    const Schema& schema = m_store.container().schema();
    auto stampOf = [&](const SyncEntry& entry) {
        return SyncEntry::Version{entry.clock, entry.device.isEmpty() ? contents.device : entry.device};
    };

    // Every object first, so links and set elements find their targets wherever the snapshot
    // lists them.
    struct Made {
        Record* record;
        const SyncEntry* entry;
        QString object;
    };
    QList<Made> made;
    made.reserve(contents.entries.size());
    QHash<QString, Record*> records;
    records.reserve(contents.entries.size());
    QList<SyncState::BoundObject> bindings;
    bindings.reserve(contents.entries.size());
    for (const SyncEntry& entry : contents.entries) {
        state.observe(entry.clock);
        const int entityIndex = entry.kind == SyncEntry::Kind::fields ? schema.entityIndex(entry.entity) : -1;
        if (entityIndex < 0)
            continue;
        Record* record = SyncFields::makeNew(entry.entity);
        if (!record)
            continue;
        context.insert(record);
        const QString object = entry.entity + QLatin1Char('/') + entry.identifier;
        bindings.append({entityIndex, record->primaryKey(), object});
        records.insert(object, record);
        made.append({record, &entry, object});
    }
    // The fields each entity sends, found once.
    QList<QList<int>> scalars;
    for (const EntityDescription& entity : schema.entities()) {
        QList<int> indices;
        for (int i = 0; i < entity.propertyCount(); ++i)
            if (SyncFields::isScalar(entity, i))
                indices.append(i);
        scalars.append(indices);
    }
    qsizetype count = 0;
    for (const Made& each : std::as_const(made)) {
        // A quit does not wait for the whole of a large transaction to be built.
        if ((++count & 1023) == 0 && m_options.isStopRequested())
            return failWith(SyncError{SyncError::Kind::interrupted, contents.device, {}});
        const EntityDescription& entity = each.record->entity();
        const QJsonObject& fields = each.entry->fields;
        QStringList applied;
        for (int index : std::as_const(scalars[each.record->entityIndex()])) {
            const PropertyDescription& property = entity.property(index);
            const auto found = fields.constFind(property.name);
            if (found == fields.constEnd())
                continue;
            const QJsonValue value = found.value();
            if (property.isRelationship) {
                Record* target = value.isNull() ? nullptr : records.value(value.toString());
                if (!value.isNull() && !target && later) {
                    // An object of this computer's, or one the rest of the snapshot brings.
                    auto bound = m_store.recordOf(value.toString());
                    if (!bound)
                        return failWith(bound.error());
                    target = *bound;
                    if (!target)
                        later->links.append({each.object, index, value.toString()});
                }
                if (value.isNull() || (target && target->entity().name == property.relationship.destination))
                    each.record->setRelatedRecord(index, target);
            } else if (auto done = m_import.applyField(each.record, index, value, each.object); !done) {
                return failWith(done.error());
            }
            applied.append(property.name);
        }
        state.setNewObjectVersions(each.object, stampOf(*each.entry), applied, each.entry->versions);
    }
    // The elements of each set in the order they come (a text list keeps it), an element
    // listed twice with its newer version.
    struct Elements {
        QString object;
        QString field;
        int property = -1;
        Record* record = nullptr;
        QList<std::pair<QString, SyncEntry::Version>> elements;
    };
    QList<Elements> sets;
    QHash<std::pair<QString, QString>, qsizetype> setIndex;
    qsizetype current = -1; // a snapshot lists an object's elements one after the other
    for (const SyncEntry& entry : contents.entries) {
        if (entry.kind != SyncEntry::Kind::addMember)
            continue;
        const int entityIndex = schema.entityIndex(entry.entity);
        if (entityIndex < 0)
            continue;
        const int property = schema.entity(entityIndex).indexOf(entry.property);
        if (property < 0 || !SyncFields::isSet(schema.entity(entityIndex), property))
            continue;
        const QString object = entry.entity + QLatin1Char('/') + entry.identifier;
        if (current < 0 || sets[current].field != entry.property || sets[current].object != object) {
            const auto found = setIndex.constFind({object, entry.property});
            if (found != setIndex.cend()) {
                current = *found;
            } else {
                current = sets.size();
                setIndex.insert({object, entry.property}, current);
                sets.append({object, entry.property, property, records.value(object), {}});
            }
        }
        QList<std::pair<QString, SyncEntry::Version>>& elements = sets[current].elements;
        const SyncEntry::Version stamp = stampOf(entry);
        const auto known = std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.first == entry.member; });
        if (known == elements.end())
            elements.append({entry.member, stamp});
        else if (SyncState::newer(stamp, known->second))
            known->second = stamp;
    }
    // In the state's key order, its pages written one after the other.
    std::sort(sets.begin(), sets.end(), [](const Elements& a, const Elements& b) {
        return a.object != b.object ? a.object < b.object : a.field < b.field;
    });
    for (Elements& set : sets) {
        if (!set.record)
            continue;
        if (!set.record->entity().property(set.property).isRelationship) {
            QStringList order;
            for (const auto& element : std::as_const(set.elements))
                order.append(element.first);
            set.record->setValue(set.property, order);
            continue;
        }
        // Linked records in the order the state lists a set's elements (by version).
        QList<std::pair<QString, SyncEntry::Version>> byVersion = set.elements;
        std::sort(byVersion.begin(), byVersion.end(), [](const auto& a, const auto& b) {
            return a.second.clock != b.second.clock ? a.second.clock < b.second.clock : a.first < b.first;
        });
        QList<Record*> targets;
        for (const auto& element : std::as_const(byVersion)) {
            Record* target = records.value(element.first);
            if (!target && later) {
                auto bound = m_store.recordOf(element.first);
                if (!bound)
                    return failWith(bound.error());
                target = *bound;
                if (!target)
                    later->sets.insert({set.object, set.field});
            }
            if (target)
                targets.append(target);
        }
        set.record->setRelatedRecords(set.property, targets);
    }

    // The store's rows and the state's are written at the same time, the state's on a thread
    // of the general pool (the store's context belongs to this one). The state commits only
    // once the store has: a crash between the two leaves records the next join binds again,
    // never bindings to rows that are not there.
    auto writeState = [&]() -> Result<void, SyncError> {
        for (const SyncState::BoundObject& bound : std::as_const(bindings))
            if (auto done = state.bind(bound.entity, bound.rowKey, bound.object); !done)
                return done;
        for (const Elements& set : std::as_const(sets))
            for (const auto& [element, version] : set.elements)
                if (auto done = state.setMember(set.object, set.field, element, {true, version}); !done)
                    return done;
        return state.writeVersions();
    };
    if (m_options.isStopRequested())
        return failWith(SyncError{SyncError::Kind::interrupted, contents.device, {}});
    std::promise<Result<void, SyncError>> stateWritten;
    std::future<Result<void, SyncError>> stateResult = stateWritten.get_future();
    if (!WorkPools::general().tryStart([&] { stateWritten.set_value(writeState()); }))
        stateWritten.set_value(writeState());
    auto saved = context.save();
    const Result<void, SyncError> stateDone = stateResult.get();
    if (!saved)
        return failWith(SyncError{SyncError::Kind::store, contents.device, saved.error().message});
    if (!stateDone) {
        state.rollback();
        return fail(stateDone.error());
    }
    if (m_options.batchSaved)
        m_options.batchSaved();
    if (!later)
        m_import.takeSnapshotCursors(contents);
    (void)state.saveClock();
    if (auto committed = state.commit(); !committed)
        return committed;
    outcome.entries += int(contents.entries.size());
    return {};
}

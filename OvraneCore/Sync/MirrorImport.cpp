#include "Sync/MirrorImport.h"

#include "Crypto/Sha256.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Sync/MirrorExport.h"
#include "Sync/MirrorFolder.h"
#include "Sync/MirrorStore.h"
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncFields.h"
#include "Sync/SyncNames.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qsizetype entriesPerTransaction = 100;
constexpr qsizetype entriesPerSnapshotTransaction = 2000;
// A run taken on the bulk road stops growing here: a joining computer holds this much of its
// other's journal in memory at a time, and the window takes in one landing per run.
constexpr qsizetype entriesPerRun = 50000;

// Whether the entries only list objects' fields, each object once together with `listed` (which
// takes them in), and add set elements: the shape the bulk road takes.
bool listsObjectsOnce(const QList<SyncEntry>& entries, QSet<std::pair<QString, QString>>& listed)
{
    for (const SyncEntry& entry : entries) {
        if (entry.kind == SyncEntry::Kind::addMember)
            continue;
        if (entry.kind != SyncEntry::Kind::fields)
            return false;
        const std::pair<QString, QString> object{entry.entity, entry.identifier};
        if (listed.contains(object))
            return false;
        listed.insert(object);
    }
    return true;
}

} // namespace

Result<void, SyncError> MirrorImport::importDevice(const QString& device, Outcome& outcome)
{
    SyncState& state = m_store.state();
    const QString journal = MirrorFolder::journalOf(device);
    QSet<qint64> present;
    // Everything named like a segment, so a link or a FIFO in a segment's place is met (and
    // refused) in its turn rather than read as a gap.
    for (const QString& name : m_folder.names(journal, MirrorFolder::Kinds::everything))
        if (const std::optional<qint64> sequence = SyncNames::segmentSequence(name))
            present.insert(*sequence);
    // What the state knows of, read at the first run taken in bulk and kept up to date.
    std::optional<QSet<QString>> known;
    // The segment after the cursor, in order; one lost or damaged for good is bridged by a
    // snapshot that covers it (the writer's own, which it writes when it finds its journal
    // damaged, or another computer's that took it in).
    auto bridge = [&](qint64 next) -> std::optional<Result<void, SyncError>> {
        const std::optional<SyncSegment::Contents> snapshot = newestSnapshot([&](const SyncSegment::Contents& contents) {
            return contents.cursors.value(device) >= next || (contents.device == device && contents.sequence >= next);
        });
        if (!snapshot)
            return std::nullopt;
        known.reset();
        return applyContents(*snapshot, true, outcome);
    };
    for (;;) {
        if (m_options.isStopRequested())
            return fail(SyncError{SyncError::Kind::interrupted, device, {}});
        const qint64 next = state.cursor(device) + 1;
        if (!present.contains(next)) {
            const bool later = std::any_of(present.cbegin(), present.cend(), [&](qint64 s) { return s > next; });
            if (!later) {
                forgetGap(device);
                return {};
            }
            // Segments pruned after a snapshot took them in, or one still on its way.
            const auto bridged = bridge(next);
            if (!bridged)
                return fail(gapFault(device, next));
            if (!*bridged)
                return *bridged;
            continue;
        }
        const QString path = MirrorFolder::segmentOf(device, next);
        const auto bytes = m_folder.read(path, SyncSegment::maximumSize);
        std::optional<SyncError> fault;
        SyncSegment::ReadResult read;
        if (!bytes) {
            fault = MirrorFolder::readError(bytes.error(), path, device);
        } else {
            read = SyncSegment::read(*bytes);
            if (!read.contents) {
                switch (read.fault) {
                case SyncSegment::ReadFault::incomplete:
                    fault = SyncError{SyncError::Kind::segmentArriving, device, {}};
                    break;
                case SyncSegment::ReadFault::newer:
                    return fail(SyncError{SyncError::Kind::newerFormat, device, {}});
                case SyncSegment::ReadFault::corrupt:
                    fault = SyncError{SyncError::Kind::segmentUnreadable, device, {}};
                    break;
                }
            } else if (read.contents->device != device || read.contents->sequence != next
                       || read.contents->type != SyncSegment::Type::journal) {
                fault = SyncError{SyncError::Kind::segmentUnreadable, device, {}};
            }
        }
        if (fault) {
            // Cut short or damaged under its final name: a snapshot covering it heals it.
            const auto bridged = bridge(next);
            if (!bridged)
                return fail(*fault);
            if (!*bridged)
                return *bridged;
            m_notices.append({MirrorNotice::Kind::recoveredFromSnapshot, device});
            continue;
        }
        if (auto applied = applyRun(std::move(*read.contents), present, outcome, known); !applied)
            return applied;
    }
}

std::optional<SyncSegment::Contents> MirrorImport::readSegment(const QString& device, qint64 sequence) const
{
    const auto bytes = m_folder.read(MirrorFolder::segmentOf(device, sequence), SyncSegment::maximumSize);
    if (!bytes)
        return std::nullopt;
    SyncSegment::ReadResult read = SyncSegment::read(*bytes);
    if (!read.contents || read.contents->device != device || read.contents->sequence != sequence
        || read.contents->type != SyncSegment::Type::journal)
        return std::nullopt;
    return std::move(read.contents);
}

Result<void, SyncError> MirrorImport::applyRun(SyncSegment::Contents first, const QSet<qint64>& present, Outcome& outcome,
                                               std::optional<QSet<QString>>& known)
{
    const QString device = first.device;
    qsizetype entries = first.entries.size();
    QList<SyncSegment::Contents> run;
    run.append(std::move(first));
    // The segments after it that are here, whole and of the same shape (each object listed
    // once in the run); one that is not is met in its turn.
    QSet<std::pair<QString, QString>> listed;
    if (m_bulkRoad && listsObjectsOnce(run.first().entries, listed))
        for (qint64 sequence = run.last().sequence + 1; entries < entriesPerRun && present.contains(sequence); ++sequence) {
            std::optional<SyncSegment::Contents> more = readSegment(device, sequence);
            if (!more || !listsObjectsOnce(more->entries, listed))
                break;
            entries += more->entries.size();
            run.append(std::move(*more));
        }
    if (m_bulkRoad && entries >= m_options.bulkRunEntries) {
        SyncSegment::Contents joined{SyncSegment::Type::journal, device, run.last().sequence, {}, {}};
        joined.entries.reserve(entries);
        for (const SyncSegment::Contents& segment : std::as_const(run))
            joined.entries += segment.entries;
        if (!known)
            known = m_store.state().knownObjects();
        if (std::optional<Result<void, SyncError>> taken = m_bulkRoad(joined, outcome, *known)) {
            if (*taken)
                outcome.segments += int(run.size());
            return std::move(*taken);
        }
    }
    for (const SyncSegment::Contents& segment : std::as_const(run)) {
        if (m_options.isStopRequested())
            return fail(SyncError{SyncError::Kind::interrupted, device, {}});
        if (auto applied = applyContents(segment, false, outcome); !applied)
            return applied;
        ++outcome.segments;
        if (known)
            noteKnown(segment.entries, *known);
    }
    return {};
}

void MirrorImport::noteKnown(const QList<SyncEntry>& entries, QSet<QString>& known)
{
    for (const SyncEntry& entry : entries) {
        known.insert(entry.entity + QLatin1Char('/') + entry.identifier);
        if (!entry.member.isEmpty())
            known.insert(entry.member);
    }
}

SyncError MirrorImport::gapFault(const QString& device, qint64 next)
{
    // Kept in the sync state, so the bound holds across launches: the missing segment, when we
    // first saw it missing (our clock) and the writer's own time then (its description's).
    SyncState& state = m_store.state();
    const QString key = QStringLiteral("gap:") + device;
    const auto bytes = m_folder.read(MirrorFolder::descriptionOf(device), SyncDescriptions::maximumSize);
    const std::optional<SyncDescriptions::Device> writer = bytes ? SyncDescriptions::readDevice(*bytes) : std::nullopt;
    const qint64 writerTime = writer ? writer->updated : 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QStringList seen = state.meta(key).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (seen.size() != 3 || seen.at(0).toLongLong() != next) {
        (void)state.setMeta(key, QStringLiteral("%1 %2 %3").arg(next).arg(now).arg(writerTime));
        return SyncError{SyncError::Kind::journalGap, device, {}};
    }
    const bool writerMovedOn = writerTime > 0 && seen.at(2).toLongLong() > 0
        && writerTime - seen.at(2).toLongLong() >= m_options.gapWriterMovedOnMilliseconds;
    const bool stood = now - seen.at(1).toLongLong() >= m_options.gapStoodMilliseconds;
    if (writerMovedOn || stood)
        return SyncError{SyncError::Kind::journalLost, device, {}};
    return SyncError{SyncError::Kind::journalGap, device, {}};
}

void MirrorImport::forgetGap(const QString& device)
{
    SyncState& state = m_store.state();
    const QString key = QStringLiteral("gap:") + device;
    if (!state.meta(key).isEmpty())
        (void)state.setMeta(key, QString());
}

std::optional<SyncSegment::Contents>
MirrorImport::newestSnapshot(const std::function<bool(const SyncSegment::Contents&)>& accepts) const
{
    QList<MirrorFolder::Item> snapshots = m_folder.list(QLatin1String(SyncNames::snapshotsFolder), MirrorFolder::Kinds::files);
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const MirrorFolder::Item& a, const MirrorFolder::Item& b) { return a.modified > b.modified; });
    for (const MirrorFolder::Item& snapshot : std::as_const(snapshots)) {
        if (!SyncNames::snapshotOf(snapshot.name))
            continue;
        const auto bytes = m_folder.read(MirrorFolder::snapshotOf(snapshot.name), SyncSegment::maximumSize);
        if (!bytes)
            continue;
        SyncSegment::ReadResult read = SyncSegment::read(*bytes);
        if (read.contents && accepts(*read.contents))
            return std::move(read.contents);
    }
    return std::nullopt;
}

void MirrorImport::applyArrivedThumbnails()
{
    SyncState& state = m_store.state();
    const QList<SyncState::PendingThumbnail> waiting = state.pending();
    if (waiting.isEmpty())
        return;
    if (!m_store.freshContext() || !state.begin())
        return;
    for (const SyncState::PendingThumbnail& thumbnail : waiting) {
        const auto bytes = m_folder.read(MirrorFolder::thumbnailOf(thumbnail.digest), SyncNames::maximumThumbnailSize);
        if (!bytes)
            continue;
        if (Sha256::bytesOf(*bytes).toHex() != thumbnail.digest.toLatin1())
            continue;
        auto record = m_store.recordOf(thumbnail.object);
        if (record && *record)
            (*record)->setValue((*record)->propertyIndex(thumbnail.field), *bytes);
        (void)state.removePending(thumbnail);
    }
    if (m_store.context().save())
        (void)state.commit();
    else
        state.rollback();
}

Result<void, SyncError> MirrorImport::applyContents(const SyncSegment::Contents& contents, bool snapshot, Outcome& outcome,
                                                    LaterTargets later)
{
    if (!m_store.freshContext())
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    SyncState& state = m_store.state();
    ModelContext& context = m_store.context();
    // A batch that deletes a good part of the catalogue is kept from nothing: a copy first.
    int deletions = 0;
    for (const SyncEntry& entry : contents.entries)
        if (entry.kind == SyncEntry::Kind::deletion && state.rowKeyFor(entry.entity + QLatin1Char('/') + entry.identifier))
            ++deletions;
    if (deletions > m_options.largeDeletionCount
        || (deletions > 0 && double(deletions) > m_options.largeDeletionShare * double(m_store.objectCount()))) {
        if (m_options.protectiveCopy && !m_options.protectiveCopy())
            return fail(SyncError{SyncError::Kind::store, contents.device, QStringLiteral("copie de protection impossible")});
    }
    // Applied in transactions of a few hundred entries: each save the main context takes in
    // stays short on the GUI thread. A segment cut by a crash is applied again whole at the
    // next start; the versions make the entries already applied change nothing.
    QList<SyncEntry> reexports;
    m_laterLinks = std::move(later.links);
    m_laterSets = std::move(later.sets);
    auto kept = keptFromDeletion(contents);
    if (!kept)
        return fail(kept.error());
    m_kept = std::move(*kept);
    // A snapshot is applied once, when this computer joins: larger transactions, fewer commits.
    const qsizetype step = snapshot ? entriesPerSnapshotTransaction : entriesPerTransaction;
    const qsizetype total = contents.entries.size();
    for (qsizetype from = 0; from < total || from == 0; from += step) {
        const qsizetype to = std::min(total, from + step);
        const bool last = to >= total;
        if (auto begun = state.begin(); !begun)
            return begun;
        for (qsizetype i = from; i < to; ++i) {
            const SyncEntry& entry = contents.entries[i];
            state.observe(entry.clock);
            if (auto applied = applyEntry(entry, contents.device, reexports); !applied) {
                state.rollback();
                context.rollback();
                return applied;
            }
        }
        if (last)
            if (auto resolved = resolveLaterTargets(); !resolved) {
                state.rollback();
                context.rollback();
                return resolved;
            }
        if (auto saved = context.save(); !saved) {
            state.rollback();
            context.rollback();
            return fail(SyncError{SyncError::Kind::store, contents.device, saved.error().message});
        }
        if (m_options.batchSaved)
            m_options.batchSaved();
        if (last) {
            if (snapshot) {
                takeSnapshotCursors(contents);
            } else {
                (void)state.setCursor(contents.device, contents.sequence);
            }
            if (!reexports.isEmpty())
                if (auto written = m_export.writeSegment(reexports); !written) {
                    state.rollback();
                    return written;
                }
        }
        (void)state.saveClock();
        if (auto committed = state.commit(); !committed)
            return committed;
        if (last)
            break;
        // The segment is applied again whole at the next start (what was saved changes nothing).
        if (m_options.isStopRequested())
            return fail(SyncError{SyncError::Kind::interrupted, contents.device, {}});
    }
    outcome.entries += int(contents.entries.size());
    outcome.deletions += deletions;
    return {};
}

Result<void, SyncError> MirrorImport::applyEntry(const SyncEntry& entry, const QString& device, QList<SyncEntry>& reexports)
{
    SyncState& state = m_store.state();
    const Schema& schema = m_store.container().schema();
    const int entityIndex = schema.entityIndex(entry.entity);
    if (entityIndex < 0)
        return {}; // a kind of record this version does not know
    const EntityDescription& entity = schema.entity(entityIndex);
    const QString object = entry.entity + QLatin1Char('/') + entry.identifier;
    const SyncEntry::Version stamp{entry.clock, entry.device.isEmpty() ? device : entry.device};
    auto current = m_store.recordOf(object);
    if (!current)
        return fail(current.error());
    Record* record = *current;

    switch (entry.kind) {
    case SyncEntry::Kind::deletion: {
        const std::optional<SyncEntry::Version> tombstone = state.tombstone(object);
        if (!tombstone || SyncState::newer(stamp, *tombstone))
            if (auto set = state.setTombstone(object, stamp); !set)
                return set;
        if (!record)
            return {};
        if (m_kept.contains(object)) {
            // Edited here after it was deleted there: the edit wins, and the object travels
            // whole again, every value with a new version, so the other computer brings it
            // back as it is here (with its identifier, file location and memberships).
            QList<SyncEntry> whole;
            if (auto done = m_export.describe(record, object, {}, state.tick(), whole, MirrorExport::Description::revival); !done)
                return done;
            reexports += whole;
            return {};
        }
        m_store.context().deleteRecord(record);
        return state.unbind(object);
    }
    case SyncEntry::Kind::fields: {
        auto versionOf = [&](const QString& field) { return entry.versions.value(field, stamp); };
        if (!record) {
            const std::optional<SyncEntry::Version> tombstone = state.tombstone(object);
            if (tombstone) {
                // Only the whole object, sent again by the computer that kept it, brings it
                // back, and only for a user's edit newer than the deletion: an edit of a few
                // fields would make a record of those fields alone, and a derived value (a
                // mesh measured on display) is no edit.
                bool revives = true;
                bool newer = false;
                for (int i = 0; i < entity.propertyCount(); ++i) {
                    const PropertyDescription& property = entity.property(i);
                    if (!SyncFields::isScalar(entity, i))
                        continue;
                    if (!entry.fields.contains(property.name))
                        revives = false;
                    else if (!SyncFields::isDerived(property) && SyncState::newer(versionOf(property.name), *tombstone))
                        newer = true;
                }
                if (!revives || !newer)
                    return {};
            }
            record = SyncFields::makeNew(entry.entity);
            if (!record)
                return {};
            m_store.context().insert(record);
            if (auto bound = state.bind(entityIndex, record->primaryKey(), object); !bound)
                return bound;
            // The sets that held it before it was deleted hold it again.
            for (const auto& set : state.setsHolding(object))
                m_laterSets.insert(set);
        }
        const QHash<QString, int>& indices = m_store.propertyIndices(entityIndex);
        for (auto it = entry.fields.constBegin(); it != entry.fields.constEnd(); ++it) {
            const int index = indices.value(it.key(), -1);
            if (index < 0 || !SyncFields::isScalar(entity, index))
                continue;
            const SyncEntry::Version version = versionOf(it.key());
            const std::optional<SyncEntry::Version> local = state.fieldVersion(object, it.key());
            if (local && !SyncState::newer(version, *local))
                continue;
            m_laterLinks.removeIf([&](const LaterLink& link) { return link.property == index && link.object == object; });
            if (auto applied = applyField(record, index, it.value(), object); !applied)
                return applied;
            if (auto set = state.setFieldVersion(object, it.key(), version); !set)
                return set;
        }
        for (int i = 0; i < entity.propertyCount(); ++i)
            if (SyncFields::isSet(entity, i) && !state.presentMembers(object, entity.property(i).name).isEmpty())
                if (auto applied = applyMembers(record, object, entity.property(i).name); !applied)
                    return applied;
        return {};
    }
    case SyncEntry::Kind::addMember:
    case SyncEntry::Kind::removeMember: {
        const int index = entity.indexOf(entry.property);
        if (index < 0 || !SyncFields::isSet(entity, index))
            return {};
        const std::optional<SyncState::Member> local = state.member(object, entry.property, entry.member);
        if (local && !SyncState::newer(stamp, local->version))
            return {};
        if (auto set = state.setMember(object, entry.property, entry.member, {entry.kind == SyncEntry::Kind::addMember, stamp}); !set)
            return set;
        if (record)
            return applyMembers(record, object, entry.property);
        return {};
    }
    }
    return {};
}

Result<void, SyncError> MirrorImport::applyField(Record* record, int index, const QJsonValue& value, const QString& object)
{
    const PropertyDescription& property = record->entity().property(index);
    if (property.isRelationship) {
        if (value.isNull()) {
            record->setRelatedRecord(index, nullptr);
            return {};
        }
        auto target = m_store.recordOf(value.toString());
        if (!target)
            return fail(target.error());
        if (*target && (*target)->entity().name == property.relationship.destination)
            record->setRelatedRecord(index, *target);
        else if (!*target)
            m_laterLinks.append({object, index, value.toString()});
        return {};
    }
    if (SyncFields::isBlob(property)) {
        if (value.isNull()) {
            record->setValue(index, QVariant());
            return {};
        }
        const QString digest = value.toString();
        if (!SyncNames::isThumbnailName(digest))
            return {};
        if (const auto bytes = m_folder.read(MirrorFolder::thumbnailOf(digest), SyncNames::maximumThumbnailSize)) {
            if (Sha256::bytesOf(*bytes).toHex() == digest.toLatin1()) {
                record->setValue(index, *bytes);
                return {};
            }
        }
        return m_store.state().addPending({object, property.name, digest});
    }
    if (const std::optional<QVariant> decoded = SyncFields::decode(value, property.attribute))
        record->setValue(index, *decoded);
    return {};
}

std::optional<SyncEntry::Version> MirrorImport::newestEdit(const QString& object)
{
    const int entity = m_store.container().schema().entityIndex(SyncFields::entityOfObject(object));
    if (entity < 0)
        return m_store.state().newestVersion(object);
    return m_store.state().newestVersion(object, SyncFields::derivedProperties(m_store.container().schema().entity(entity)));
}

Result<QSet<QString>, SyncError> MirrorImport::keptFromDeletion(const SyncSegment::Contents& contents)
{
    QSet<QString> kept;
    QList<Record*> owners;
    for (const SyncEntry& entry : contents.entries) {
        if (entry.kind != SyncEntry::Kind::deletion)
            continue;
        const QString object = entry.entity + QLatin1Char('/') + entry.identifier;
        const SyncEntry::Version stamp{entry.clock, entry.device.isEmpty() ? contents.device : entry.device};
        const std::optional<SyncEntry::Version> edit = newestEdit(object);
        if (!edit || !SyncState::newer(*edit, stamp))
            continue;
        auto record = m_store.recordOf(object);
        if (!record)
            return fail(record.error());
        if (*record && !kept.contains(object)) {
            kept.insert(object);
            owners.append(*record);
        }
    }
    // What a kept object owns would go with it: it stays too.
    while (!owners.isEmpty()) {
        Record* owner = owners.takeLast();
        const EntityDescription& entity = owner->entity();
        for (int i = 0; i < entity.propertyCount(); ++i) {
            const PropertyDescription& property = entity.property(i);
            if (!property.isRelationship || !property.relationship.toMany || property.relationship.deleteRule != DeleteRule::cascade)
                continue;
            for (Record* owned : owner->relatedRecords(i)) {
                const QString object = m_store.objectOf(owned);
                if (!kept.contains(object)) {
                    kept.insert(object);
                    owners.append(owned);
                }
            }
        }
    }
    return kept;
}

Result<void, SyncError> MirrorImport::applyMembers(Record* record, const QString& object, const QString& field)
{
    const int index = record->propertyIndex(field);
    const QStringList present = m_store.state().presentMembers(object, field);
    if (record->entity().property(index).isRelationship) {
        QList<Record*> targets;
        for (const QString& element : present) {
            auto target = m_store.recordOf(element);
            if (!target)
                return fail(target.error());
            if (*target)
                targets.append(*target);
            else
                m_laterSets.insert({object, field});
        }
        record->setRelatedRecords(index, targets);
        return {};
    }
    // Elements this computer already shows keep their order; arrivals go last.
    QStringList merged;
    for (const QString& element : record->value(index).toStringList())
        if (present.contains(element) && !merged.contains(element))
            merged.append(element);
    for (const QString& element : present)
        if (!merged.contains(element))
            merged.append(element);
    if (merged != record->value(index).toStringList())
        record->setValue(index, merged);
    return {};
}

Result<void, SyncError> MirrorImport::resolveLaterTargets()
{
    // Entries of one segment come in no order of dependence (a print record before the spool
    // it names, a library before its new members): what named an object still to come is
    // applied again once the whole segment is in.
    const QList<LaterLink> links = std::exchange(m_laterLinks, {});
    const QSet<std::pair<QString, QString>> sets = std::exchange(m_laterSets, {});
    for (const LaterLink& link : links) {
        auto record = m_store.recordOf(link.object);
        if (!record)
            return fail(record.error());
        auto target = m_store.recordOf(link.target);
        if (!target)
            return fail(target.error());
        if (*record && *target && (*target)->entity().name == (*record)->entity().property(link.property).relationship.destination)
            (*record)->setRelatedRecord(link.property, *target);
    }
    for (const auto& [object, field] : sets) {
        auto record = m_store.recordOf(object);
        if (!record)
            return fail(record.error());
        if (*record)
            if (auto applied = applyMembers(*record, object, field); !applied)
                return applied;
    }
    m_laterSets.clear(); // what is still missing is not coming in this segment
    return {};
}

void MirrorImport::takeSnapshotCursors(const SyncSegment::Contents& contents)
{
    SyncState& state = m_store.state();
    for (auto it = contents.cursors.cbegin(); it != contents.cursors.cend(); ++it)
        if (it.key() != state.device() && state.cursor(it.key()) < it.value())
            (void)state.setCursor(it.key(), it.value());
    if (contents.device != state.device() && state.cursor(contents.device) < contents.sequence)
        (void)state.setCursor(contents.device, contents.sequence);
}

/*
 * Sends this computer's changes to the folder as journal segments and snapshots. A save is noted
 * in m_pending and in the outbox file, both under one mutex since saves come from other threads;
 * flush() takes the pending set, has describe() turn each row into entries, writes a segment,
 * commits the state and only then shortens the outbox. exportAll() does the same once for records
 * that never had a version. Files go out before the state commits, and numbering allows for a
 * crash in between. Snapshots let a journal be pruned and replace damaged segments.
 */
#include "Sync/MirrorExport.h"

#include "Crypto/Sha256.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Sync/MirrorFolder.h"
#include "Sync/MirrorStore.h"
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncFields.h"
#include "Sync/SyncNames.h"

#include "Files/AtomicFileWriter.h"
#include "Files/DescriptorIO.h"
#include "Logging/Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A threshold and not a cap, as it is tested after a whole object: 4998 entries followed by an
// object that gives 4 make a segment of 5002.
constexpr int entriesPerExportSegment = 5000;

} // namespace

// Appends the entries that describe one record and notes their versions in the state, so the
// caller must have a transaction open and roll it back on failure. An empty set of properties
// means all of them. With changes, only members that came or went are listed; revival lists each
// current member anew; whole also keeps the versions already known, for a snapshot.
Result<void, SyncError> MirrorExport::describe(Record* record, const QString& object, const QSet<QString>& properties,
                                               qint64 clock, QList<SyncEntry>& entries, Description description)
{
    const bool whole = description == Description::whole;
    SyncState& state = m_store.state();
    const EntityDescription& entity = record->entity();
    const QString self = state.device();
    const QHash<QString, SyncState::Version> known = whole ? state.fieldVersions(object) : QHash<QString, SyncState::Version>();
    // Fields first: a set element naming this object must find it.
    QList<SyncEntry> members;
    SyncEntry fields;
    fields.kind = SyncEntry::Kind::fields;
    fields.entity = entity.name;
    // The identifier is all that follows the first slash: "a/b/c" gives "b/c". The part before it
    // is not needed, as the entity travels in its own field.
    fields.identifier = object.section(QLatin1Char('/'), 1);
    fields.clock = clock;
    for (int i = 0; i < entity.propertyCount(); ++i) {
        const PropertyDescription& property = entity.property(i);
        if (!properties.isEmpty() && !properties.contains(property.name))
            continue;
        if (SyncFields::isScalar(entity, i)) {
            QJsonValue value;
            if (property.isRelationship) {
                // A relationship travels as the target's sync identifier, since row keys hold only
                // within one store.
                Record* target = record->relatedRecord(i);
                value = target ? QJsonValue(m_store.objectOf(target)) : QJsonValue(QJsonValue::Null);
            } else if (SyncFields::isBlob(property)) {
                const QVariant bytes = record->value(i);
                // A null value is sent as null, while an empty but non-null array goes on as
                // content with a digest of its own.
                if (bytes.isValid() && !bytes.toByteArray().isNull()) {
                    const QString digest = QString::fromLatin1(Sha256::bytesOf(bytes.toByteArray()).toHex());
                    const QString path = MirrorFolder::thumbnailOf(digest);
                    // The file is named by the digest of its bytes, so bytes already in the folder
                    // need no second write. It is written before the segment that names it, and
                    // the entry carries the digest alone.
                    if (!m_folder.exists(path))
                        if (auto written = m_folder.write(path, bytes.toByteArray()); !written)
                            return written;
                    value = digest;
                } else {
                    value = QJsonValue::Null;
                }
            } else {
                value = SyncFields::encode(record->value(i), property.attribute.type);
            }
            fields.fields.insert(property.name, value);
            // A snapshot repeats old values, so each field keeps the clock and device of its last
            // real change. Stamped with the present clock, an old value would pass for a new edit
            // on other computers. Fields with no version yet get this one, in the entry and in the
            // state alike.
            if (whole && known.contains(property.name)) {
                fields.versions.insert(property.name, known.value(property.name));
            } else {
                if (whole)
                    fields.versions.insert(property.name, SyncEntry::Version{clock, self});
                if (auto set = state.setFieldVersion(object, property.name, {clock, self}); !set)
                    return set;
            }
        } else if (SyncFields::isSet(entity, i)) {
            QStringList current;
            if (property.isRelationship) {
                for (Record* target : record->relatedRecords(i))
                    current.append(m_store.objectOf(target));
            } else {
                current = record->value(i).toStringList();
            }
            // What the state last held as present is compared with the record's current members;
            // the difference is what gets sent.
            QStringList previous = state.presentMembers(object, property.name);
            // A member gone because it was deleted stays in the set: the deletion says it, and
            // an edit on another computer that brings the member back brings it back here too.
            if (property.isRelationship)
                previous.removeIf([&](const QString& element) {
                    return !current.contains(element) && !state.rowKeyFor(element) && state.tombstone(element);
                });
            // Serves both ways, present telling an addition from a removal. The entry and the
            // state's member change together, so the next comparison starts from what was sent.
            auto add = [&](const QString& element, bool present, qint64 at) -> Result<void, SyncError> {
                SyncEntry entry;
                entry.kind = present ? SyncEntry::Kind::addMember : SyncEntry::Kind::removeMember;
                entry.entity = entity.name;
                entry.identifier = fields.identifier;
                entry.clock = at;
                entry.property = property.name;
                entry.member = element;
                members.append(entry);
                return state.setMember(object, property.name, element, {present, {at, self}});
            };
            for (const QString& element : current) {
                if (whole) {
                    const std::optional<SyncState::Member> member = state.member(object, property.name, element);
                    // In a snapshot a known member keeps its own clock and device, and the state
                    // is left as it is. The device is named only when it is not this one.
                    if (member && member->present) {
                        SyncEntry entry;
                        entry.kind = SyncEntry::Kind::addMember;
                        entry.entity = entity.name;
                        entry.identifier = fields.identifier;
                        entry.clock = member->version.clock;
                        if (member->version.device != self)
                            entry.device = member->version.device;
                        entry.property = property.name;
                        entry.member = element;
                        members.append(entry);
                        continue;
                    }
                }
                // From {a, b} to {b, c}, a description of changes adds c and, in the loop below,
                // removes a; b is not mentioned. A revival or a snapshot lists b as well.
                if (!previous.contains(element) || whole || description == Description::revival)
                    if (auto done = add(element, true, clock); !done)
                        return done;
            }
            for (const QString& element : previous)
                if (!current.contains(element))
                    if (auto done = add(element, false, clock); !done)
                        return done;
        }
    }
    // Only a snapshot fills the versions, so an ordinary change keeps the clock it was given
    // above.
    if (!fields.versions.isEmpty()) {
        // The version most fields share becomes the entry's; only the others travel apart.
        QHash<QString, int> shares;
        SyncEntry::Version common;
        int best = 0;
        for (const SyncEntry::Version& version : std::as_const(fields.versions)) {
            const int count = ++shares[QString::number(version.clock) + version.device];
            // With versions (7, A), (7, A) and (9, B), the entry takes clock 7 and device A, and
            // only the third field keeps a version of its own. On a tie, the version that reached
            // the count first is taken; the fields read the same either way.
            if (count > best) {
                best = count;
                common = version;
            }
        }
        fields.clock = common.clock;
        fields.device = common.device == self ? QString() : common.device;
        for (auto it = fields.versions.begin(); it != fields.versions.end();)
            it = *it == common ? fields.versions.erase(it) : std::next(it);
    }
    // A change that touched only sets gives member entries and no fields entry.
    if (!fields.fields.isEmpty())
        entries.append(fields);
    entries += members;
    return {};
}

MirrorExport::MirrorExport(MirrorStore& store, const MirrorFolder& folder, const MirrorOptions& options)
    : m_store(store), m_folder(folder), m_options(options)
{
}

MirrorExport::~MirrorExport()
{
    // The descriptor stays open from one save to the next, so it is closed here.
    if (m_outbox >= 0)
        ::close(m_outbox);
}

QString MirrorExport::outboxPath() const { return m_options.statePath + QStringLiteral("-outbox"); }

// Merges one change into m_pending; the caller holds the mutex. An empty set of properties stands
// for the whole row, which is how an insertion is kept.
void MirrorExport::note(Change change, const QString& entity, qint64 key, const QStringList& properties)
{
    switch (change) {
    case Change::inserted:
        m_pending.updated[entity][key].clear();
        break;
    case Change::updated: {
        auto& byKey = m_pending.updated[entity];
        // contains() has to come first: operator[] would create an empty set, which means the
        // whole row. A row that is already whole stays so, for a set with one name in it would
        // narrow it to that property.
        const bool whole = byKey.contains(key) && byKey[key].isEmpty();
        if (!whole)
            for (const QString& property : properties)
                byKey[key].insert(property);
        break;
    }
    case Change::deleted:
        // Nothing is left to describe in a deleted row, so its updates are dropped and only the
        // deletion is sent.
        m_pending.updated[entity].remove(key);
        m_pending.deleted[entity].insert(key);
        break;
    }
}

// Runs on the thread that saved. The mutex is held until the outbox is written, so the file and
// m_pending agree whenever flush() takes its mark.
void MirrorExport::noteSaved(const ContextChanges& changes)
{
    // One line a change: "<i|u|d> <entity> <row key>[ <property>,<property>...]". Entity and
    // property names are the schema's own identifiers.
    QByteArray lines;
    auto line = [&](Change change, const PersistentIdentifier& identifier, const QStringList& properties) {
        lines += char(change);
        lines += ' ' + identifier.entityName.toLatin1() + ' ' + QByteArray::number(identifier.primaryKey);
        // An update of row 12 reads "u Entity 12 a,b" and an insertion "i Entity 12"; the last
        // part is left out when no property is named, and loadOutbox() accepts both forms.
        if (!properties.isEmpty())
            lines += ' ' + properties.join(QLatin1Char(',')).toLatin1();
        lines += '\n';
    };
    const std::lock_guard lock(m_pendingMutex);
    for (const PersistentIdentifier& identifier : changes.inserted) {
        note(Change::inserted, identifier.entityName, identifier.primaryKey, {});
        line(Change::inserted, identifier, {});
    }
    for (const ContextChanges::Update& update : changes.updated) {
        note(Change::updated, update.identifier.entityName, update.identifier.primaryKey, update.properties);
        line(Change::updated, update.identifier, update.properties);
    }
    for (const PersistentIdentifier& identifier : changes.deleted) {
        note(Change::deleted, identifier.entityName, identifier.primaryKey, {});
        line(Change::deleted, identifier, {});
    }
    // Without a state path there is no outbox, and the changes live in memory alone.
    if (lines.isEmpty() || m_options.statePath.isEmpty())
        return;
    // Written before the save's caller goes on: a process killed the next moment has it.
    if (m_outbox < 0)
        m_outbox = ::open(QFile::encodeName(outboxPath()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // A failed write is logged and the save goes on. The changes are still in m_pending and are
    // lost only if the process ends before they are sent.
    if (m_outbox < 0 || DescriptorIO::writeAll(m_outbox, lines.constData(), size_t(lines.size())) != 0)
        OVRANE_LOG_WARNING("mirror") << "the outbox could not be written:" << std::strerror(errno);
}

// Replays the file through note(), in the order it was written, so that changes left by an earlier
// process join the pending ones. The flag keeps a second setUp() from replaying it again.
void MirrorExport::loadOutbox()
{
    const std::lock_guard lock(m_pendingMutex);
    if (m_outboxLoaded || m_options.statePath.isEmpty())
        return;
    m_outboxLoaded = true;
    QFile file(outboxPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    for (const QByteArray& text : bytes.split('\n')) {
        const QList<QByteArray> parts = text.split(' ');
        if (parts.size() < 3 || parts[0].size() != 1)
            continue; // a line cut by a crash
        bool ok = false;
        const qint64 key = parts[2].toLongLong(&ok);
        const char kind = parts[0][0];
        // The letter is checked before it is cast to Change, so an unknown one skips its line.
        if (!ok || (kind != char(Change::inserted) && kind != char(Change::updated) && kind != char(Change::deleted)))
            continue;
        const QStringList properties = parts.size() > 3 ? QString::fromLatin1(parts[3]).split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList();
        note(Change(kind), QString::fromLatin1(parts[1]), key, properties);
    }
}

// Empties the file and marks it as loaded in one step, so that loadOutbox() will not read it. Once
// the outbox has been loaded this does nothing, as its changes are already pending.
void MirrorExport::discardOutbox()
{
    const std::lock_guard lock(m_pendingMutex);
    if (m_options.statePath.isEmpty() || m_outboxLoaded)
        return;
    m_outboxLoaded = true;
    if (QFile::exists(outboxPath()) && !QFile::resize(outboxPath(), 0))
        OVRANE_LOG_WARNING("mirror") << "the outbox of a replaced store could not be emptied";
}

// Cuts the first bytes off the outbox, those that held the changes just sent; the caller holds the
// mutex. With 120 sent and 150 in the file, the last 30 bytes stay.
void MirrorExport::dropOutbox(qint64 sent)
{
    if (m_options.statePath.isEmpty() || sent <= 0)
        return;
    QFile file(outboxPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (file.size() <= sent) {
        file.close();
        (void)QFile::resize(outboxPath(), 0);
        return;
    }
    // Saves noted while the flush ran stay, alone.
    file.seek(sent);
    const QByteArray rest = file.readAll();
    file.close();
    // The file is about to be written anew, so the old descriptor is given up; noteSaved() opens
    // the path again at the next save.
    if (m_outbox >= 0) {
        ::close(m_outbox);
        m_outbox = -1;
    }
    (void)AtomicFileWriter::writeFile(outboxPath(), rest);
}

bool MirrorExport::hasPendingExport() const
{
    const std::lock_guard lock(m_pendingMutex);
    // The inner sets have to be looked at, since note() and exportAll() remove rows and leave an
    // empty one under the entity's name.
    for (const auto& keys : m_pending.updated)
        if (!keys.isEmpty())
            return true;
    for (const auto& keys : m_pending.deleted)
        if (!keys.isEmpty())
            return true;
    return false;
}

// Returns the number of entries written, which can differ from the number of rows changed: one row
// may give a fields entry and several members.
Result<int, SyncError> MirrorExport::flush()
{
    Pending pending;
    qint64 outboxMark = 0; // what the outbox held when the pending changes were taken
    {
        const std::lock_guard lock(m_pendingMutex);
        // The changes and the outbox's length are taken under one lock, so the mark covers exactly
        // the lines of what was taken. A save that comes later lands after the mark and waits for
        // the next flush.
        std::swap(pending, m_pending);
        outboxMark = m_outbox >= 0 ? ::lseek(m_outbox, 0, SEEK_END) : QFileInfo(outboxPath()).size();
    }
    auto sent = [&] {
        const std::lock_guard lock(m_pendingMutex);
        dropOutbox(outboxMark);
    };
    // Used when nothing was sent. A row deleted while the flush ran does not get its update back.
    // The outbox needs no repair, as it is shortened only by sent().
    auto giveBack = [&] {
        const std::lock_guard lock(m_pendingMutex);
        for (auto it = pending.updated.cbegin(); it != pending.updated.cend(); ++it)
            for (auto key = it->cbegin(); key != it->cend(); ++key)
                if (!m_pending.deleted.value(it.key()).contains(key.key()))
                    m_pending.updated[it.key()][key.key()] += *key;
        for (auto it = pending.deleted.cbegin(); it != pending.deleted.cend(); ++it)
            m_pending.deleted[it.key()] += *it;
    };
    if (!m_store.freshContext()) {
        giveBack();
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    }
    SyncState& state = m_store.state();
    if (auto begun = state.begin(); !begun) {
        giveBack();
        return fail(begun.error());
    }
    QList<SyncEntry> entries;
    // One tick serves the whole flush, so its deletions, fields and members all bear the same
    // clock.
    const qint64 clock = state.tick();
    const QString self = state.device();
    ModelContainer& container = m_store.container();
    const Schema& schema = container.schema();
    // Deletions come before updates: describe() looks for their tombstones when a member has gone
    // from a relationship, and would otherwise send a removal for it.
    for (auto it = pending.deleted.cbegin(); it != pending.deleted.cend(); ++it) {
        const int entity = schema.entityIndex(it.key());
        for (qint64 key : *it) {
            const std::optional<QString> object = state.objectFor(entity, key);
            // A row without a sync identifier was never sent, so other computers have nothing to
            // delete.
            if (!object)
                continue;
            SyncEntry entry;
            entry.kind = SyncEntry::Kind::deletion;
            entry.entity = it.key();
            entry.identifier = object->section(QLatin1Char('/'), 1);
            entry.clock = clock;
            entries.append(entry);
            (void)state.setTombstone(*object, {clock, self});
            (void)state.unbind(*object);
        }
    }
    for (auto it = pending.updated.cbegin(); it != pending.updated.cend(); ++it) {
        for (auto key = it->cbegin(); key != it->cend(); ++key) {
            auto record = m_store.context().record(PersistentIdentifier{container.storeIdentifier(), it.key(), key.key()});
            if (!record || !*record)
                continue;
            QList<SyncEntry> described;
            const QString object = m_store.objectOf(*record);
            if (auto done = describe(*record, object, *key, clock, described, Description::changes); !done) {
                state.rollback();
                giveBack();
                return fail(done.error());
            }
            entries += described;
        }
    }
    // The changes may come to nothing, as when a new row is gone again. The rollback takes back
    // the state's transaction, but the outbox lines are done with and are dropped.
    if (entries.isEmpty()) {
        state.rollback();
        sent();
        return 0;
    }
    const qsizetype count = entries.size();
    // The segment is written before the state commits. A crash between the two leaves a file the
    // state does not know of, and writeSegment() numbers the next one after it.
    if (auto written = writeSegment(std::move(entries)); !written) {
        state.rollback();
        giveBack();
        return fail(written.error());
    }
    if (auto committed = state.commit(); !committed)
        return fail(committed.error());
    // Comes after the commit: a process killed before this line still has its outbox and sends the
    // changes again instead of losing them.
    sent();
    (void)writeDeviceFile();
    snapshotIfDue();
    return int(count);
}

// Tells whether the journal was damaged and replaced. Only segments after the last snapshot
// matter, as the earlier ones may have been pruned: with the snapshot at 40 and the journal at 43,
// it looks at 41, 42 and 43.
Result<bool, SyncError> MirrorExport::healJournal(bool thorough)
{
    const SyncState& state = m_store.state();
    const qint64 last = state.meta(QStringLiteral("sequence")).toLongLong();
    const qint64 covered = state.meta(QStringLiteral("snapshot")).toLongLong();
    if (last <= covered)
        return false;
    const QString journal = MirrorFolder::journalOf(state.device());
    QSet<qint64> present;
    for (const QString& name : m_folder.names(journal, MirrorFolder::Kinds::files))
        if (const std::optional<qint64> sequence = SyncNames::segmentSequence(name))
            present.insert(*sequence);
    bool damaged = false;
    for (qint64 sequence = covered + 1; sequence <= last && !damaged; ++sequence) {
        if (!present.contains(sequence)) {
            damaged = true;
        } else if (thorough) {
            // Presence is not enough here: a segment that cannot be read, or is not whole, counts
            // as damaged too.
            const auto bytes = m_folder.read(MirrorFolder::segmentOf(state.device(), sequence), SyncSegment::maximumSize);
            damaged = !bytes || !SyncSegment::isWhole(*bytes);
        }
    }
    if (!damaged)
        return false;
    OVRANE_LOG_WARNING("mirror") << "a segment of this computer's journal is lost or damaged; a snapshot replaces it";
    // The snapshot holds the current records with their versions, so it stands in for the lost
    // segment. It also moves the "snapshot" value up to the journal's end, and the next check
    // returns early.
    if (auto written = writeSnapshot(); !written)
        return fail(written.error());
    return true;
}

void MirrorExport::snapshotIfDue()
{
    // By the journal's length since the last snapshot, whatever the sessions that wrote it.
    const SyncState& state = m_store.state();
    // With a threshold of 100, a journal at 250 whose last snapshot was at 150 is due. Pruning
    // follows only a snapshot that was written; after a failure the difference stays and the next
    // call tries again.
    if (state.meta(QStringLiteral("sequence")).toLongLong() - state.meta(QStringLiteral("snapshot")).toLongLong()
            >= m_options.snapshotEverySegments
        && writeSnapshot())
        prune();
}

// Needs the caller's open transaction: the new sequence and the clock are set in it, and a
// rollback undoes both even though the file has been written.
Result<void, SyncError> MirrorExport::writeSegment(QList<SyncEntry> entries)
{
    SyncState& state = m_store.state();
    const QString journal = MirrorFolder::journalOf(state.device());
    qint64 sequence = state.meta(QStringLiteral("sequence")).toLongLong();
    // A segment written just before a crash, whose sequence the state never kept: never
    // written over.
    for (const QString& name : m_folder.names(journal, MirrorFolder::Kinds::files))
        if (const std::optional<qint64> found = SyncNames::segmentSequence(name))
            sequence = std::max(sequence, *found);
    // If the state says 7 and the folder already holds 8, the new segment is 9.
    ++sequence;
    SyncSegment::Contents contents;
    contents.type = SyncSegment::Type::journal;
    contents.device = state.device();
    contents.sequence = sequence;
    contents.entries = std::move(entries);
    if (auto written = m_folder.write(MirrorFolder::segmentOf(state.device(), sequence), SyncSegment::write(contents)); !written)
        return written;
    if (auto set = state.setMeta(QStringLiteral("sequence"), QString::number(sequence)); !set)
        return set;
    return state.saveClock();
}

// Tells the others how far this computer has written and read. Their prune() relies on the
// cursors, so the file follows a commit or an import. The own cursor is left out, since a computer
// does not import its own journal.
Result<void, SyncError> MirrorExport::writeDeviceFile()
{
    SyncState& state = m_store.state();
    SyncDescriptions::Device description;
    description.device = state.device();
    description.lastSequence = state.meta(QStringLiteral("sequence")).toLongLong();
    description.cursors = state.cursors();
    description.cursors.remove(description.device);
    description.updated = QDateTime::currentMSecsSinceEpoch();
    description.catalogue = state.meta(QStringLiteral("catalogue"));
    return m_folder.write(MirrorFolder::descriptionOf(description.device), SyncDescriptions::write(description));
}

// Sends records that existed before the mirror did. The "exported" mark makes it a single pass;
// from then on changes go through flush(). describe() gives each record sent its versions, so
// after an interruption unversionedObjects() returns only the rest.
Result<void, SyncError> MirrorExport::exportAll()
{
    SyncState& state = m_store.state();
    if (state.meta(QStringLiteral("exported")) == QLatin1String("1"))
        return {};
    ModelContainer& container = m_store.container();
    const Schema& schema = container.schema();
    // What the folder brought, or an earlier start sent, has versions already.
    const QList<SyncState::BoundObject> bound = state.unversionedObjects();
    QList<SyncEntry> entries;
    QHash<QString, QSet<qint64>> exported;
    qint64 clock = 0;
    // One transaction of the state and one context of the store per segment.
    auto begin = [&]() -> Result<void, SyncError> {
        if (!m_store.freshContext())
            return fail(SyncError{SyncError::Kind::store, {}, {}});
        if (auto begun = state.begin(); !begun)
            return begun;
        clock = state.tick();
        return {};
    };
    auto failWith = [&](SyncError error) -> Result<void, SyncError> {
        state.rollback();
        return fail(std::move(error));
    };
    // Closes one segment and opens the next transaction with a new clock. The loop fetches each
    // record by row key, so none is held across the change of context.
    auto writeOut = [&]() -> Result<void, SyncError> {
        if (entries.isEmpty())
            return {};
        auto written = writeSegment(std::move(entries));
        // A list that was moved from has no promised content, so it is emptied before it is filled
        // again.
        entries.clear();
        if (!written)
            return failWith(written.error());
        if (auto committed = state.commit(); !committed)
            return committed;
        state.releaseCache();
        return begin();
    };
    if (auto begun = begin(); !begun)
        return begun;
    for (const SyncState::BoundObject& object : bound) {
        const QString entity = schema.entity(object.entity).name;
        auto record = m_store.context().record(PersistentIdentifier{container.storeIdentifier(), entity, object.rowKey});
        if (!record)
            return failWith(SyncError{SyncError::Kind::store, {}, record.error().message});
        if (!*record)
            continue;
        exported[entity].insert(object.rowKey);
        if (auto done = describe(*record, object.object, {}, clock, entries, Description::changes); !done)
            return failWith(done.error());
        if (entries.size() >= entriesPerExportSegment) {
            if (auto written = writeOut(); !written)
                return written;
            // What was written stays: the next start goes on from there.
            if (m_options.isStopRequested())
                return failWith(SyncError{SyncError::Kind::interrupted, {}, {}});
        }
    }
    // The last segment shares its transaction with the "exported" mark: either both are kept, or
    // the next start describes these records again.
    if (!entries.isEmpty()) {
        auto written = writeSegment(std::move(entries));
        if (!written)
            return failWith(written.error());
    }
    if (auto marked = state.setMeta(QStringLiteral("exported"), QStringLiteral("1")); !marked)
        return failWith(marked.error());
    if (auto committed = state.commit(); !committed)
        return committed;
    state.releaseCache();
    // Sent whole: the saves that made them need not travel again.
    const std::lock_guard lock(m_pendingMutex);
    // Only updates are dropped here. A deletion noted for one of these rows stays pending, and
    // flush() sends it.
    for (auto it = exported.cbegin(); it != exported.cend(); ++it)
        for (qint64 key : *it)
            m_pending.updated[it.key()].remove(key);
    return {};
}

// Writes each bound object whole, with its versions, next to the sequence and cursors it includes,
// so a reader can go on from there with the journals. Runs in a transaction because describe()
// gives versions to fields that had none.
Result<void, SyncError> MirrorExport::writeSnapshot()
{
    if (!m_store.freshContext())
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    SyncState& state = m_store.state();
    SyncSegment::Contents contents;
    contents.type = SyncSegment::Type::snapshot;
    contents.device = state.device();
    contents.sequence = state.meta(QStringLiteral("sequence")).toLongLong();
    contents.cursors = state.cursors();
    contents.cursors.remove(contents.device);
    if (auto begun = state.begin(); !begun)
        return begun;
    // Once reading has begun, endReading() must be called on both ways out: when describe() fails
    // and after the loop.
    if (auto began = m_store.context().beginReading(); !began) {
        state.rollback();
        return fail(SyncError{SyncError::Kind::store, {}, began.error().message});
    }
    const qint64 clock = state.tick();
    for (const SyncState::BoundObject& bound : state.boundObjects()) {
        auto record = m_store.recordOf(bound.object);
        if (!record || !*record)
            continue;
        if (auto done = describe(*record, bound.object, {}, clock, contents.entries, Description::whole); !done) {
            m_store.context().endReading();
            state.rollback();
            return done;
        }
    }
    m_store.context().endReading();
    // The name is made of device and sequence, so a second snapshot at the same sequence replaces
    // the first, and the loop below spares it.
    const QString name = SyncNames::snapshotName(contents.device, contents.sequence);
    if (auto written = m_folder.write(MirrorFolder::snapshotOf(name), SyncSegment::write(contents)); !written) {
        state.rollback();
        return written;
    }
    if (auto committed = state.commit(); !committed)
        return committed;
    // Older snapshots go only once the new one is written and committed, so a failure leaves the
    // previous one in place. Those of other computers are not touched.
    for (const QString& other : m_folder.names(QLatin1String(SyncNames::snapshotsFolder), MirrorFolder::Kinds::files)) {
        const std::optional<SyncNames::SnapshotName> parsed = SyncNames::snapshotOf(other);
        if (parsed && parsed->device == contents.device && other != name)
            m_folder.remove(MirrorFolder::snapshotOf(other));
    }
    (void)state.setMeta(QStringLiteral("snapshot"), QString::number(contents.sequence));
    return {};
}

// Removes segments up to the lowest of the own snapshot's sequence and the cursors of all other
// computers. With the snapshot at 40 and cursors at 35 and 50, segments up to 35 go.
void MirrorExport::prune()
{
    if (!m_store.hasState())
        return;
    SyncState& state = m_store.state();
    qint64 limit = state.meta(QStringLiteral("snapshot")).toLongLong();
    for (const QString& name : m_folder.names(QLatin1String(SyncNames::devicesFolder), MirrorFolder::Kinds::files)) {
        const std::optional<QString> other = SyncNames::deviceOfFileName(name);
        if (!other || *other == state.device())
            continue;
        const auto bytes = m_folder.read(MirrorFolder::descriptionOf(*other), SyncDescriptions::maximumSize);
        if (!bytes)
            return; // unknown acknowledgement: keep everything
        const std::optional<SyncDescriptions::Device> description = SyncDescriptions::readDevice(*bytes);
        if (!description)
            return;
        // A computer that lists no cursor for this one counts as 0, which keeps the whole journal.
        limit = std::min(limit, description->cursors.value(state.device()));
    }
    const QString journal = MirrorFolder::journalOf(state.device());
    // With the limit and the last sequence both at 40, segment 39 goes and 40 stays.
    const qint64 last = state.meta(QStringLiteral("sequence")).toLongLong();
    for (const QString& name : m_folder.names(journal, MirrorFolder::Kinds::files))
        if (const std::optional<qint64> sequence = SyncNames::segmentSequence(name))
            // The newest segment stays: it tells a reader where the journal stands.
            if (*sequence <= limit && *sequence < last)
                m_folder.remove(journal + QLatin1Char('/') + name);
}

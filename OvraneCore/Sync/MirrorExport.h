#pragma once

#include "Core/Result.h"
#include "Persistence/ContextChanges.h"
#include "Sync/MirrorOptions.h"
#include "Sync/SyncError.h"
#include "Sync/SyncSegment.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>

class MirrorFolder;
class MirrorStore;
class Record;

// The road out: what this computer's saves changed, written to its own files of the folder.
// noteSaved() collects what a save of another context changed (from any thread) and appends it
// at once to an outbox file beside the sync state; flush() reads those records' current values
// and writes them as one journal segment, and only then empties the outbox of what it sent. So
// what was saved is sent whatever happens before the flush (a kill, a quit while the mirror is
// stopped): the next start reads the outbox again (loadOutbox()). File bookmarks stay on
// this computer; thumbnails travel by digest. A snapshot (the whole catalogue, for joining)
// follows every few hundred segments, after which the segments every other computer has
// applied are pruned. This computer's description (what it has written and read) is rewritten
// after each change. Used on the mirror's thread except noteSaved() and hasPendingExport().
class MirrorExport {
public:
    MirrorExport(MirrorStore& store, const MirrorFolder& folder, const MirrorOptions& options);
    ~MirrorExport();

    void noteSaved(const ContextChanges& changes);
    // What the outbox holds, saved before this start and never sent (once per engine).
    void loadOutbox();
    // Empties the outbox unread: it was kept for a store that has since been replaced (its row
    // keys name other records, or none, in this one). What this session saved stays pending.
    void discardOutbox();
    bool hasPendingExport() const;
    // Writes the collected changes as one segment: the count of its entries (0: none).
    Result<int, SyncError> flush();

    // Sends the records the catalogue held when it joined the folder (every one was bound to
    // a sync identifier then) that the folder has not brought: whole, once, a segment at a
    // time, each committed with its versions, so memory holds one segment's records and a start
    // after a crash goes on where the export stopped.
    Result<void, SyncError> exportAll();

    Result<void, SyncError> writeSnapshot();
    // Looks at this computer's journal since its last snapshot: a segment lost (a sync client
    // deleting it everywhere) or damaged under its final name cannot be written again as it
    // was, so a snapshot covering the whole journal is written, from which every reader takes
    // what it missed. `thorough` reads every segment; otherwise only their presence is looked
    // at. True when the journal was healed so.
    Result<bool, SyncError> healJournal(bool thorough);
    // A snapshot, then pruning, once the journal has grown by the options' count of segments
    // since the last snapshot.
    void snapshotIfDue();
    // Removes own segments every other computer has applied and a snapshot includes.
    void prune();
    Result<void, SyncError> writeDeviceFile();
    // Appends a segment of entries to this computer's journal.
    Result<void, SyncError> writeSegment(QList<SyncEntry> entries);

    // What the entries of a record say.
    enum class Description {
        changes, // the given properties (all when none), each with its new version `clock`
        whole,   // every field and element with the version it has (a snapshot)
        revival, // every field and element, all with the new version `clock`: the object as it
                 // is here, kept by an edit newer than another computer's deletion of it
    };
    Result<void, SyncError> describe(Record* record, const QString& object, const QSet<QString>& properties, qint64 clock,
                                     QList<SyncEntry>& entries, Description description);

private:
    struct Pending {
        QHash<QString, QHash<qint64, QSet<QString>>> updated; // entity -> row key -> properties (empty: all)
        QHash<QString, QSet<qint64>> deleted;
    };
    enum class Change : char { inserted = 'i', updated = 'u', deleted = 'd' };
    // One change into the pending set (under the lock).
    void note(Change change, const QString& entity, qint64 key, const QStringList& properties);
    // Removes the first `sent` bytes of the outbox, sent by a flush (under the lock).
    void dropOutbox(qint64 sent);
    QString outboxPath() const;

    MirrorStore& m_store;
    const MirrorFolder& m_folder;
    const MirrorOptions& m_options;
    mutable std::mutex m_pendingMutex;
    Pending m_pending;
    int m_outbox = -1; // the outbox's descriptor, opened for appending at the first save
    bool m_outboxLoaded = false;
};

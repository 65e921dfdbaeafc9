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
// noteSaved() collects what a save of another context changed (from any thread); flush() reads
// those records' current values and writes them as one journal segment. File bookmarks stay on
// this computer; thumbnails travel by digest. A snapshot (the whole catalogue, for joining)
// follows every few hundred segments, after which the segments every other computer has
// applied are pruned. This computer's description (what it has written and read) is rewritten
// after each change. Used on the mirror's thread except noteSaved() and hasPendingExport().
class MirrorExport {
public:
    MirrorExport(MirrorStore& store, const MirrorFolder& folder, const MirrorOptions& options)
        : m_store(store), m_folder(folder), m_options(options)
    {
    }

    void noteSaved(const ContextChanges& changes);
    bool hasPendingExport() const;
    // Writes the collected changes as one segment: the count of its entries (0: none).
    Result<int, SyncError> flush();

    // A record of the catalogue when it joined the folder, still to be sent whole once.
    void addUnexported(const PersistentIdentifier& identifier) { m_unexported.append(identifier); }
    // Sends the records added so (those the folder has not brought meanwhile).
    Result<void, SyncError> exportAll();

    Result<void, SyncError> writeSnapshot();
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

    MirrorStore& m_store;
    const MirrorFolder& m_folder;
    const MirrorOptions& m_options;
    mutable std::mutex m_pendingMutex;
    Pending m_pending;
    qint64 m_segmentsSinceSnapshot = 0;
    QList<PersistentIdentifier> m_unexported;
};

#pragma once

#include "Core/Result.h"
#include "Persistence/ContextChanges.h"
#include "Sync/SyncError.h"
#include "Sync/SyncFolderSurvey.h"
#include "Sync/SyncSegment.h"
#include "Sync/SyncState.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ModelContainer;
class ModelContext;
class Record;

// The catalogue mirror's work, one call at a time on one thread (CatalogMirror gives it a
// thread, timers and a folder watcher; tests call it directly). The user's own sync client
// carries the files between computers; the mirror never puts the live store in the folder.
// Every computer writes only its own files under `<cloud folder>/Ovrane/catalogue/` (see
// SyncNames) and reads the others':
//
// - noteSaved() collects what a save of any other context changed; flush() reads those
//   records' current values and writes them as one journal segment (a temporary name, then
//   a rename). File bookmarks stay on this computer; thumbnails travel by digest.
// - importChanges() applies each other computer's segments after its cursor, in order, one
//   store transaction per segment: the newer field version wins, sets merge element by
//   element, an edit newer than a deletion keeps the object (and sends it whole again). A
//   missing, unfinished or damaged segment stops that computer until it resolves; nothing is
//   ever skipped. A batch deleting many objects takes a protective copy first.
// - setUp() joins the folder: the newest snapshot, then the journals, then the catalogue's
//   own records not yet in the folder. A vanished own journal, another catalogue or a newer
//   format stops the mirror.
class MirrorEngine {
public:
    struct Options {
        QString cloudFolder;                 // the user's cloud folder (the mirror's folder is below it)
        QString statePath;                   // the local sync state, beside the store
        QString machine;                     // SyncState::currentMachine() unless a test says
        // Takes a protective copy of the store before a batch that deletes many objects; false
        // when none could be made (the batch then waits).
        std::function<bool()> protectiveCopy;
        int largeDeletionCount = 20;
        double largeDeletionShare = 0.10;
        int snapshotEverySegments = 200;     // a snapshot after this many own segments
        // Called on the engine's thread after each save of an import's batch: the application
        // keeps the engine from running ahead of its GUI thread's context (see CatalogMirror).
        std::function<void()> batchSaved;
        // Polled between batches of an import and segments of an export: true cuts the work
        // there (an `interrupted` error), its saved batches kept (quit).
        std::function<bool()> stopRequested;
    };

    struct ImportOutcome {
        int segments = 0;
        int entries = 0;
        int deletions = 0;
        std::optional<SyncError> fault;      // the first device that stopped, when one did
        bool changed() const { return entries > 0; }
    };

    MirrorEngine(ModelContainer& container, Options options);
    ~MirrorEngine();

    Result<void, SyncError> setUp();
    bool isRunning() const { return m_running; }
    // The error that stopped the mirror, when one did.
    const std::optional<SyncError>& stopReason() const { return m_stopReason; }
    const QString& device() const;
    QString mirrorFolder() const { return m_root; }

    // Thread-safe: what a save of another context changed, kept for the next flush.
    void noteSaved(const ContextChanges& changes);
    bool hasPendingExport() const;
    // Writes the collected changes as one segment; nothing when there are none.
    Result<int, SyncError> flush();
    ImportOutcome importChanges();
    Result<void, SyncError> writeSnapshot();
    // Removes own segments every other computer has applied and a snapshot includes.
    void prune();
    // The folder as this computer sees it (the diagnostic).
    SyncFolderSurvey survey();

    // The context the engine writes with: its saves are not exported again. Safe to read from
    // any thread (a save's signal, on the saving thread, compares with it).
    ModelContext* importContext() const { return m_contextPointer.load(); }

private:
    struct Pending {
        QHash<QString, QHash<qint64, QSet<QString>>> updated; // entity -> row key -> properties (empty: all)
        QHash<QString, QSet<qint64>> deleted;
    };

    Result<void, SyncError> checkFolder();
    Result<void, SyncError> join();
    Result<void, SyncError> exportAll();
    Result<void, SyncError> writeSegment(QList<SyncEntry> entries);
    Result<void, SyncError> writeDeviceFile();
    Result<void, SyncError> importDevice(const QString& device, ImportOutcome& outcome);
    Result<void, SyncError> applyContents(const SyncSegment::Contents& contents, bool snapshot, ImportOutcome& outcome);
    // A snapshot taken in by a computer whose state knows no object yet: built in memory and
    // written in one transaction, with none of the per-entry comparisons (the outcome is the
    // entry-by-entry road's).
    Result<void, SyncError> applyFirstSnapshot(const SyncSegment::Contents& contents, ImportOutcome& outcome);
    void takeSnapshotCursors(const SyncSegment::Contents& contents);
    // Links and set elements naming an object a later entry of the same segment brings.
    Result<void, SyncError> resolveLaterTargets();
    Result<void, SyncError> applyEntry(const SyncEntry& entry, const QString& device, bool snapshot, QList<SyncEntry>& reexports);
    Result<void, SyncError> applyField(Record* record, int property, const QJsonValue& value, const QString& object);
    Result<void, SyncError> applyMembers(Record* record, const QString& object, const QString& field);
    Result<Record*, SyncError> recordOf(const QString& object);
    QString objectOf(Record* record);
    Result<void, SyncError> describe(Record* record, const QString& object, const QSet<QString>& properties,
                                     qint64 clock, QList<SyncEntry>& entries, bool whole);
    SyncError fileError(int systemError, const QString& path) const;
    Result<void, SyncError> writeFile(const QString& path, const QByteArray& bytes);
    Result<void, SyncError> stop(SyncError error);
    bool stopRequested() const { return m_options.stopRequested && m_options.stopRequested(); }
    void freshContext();
    qint64 objectCount();

    ModelContainer& m_container;
    Options m_options;
    QString m_root;
    std::optional<SyncState> m_state;
    std::unique_ptr<ModelContext> m_context;
    std::atomic<ModelContext*> m_contextPointer{nullptr};
    bool m_running = false;
    std::optional<SyncError> m_stopReason;
    mutable std::mutex m_pendingMutex;
    Pending m_pending;
    qint64 m_segmentsSinceSnapshot = 0;
    const QHash<QString, int>& propertyIndices(int entity);
    QList<QHash<QString, int>> m_propertyIndices; // per entity: property name -> index
    QList<PersistentIdentifier> m_unexported; // the catalogue's own records when it joined
    struct LaterLink {
        QString object;
        int property = -1;
        QString target;
    };
    QList<LaterLink> m_laterLinks;
    QSet<std::pair<QString, QString>> m_laterSets; // (object, set)
};

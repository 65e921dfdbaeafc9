#pragma once

#include "Core/Result.h"
#include "Persistence/ContextChanges.h"
#include "Sync/MirrorExport.h"
#include "Sync/MirrorFolder.h"
#include "Sync/MirrorImport.h"
#include "Sync/MirrorNotice.h"
#include "Sync/MirrorOptions.h"
#include "Sync/MirrorStore.h"
#include "Sync/SnapshotJoin.h"
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncError.h"
#include "Sync/SyncFolderSurvey.h"

#include <QString>

#include <optional>
#include <utility>

class ModelContainer;
class ModelContext;

// The catalogue mirror's work, one call at a time on one thread (CatalogMirror gives it a
// thread, timers and a folder watcher; tests call it directly). The user's own sync client
// carries the files between computers; the mirror never puts the live store in the folder.
// Every computer writes only its own files under `<cloud folder>/Ovrane/catalogue/` (see
// SyncNames, MirrorFolder) and reads the others'. The engine sets up, joins and looks at the
// folder; its roads do the rest:
//
// - the way out (MirrorExport): noteSaved() collects what a save of any other context changed;
//   flush() writes it as one journal segment; snapshots and pruning follow.
// - the way in (MirrorImport): importChanges() applies each other computer's segments after
//   its cursor, in order; a long run of them that lists each object once goes in bulk
//   (SnapshotJoin::takeRun).
// - setUp() joins the folder: the newest snapshot (SnapshotJoin: in bulk what this computer
//   does not know, entry by entry what it does), then the journals, then the catalogue's own records not yet in the folder. A
//   vanished own journal or a newer format stops the mirror.
// - Two catalogues meeting in the folder (two computers starting it at once, the sync client
//   keeping one format file) resolve to one: the one with records, else the older, wins; the
//   computer of the other joins it after a protective copy (both journals stay, so the two
//   are merged), and both computers say so (takeNotices()).
class MirrorEngine {
public:
    using Options = MirrorOptions;
    using ImportOutcome = MirrorImport::Outcome;

    MirrorEngine(ModelContainer& container, Options options);
    ~MirrorEngine();

    Result<void, SyncError> setUp();
    bool isRunning() const { return m_running; }
    // The error that stopped the mirror, when one did.
    const std::optional<SyncError>& stopReason() const { return m_stopReason; }
    const QString& device() const;
    QString mirrorFolder() const { return m_folder.root(); }

    // Thread-safe: what a save of another context changed, kept for the next flush.
    void noteSaved(const ContextChanges& changes) { m_export.noteSaved(changes); }
    bool hasPendingExport() const { return m_export.hasPendingExport(); }
    // Writes the collected changes as one segment; nothing when there are none.
    Result<int, SyncError> flush();
    ImportOutcome importChanges();
    Result<void, SyncError> writeSnapshot();
    // Removes own segments every other computer has applied and a snapshot includes.
    void prune() { m_export.prune(); }
    // The folder as this computer sees it (the diagnostic).
    SyncFolderSurvey survey();
    // What the mirror did by itself since the last call, for the user.
    QList<MirrorNotice> takeNotices() { return std::exchange(m_notices, {}); }

    // The context the engine writes with: its saves are not exported again. Safe to read from
    // any thread (a save's signal, on the saving thread, compares with it).
    ModelContext* importContext() const { return m_store.importContext(); }

private:
    Result<void, SyncError> checkFolder();
    // The folder's format file names another catalogue than ours while our journal is there.
    Result<void, SyncError> resolveMeeting(const SyncDescriptions::Format& folder);
    // Whether any computer of the catalogue has written a segment.
    bool hasRecords(const QString& catalogue);
    Result<void, SyncError> join();
    // The error, after stopping the mirror when it is one that waits for the user.
    Result<void, SyncError> failed(SyncError error);
    Result<void, SyncError> stop(SyncError error);

    Options m_options;
    MirrorFolder m_folder;
    MirrorStore m_store;
    MirrorExport m_export;
    MirrorImport m_import;
    SnapshotJoin m_snapshotJoin;
    bool m_running = false;
    std::optional<SyncError> m_stopReason;
    QList<MirrorNotice> m_notices;
};

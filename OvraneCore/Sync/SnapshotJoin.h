#pragma once

#include "Core/Result.h"
#include "Sync/MirrorImport.h"

class MirrorStore;

// A snapshot taken in as a computer joins: the objects its state knows nothing of (all of them
// for a computer new to the folder) are built in memory and written in one transaction, with
// none of the per-entry comparisons, the state's rows written beside the store's; the objects
// it knows (its own records, bound before, or what it took in before) then take the
// entry-by-entry road, which also links what the first part named and could not find yet.
// The outcome is the entry-by-entry road's; a snapshot that holds anything but each object's
// fields once and its set elements takes that road whole.
//
// A long run of another computer's journal segments (a computer joining while its other's
// whole journal waits in the folder, no snapshot covering it) takes the same road when it has
// that shape and brings objects new here: it is MirrorImport's bulk road.
class SnapshotJoin {
public:
    SnapshotJoin(MirrorStore& store, MirrorImport& import, const MirrorOptions& options)
        : m_store(store), m_import(import), m_options(options)
    {
    }

    Result<void, SyncError> apply(const SyncSegment::Contents& contents, MirrorImport::Outcome& outcome);
    // A run of journal segments joined into one contents (MirrorImport::BulkRoad); nothing when
    // it has another shape or brings nothing new here.
    std::optional<Result<void, SyncError>> takeRun(const SyncSegment::Contents& run, MirrorImport::Outcome& outcome,
                                                   QSet<QString>& known);

private:
    // The objects of `contents`, all new here. With `later`, links and set elements naming
    // none of them nor a record bound here are left to it and the snapshot's cursors to the
    // caller.
    Result<void, SyncError> build(const SyncSegment::Contents& contents, MirrorImport::LaterTargets* later,
                                  MirrorImport::Outcome& outcome);

    MirrorStore& m_store;
    MirrorImport& m_import;
    const MirrorOptions& m_options;
};

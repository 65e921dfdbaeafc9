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
class SnapshotJoin {
public:
    SnapshotJoin(MirrorStore& store, MirrorImport& import, const MirrorOptions& options)
        : m_store(store), m_import(import), m_options(options)
    {
    }

    Result<void, SyncError> apply(const SyncSegment::Contents& contents, MirrorImport::Outcome& outcome);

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

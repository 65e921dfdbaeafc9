#pragma once

#include "Core/Result.h"
#include "Sync/MirrorImport.h"

class MirrorStore;

// A snapshot taken in by a computer whose state knows no object yet: built in memory and
// written in one transaction, with none of the per-entry comparisons, the state's rows written
// beside the store's. The outcome is the entry-by-entry road's; a snapshot that holds anything
// but each object's fields once and its set elements takes that road.
class SnapshotJoin {
public:
    SnapshotJoin(MirrorStore& store, MirrorImport& import, const MirrorOptions& options)
        : m_store(store), m_import(import), m_options(options)
    {
    }

    Result<void, SyncError> apply(const SyncSegment::Contents& contents, MirrorImport::Outcome& outcome);

private:
    MirrorStore& m_store;
    MirrorImport& m_import;
    const MirrorOptions& m_options;
};

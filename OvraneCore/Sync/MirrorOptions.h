#pragma once

#include <QString>

#include <functional>

// How the catalogue mirror is set up: where, and what it asks of the application.
struct MirrorOptions {
    QString cloudFolder;                 // the user's cloud folder (the mirror's folder is below it)
    QString statePath;                   // the local sync state, beside the store
    QString machine;                     // SyncState::currentMachine() unless a test says
    // Takes a protective copy of the store before a batch that deletes many objects; false
    // when none could be made (the batch then waits).
    std::function<bool()> protectiveCopy;
    int largeDeletionCount = 20;
    double largeDeletionShare = 0.10;
    int snapshotEverySegments = 200;     // a snapshot after this many own segments
    // A run of another computer's segments holding at least this many entries (what a computer
    // joining finds) builds the objects new here in one transaction, as a snapshot does; fewer
    // (the edits of everyday use) are applied entry by entry.
    int bulkRunEntries = 1000;
    // A gap in another computer's journal that no snapshot bridges is taken as lost for good
    // (its writer will not heal it: an older version, or a computer no longer used) once that
    // computer has gone on working this long since the gap was first seen (by the time its own
    // description says), or once the gap has stood this long by our clock.
    qint64 gapWriterMovedOnMilliseconds = 10 * 60 * 1000;
    qint64 gapStoodMilliseconds = 24 * 60 * 60 * 1000;
    // Called on the engine's thread after each save of an import's batch: the application
    // keeps the engine from running ahead of its GUI thread's context (see CatalogMirror).
    std::function<void()> batchSaved;
    // Polled between batches of an import and segments of an export: true cuts the work there
    // (an `interrupted` error), its saved batches kept (the application quits).
    std::function<bool()> stopRequested;

    bool isStopRequested() const { return stopRequested && stopRequested(); }
};

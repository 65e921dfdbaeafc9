#pragma once

#include "Concurrency/CancellationToken.h"

#include <memory>

class QThread;
class QThreadPool;

// The homes of background work: each kind of work the process does off the GUI thread runs in
// one of these named places, at the priority its kind needs. New background work picks the
// home of its kind here (and hands its value back through BackgroundTask), never a pool or a
// thread of its own.
//
// Homes that are not pools of this namespace, because their work is tied to one object:
// - an off-screen renderer's own drawing thread (Render/OffscreenRenderer), lowered like the
//   lowered pool, one per renderer, as an OpenGL context belongs to one thread;
// - the backup engine's actor thread (Backup/BackupActor in the core), reached only through
//   queued calls;
// - a 3MF decoder's pool ("3mf-decoding", at least four threads, waited for as the decoder
//   goes) and the catalogue's thumbnail decoding pool ("thumbnail-decoding", CatalogThumbnails,
//   two threads, its queue following the cells asked for);
// - ParallelFor's threads, which split one job across the processors and end with it.
namespace WorkPools {

// Short work someone waits on: probing and listing files, imports' folder walks, exports,
// search queries, copies to the cloud folder, the backup's listing of its folder, the
// description assistant, the settings panes' counts over the catalogue, the desktop search
// providers' answers. A pool of the processors' size named "general", at normal priority
// (made on first use on the GUI thread; ended as the application object goes, waiting for its
// work). Not Qt's global pool, which nothing of ours uses: Qt's painting splits a tall fill
// across that pool's threads and the GUI thread waits for them, so work of ours holding them
// would hold every such paint until it ended.
QThreadPool& general();

// Reading and inspecting a model for the preview and the inspector (the inspector's file
// analyses), and the first OpenGL context of the off-screen renderers: work the user does not
// wait on frame by frame. A pool of the processors' size named "background", whose threads run
// below the GUI thread (niceness 10); reached through BackgroundTask or
// BackgroundPriority::start, which lower each thread (made on first use on the GUI thread;
// ended as the application object goes, waiting for its work).
QThreadPool& lowered();

// Off-screen snapshots of model files (thumbnails, the classifier's views): one thread named
// "snapshots", so requests run one at a time in the order they were made.
QThreadPool& snapshots();

// The desktop search index's upkeep: bringing it in line with the catalogue and writing its
// entries. One thread named "search-index", lowered as the pool above, so the index's writes
// run one at a time in the order they were asked; ended as the application object goes, waiting for its work.
QThreadPool& searchIndex();

// Availability probes of many files at once (the missing files of the whole catalogue): at
// most eight threads named "file-probes", at normal priority, so that a slow or offline volume
// holds at most these and none of the general pool's (made on first use on the GUI thread;
// its queue is dropped and its running probes waited for as the application object goes).
QThreadPool& fileProbes();

// The catalogue mirror's work (Sync/CatalogMirror): its set-up and join, its imports of the
// other computers' changes and its exports of this one's, with the folder watcher and timers
// that start them, one piece at a time on a thread of its own with an event loop, named
// "ovrane-mirror", at normal priority (a join keeps pace with the GUI thread and would only
// take longer lowered). One per running mirror, made here and started; the mirror moves its
// worker there and ends it at quit, once the piece under way has stopped between two batches.
std::unique_ptr<QThread> startMirrorThread();

// Cancelled once, as the application begins to quit (before its work is waited for): long
// work whose value nobody will take any more (the catalogue's first read, a backup's read of
// the catalogue) looks at it between its steps and stops.
CancellationToken quitting();
void beginQuitting();

// Whether the pool is one of the homes above whose threads run lowered (lowered, searchIndex):
// BackgroundTask lowers the thread before the work it starts there.
bool lowersItsThreads(const QThreadPool& pool);

} // namespace WorkPools

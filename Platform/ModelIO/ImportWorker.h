#pragma once

#include "Core/Result.h"
#include "ModelIO/ModelAsset.h"
#include "ModelIO/ModelIOError.h"
#include "ModelIO/ModelImporter.h"

#include <QString>

#include <cstdint>

// Runs the importer library in a process of its own (the program ovrane-import-worker,
// installed beside the application), so that a damaged or hostile file can exhaust, hang or
// crash only that process. One worker is started per import with a memory ceiling
// (RLIMIT_AS, sized from the loading limits and the file's size), a CPU-time ceiling and a
// wall-clock timeout; a cancellation kills it. Its reply (ImportWorkerProtocol) is checked
// before a scene is built from it.
//
// A worker that cannot be started, that overruns a ceiling or that stops gives unreadable
// with the matching ReaderFailure; a malformed reply gives unreadable; there is never a
// fallback to reading in this process.
//
// The worker is spawned (posix_spawn) with a socket as its standard input and the reply pipe
// as its descriptor 3, nothing else of ours inherited. One worker of the installed program is
// started ahead of need and waits for its request; taking it starts the next. The worker sets
// its ceilings before it reads (address space: 768 MiB + 16 × the file + 600 bytes per allowed
// triangle; CPU time: SIGXCPU then SIGKILL; no core file) and a failed allocation ends it with
// memoryExitCode. The parent holds the wall-clock limit and the cancellation, polled every
// 20 ms while it waits; both kill the worker. Tests hand another program
// (Options::workerProgram: a worker that hangs, crashes or answers nonsense).
namespace ImportWorker {

// The worker's name, and the code it exits with when its memory ceiling is reached.
inline constexpr char programName[] = "ovrane-import-worker";
inline constexpr int memoryExitCode = 86;

// Where the worker is looked for: beside the running program, else in the bin folder beside
// the running program's folder (the test, fuzz and benchmark programs of a build tree).
QString defaultProgram();

// The address-space ceiling of a worker reading a file of fileSize bytes under the options.
std::uint64_t memoryCeiling(const ModelImporter::Options& options, std::uint64_t fileSize);

// The asset of the file as the importer library reads it in the worker (options.workerProgram,
// or the default program). Synchronous: run it on a worker thread.
Result<ModelAsset, ModelIOError> importFile(const QString& path, const ModelImporter::Options& options);

} // namespace ImportWorker

#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "ModelIO/ModelAsset.h"
#include "ModelIO/ModelIOError.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

// Imports the model files of ModelIOCapabilities into the scene graph. COLLADA, OBJ, PLY, STL,
// OFF and 3DS go through the importer library (Assimp), with every polygon and strip
// triangulated so that each face counts against the triangle limit and reaches the
// inspection; USDZ packages and USD files whose layer is ASCII go through our own reader.
// The triangles are counted before the scene graph is built, so a refused model costs no
// conversion. The importer library runs only in a worker process (ImportWorker), after cheap
// checks of the file that refuse at once what would make it loop or allocate without end.
// Synchronous; run it on a worker thread.
namespace ModelImporter {

struct Options {
    // More triangles than this (every instance counted) gives tooLarge.
    std::int64_t maximumTriangleCount = std::numeric_limits<std::int64_t>::max();
    // The largest file or USD layer our own code reads (a USD layer, a PLY header check).
    std::uint64_t maximumByteCount = 419'430'400;
    CancellationToken cancellation = CancellationToken::none();
    // The worker process that runs the importer library: its program (empty: the one
    // installed beside the application) and the time it may take, wall clock and CPU alike.
    QString workerProgram;
    std::chrono::milliseconds timeLimit{120'000};
};

// The reader is chosen by the path's extension (any case). unsupportedFormat for an
// extension the table does not import (Alembic among them); binaryLayer for binary USD;
// unreadable when the reader fails; cancelled when the token was cancelled before or after
// the read or during the conversion.
Result<ModelAsset, ModelIOError> importFile(const QString& path, const Options& options = {});

// The same from bytes in memory, the reader chosen by extension; files the model refers to
// (an OBJ material library) are not found.
Result<ModelAsset, ModelIOError> importData(std::span<const std::byte> bytes, const QString& extension,
                                            const Options& options = {});

// Whether bytes of that extension pass the checks made before a worker reads them with the
// importer library (they keep its readers from looping or allocating without end).
bool passesReaderChecks(std::span<const std::byte> bytes, const QString& extension);

// The importer library's reading of a file in this very process, without the checks made
// before a worker starts: the import worker's own road (and the benchmark's peer). Nothing
// else calls it: a damaged file can take the calling process down.
Result<ModelAsset, ModelIOError> importFileInThisProcess(const QString& path, const Options& options = {});

} // namespace ModelImporter

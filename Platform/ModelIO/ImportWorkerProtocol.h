#pragma once

#include "Core/Result.h"
#include "ModelIO/ModelAsset.h"
#include "ModelIO/ModelIOError.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// What the import worker and its parent say to each other. The request (on the worker's
// standard input) names the file and the ceilings; the reply (on its descriptor 3) carries one
// model asset, or the importer's error, in a compact binary form that the parent reads
// straight into the scene graph's buffers.
//
// Request: "OVIQ", version, memory ceiling, CPU seconds, triangle limit, byte limit (64 bits
// each), the path's length (32 bits, at most 65,536) and its bytes (as the file system names it).
//
// Reply
// Layout (native byte order: both ends run on one machine), every count before what it counts:
//   "OVIW", version, status (0 asset, 1 error: then the error's kind, and the end mark)
//   materials: count, then a diffuse colour (4 floats) each
//   geometries: count, then for each: vector count, source count, per source its semantic and
//     vector count × 3 floats (the first source the vertices); element count, per element its
//     primitive type, primitive count and index count, then the 32-bit indices; material
//     count, then each material's number in the table above
//   nodes: count, then for each, parents before children: its parent's number (-1 for the
//     root, which comes first), its geometry's number (-1 for none), a name flag, the name's
//     length and UTF-8 bytes, the 16 floats of its transform
//   "END.", and nothing after it
// The reader trusts nothing: every count is checked against the limits before anything is
// allocated, every index against its geometry's vertices, every reference against its table.
namespace ImportWorkerProtocol {

// What a reply may hold. The triangles are counted the way the importer counts them (every
// node's instance), and a reply over maximumTriangleCount ends in tooLarge, as the importer's
// own limit does; a reply beyond the other bounds is malformed (unreadable).
struct Limits {
    std::int64_t maximumTriangleCount = 0;
    std::uint64_t maximumVertexCount = 0; // over all geometries
    std::uint64_t maximumIndexCount = 0;  // over all elements
    std::uint32_t maximumNodeCount = 0;
    std::uint32_t maximumMaterialCount = 0;
    std::uint32_t maximumNameBytes = 4096;
};

// The bounds for a worker reading a file of fileSize bytes under these limits.
Limits limits(std::int64_t maximumTriangleCount, std::uint64_t fileSize);

// Takes the next bytes of the reply; false when they cannot be sent (the parent went away).
using Sink = std::function<bool(std::span<const std::byte>)>;

// Fills the whole span with the next bytes of the reply; false when they do not come (the end
// of the reply, a timeout, a cancellation: the caller knows which). After the end mark the
// reader asks for one more byte, which must not come.
using Source = std::function<bool(std::span<std::byte>)>;

struct Request {
    std::uint64_t memoryBytes = 0;
    std::uint64_t cpuSeconds = 0;
    std::int64_t maximumTriangleCount = 0;
    std::uint64_t maximumByteCount = 0;
    QByteArray path;
};

bool writeRequest(const Request& request, const Sink& sink);
// The request, or none when it does not follow the layout.
std::optional<Request> readRequest(const Source& source);

bool writeAsset(const ModelAsset& asset, const Sink& sink);
// Only the kind travels: the parent knows the path.
bool writeError(const ModelIOError& error, const Sink& sink);

// The asset or error of a reply. A reply that does not follow the layout, breaks a bound or
// ends early is unreadable; a worker's error comes back with its kind (for this path).
Result<ModelAsset, ModelIOError> read(const Source& source, const Limits& limits, const QString& path);

} // namespace ImportWorkerProtocol

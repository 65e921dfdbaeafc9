#pragma once

#include "Concurrency/CancellationError.h"
#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Geometry/MeshInspection.h"
#include "Geometry/MeshPart.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Measures the triangle meshes of loaded parts: one pass for the model (plus one per part
// when there are several), shared among the cores in chunks of 65,536 triangles, each chunk
// polling the cancellation before it starts; every thread is joined before the call returns,
// and the result does not depend on the number of threads. The nodes are only
// read: a node with a zero scale component is measured as if its scale were (1, 1, 1), but
// the node itself is left as it is, so a preview drawing the same nodes is not disturbed.
namespace MeshInspector {

struct Options {
    bool includesTopology = false;
    friend bool operator==(const Options&, const Options&) = default;
};
inline constexpr Options withTopology{true};
inline constexpr Options withoutTopology{false};

inline constexpr std::int64_t topologyTriangleLimit = 4'000'000;
inline constexpr double overhangAngleDegrees = 45.0;
inline constexpr std::int64_t cancellationPollPeriod = 65'536;

// The whole model; each part's node transform applies.
Result<MeshInspection, CancellationError> inspect(const std::vector<MeshPart>& parts, Options options,
                                                  const CancellationToken& cancellation = CancellationToken::none());

// One node tree walked with the identity transform (its own transform is not applied); when
// no finite box results, the dimensions are those of the node's own bounding box.
Result<MeshInspection, CancellationError> inspect(const SceneNode& node, Options options,
                                                  const CancellationToken& cancellation = CancellationToken::none());

// Triangles read piece by piece instead of held by a node (a binary STL file read in blocks):
// read(first, last, worker, take) hands over the triangles numbered from first up to (not
// including) last, in order, through calls take(triangles, count, stride) of count triangles of
// nine single-precision floats each (x, y, z of their three corners), stride bytes apart; it is
// called by several threads at once, worker telling them apart (below the processors' count),
// and answers false when the triangles could not all be read.
using TriangleTake = std::function<void(const std::byte* triangles, std::size_t count, std::size_t stride)>;
using TriangleRead = std::function<bool(std::int64_t first, std::int64_t last, std::size_t worker, const TriangleTake& take)>;

// The inspection, topology included, of triangleCount triangles read as above: the same as that
// of a node holding the same corners (inspect(node, withTopology)), without the corners ever
// being held. None when that cannot be had in one reading: a read failed, there are more
// triangles than the topology's limit, the model is small enough for the topology's tolerance to
// narrow, or no triangle is finite; the caller then inspects the node.
Result<std::optional<MeshInspection>, CancellationError> inspectRead(std::int64_t triangleCount, const TriangleRead& read,
                                                                    const CancellationToken& cancellation = CancellationToken::none());

} // namespace MeshInspector

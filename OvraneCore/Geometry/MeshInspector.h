#pragma once

#include "Concurrency/CancellationError.h"
#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "Geometry/MeshInspection.h"
#include "Geometry/MeshPart.h"

#include <cstdint>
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

} // namespace MeshInspector

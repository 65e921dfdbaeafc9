#pragma once

#include "SceneGraph/SceneNode.h"

#include <cstdint>

// The walks of a loaded node tree that the loader's checks and the inspection share. All
// see nodes down to ModelLoadingLimits::maximumNodeDepth below the given node and are
// iterative; depth is the depth of node itself (callers pass 0).
namespace SceneTreeWalks {

// The declared triangle count of the tree: the primitive counts of its triangle elements
// (other primitive types add nothing; index data is not examined), summed in 64 bits.
std::int64_t triangleCount(const SceneNode& node, int depth = 0);
// Whether the node or a descendant within the depth limit has a geometry.
bool containsGeometry(const SceneNode& node, int depth = 0);
// Whether the node or a descendant within the depth limit has a readable triangle whose three
// corners are finite: a model without one (a point cloud, positions all infinite) has no
// usable geometry.
bool containsFiniteTriangle(const SceneNode& node, int depth = 0);

} // namespace SceneTreeWalks

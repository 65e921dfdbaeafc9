#pragma once

#include "SceneGraph/SceneNode.h"

#include <cstdint>

// The road from a model file to mesh parts. For now the two walks of a node tree that the
// loading limits and the inspection share; both see nodes down to
// ModelLoadingLimits::maximumNodeDepth below the given node and are iterative.
class SceneLoader {
public:
    // The declared triangle count of the tree: the primitive counts of its triangle elements
    // (other primitive types add nothing; index data is not examined), summed in 64 bits.
    // depth is the depth of node itself (callers pass 0).
    static std::int64_t triangleCount(const SceneNode& node, int depth = 0);
    // Whether the node or a descendant within the depth limit has a geometry.
    static bool containsGeometry(const SceneNode& node, int depth = 0);
};

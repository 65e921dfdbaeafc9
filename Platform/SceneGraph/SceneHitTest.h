#pragma once

#include "SceneGraph/SceneHitTestOptions.h"
#include "SceneGraph/SceneHitTestResult.h"
#include "SceneGraph/SceneRay.h"

#include <optional>

class SceneNode;

// Ray casting against the triangles of a node tree, in world coordinates: each geometry is
// searched through its cached TriangleBVH with the ray brought into the node's coordinates,
// so a click on a model of millions of triangles costs microseconds once the hierarchy exists.
namespace SceneHitTest {

// The nearest triangle hit along the ray, from the root (included) and all its descendants.
std::optional<SceneHitTestResult> closestHit(const SceneNode& root, const SceneRay& ray,
                                             const SceneHitTestOptions& options = {});

// Builds the hierarchy of every geometry of the tree that does not have one yet, so that the
// first hit test does not pay for it (loaders call this on their worker thread).
void prepare(const SceneNode& root);

} // namespace SceneHitTest

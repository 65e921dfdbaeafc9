#pragma once

#include "SceneGraph/SceneNode.h"

#include <memory>

// What a hit test found: the node, the index of the geometry element and of the face within
// it, and the point hit, in world coordinates.
struct SceneHitTestResult {
    std::shared_ptr<SceneNode> node;
    int geometryIndex = 0;
    int faceIndex = 0;
    SceneVector3 worldCoordinates;
};

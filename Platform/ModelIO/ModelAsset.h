#pragma once

#include "SceneGraph/SceneNode.h"

#include <cstdint>
#include <memory>

// A model file imported into the scene graph: the importer's root node with the file's node
// tree below it (names and transforms as the file gives them, no unit or up-axis rewriting),
// one geometry per node that has meshes (every mesh of the node one triangle element of it),
// and the number of triangles of the tree, every instance counted.
struct ModelAsset {
    std::shared_ptr<SceneNode> root;
    std::int64_t triangleCount = 0;

    // Whether the asset holds some object: the root has children or a geometry.
    bool hasObjects() const { return root && (!root->children().empty() || root->geometry()); }
};

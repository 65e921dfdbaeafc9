#pragma once

#include "SceneGraph/SceneNode.h"

#include <QString>

#include <memory>
#include <optional>

// One piece of a loaded model: a node tree (the node's transform is the part's own) and the
// name it came with. Copying a part copies the reference to the node, not the node. Readers
// always hand out nodes that belong to no scene.
struct MeshPart {
    std::optional<QString> name;
    std::shared_ptr<SceneNode> node;
};

/*
 * Clones the scene, then walks the clone with an explicit stack and replaces each geometry by a
 * copy that has its own materials.
 */
#include "Render/SceneHandover.h"

#include <unordered_map>
#include <vector>

namespace SceneHandover {

Scene withOwnMaterials(const Scene& scene)
{
    Scene copy = scene.clone();
    // A geometry drawn by several nodes stays one geometry in the copy.
    std::unordered_map<const SceneGeometry*, std::shared_ptr<SceneGeometry>> copies;
    std::vector<SceneNode*> stack{copy.rootNode().get()};
    while (!stack.empty()) {
        SceneNode* node = stack.back();
        stack.pop_back();
        if (const auto& geometry = node->geometry()) {
            // Null for a geometry not met before; a second node drawing the same one finds the
            // copy already made.
            auto& own = copies[geometry.get()];
            if (!own)
                own = geometry->copyWithOwnMaterials();
            node->setGeometry(own);
        }
        for (const auto& child : node->children())
            stack.push_back(child.get());
    }
    return copy;
}

} // namespace SceneHandover

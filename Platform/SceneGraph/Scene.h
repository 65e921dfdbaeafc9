#pragma once

#include "SceneGraph/SceneNode.h"

#include <memory>

// A scene: one root node holding the model's nodes, the camera and the preview's overlays.
// Move-only: a scene built on a loading thread is moved whole to the main thread; clone()
// gives an independent tree that shares the geometry.
class Scene {
public:
    Scene() : m_root(SceneNode::make()) {}
    Scene(Scene&&) noexcept = default;
    Scene& operator=(Scene&&) noexcept = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::shared_ptr<SceneNode>& rootNode() const { return m_root; }

    Scene clone() const
    {
        Scene copy;
        copy.m_root = m_root->clone();
        return copy;
    }

private:
    std::shared_ptr<SceneNode> m_root;
};

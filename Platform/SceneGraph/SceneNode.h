#pragma once

#include "SceneGraph/SceneBox.h"
#include "SceneGraph/SceneCamera.h"
#include "SceneGraph/SceneGeometry.h"
#include "SceneGraph/SceneMatrix.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// One node of a scene tree: a name, a local transform relative to its parent, an optional
// geometry and camera, ordered children and a (weak) parent. Nodes are shared by reference
// (std::shared_ptr), like the parts a loader hands out; geometry is shared between clones.
//
// A tree is built by one thread and then handed whole to another (a loader thread to the main
// thread): nodes hold no thread affinity, but a tree must not be changed while another thread
// reads it. Every walk over a tree is iterative, so no depth of nesting can exhaust the stack.
class SceneNode : public std::enable_shared_from_this<SceneNode> {
    struct Private {};

public:
    explicit SceneNode(Private) {}
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;
    ~SceneNode();

    static std::shared_ptr<SceneNode> make(std::shared_ptr<SceneGeometry> geometry = nullptr);

    // The name, or none.
    const std::optional<QString>& name() const { return m_name; }
    void setName(std::optional<QString> name) { m_name = std::move(name); }

    // Local transform (relative to the parent) and its parts. The scale is the length of each
    // of the first three columns, x negated when the transform mirrors; the orientation is
    // the rotation left when the scale is divided out.
    const SceneMatrix& transform() const { return m_transform; }
    void setTransform(const SceneMatrix& transform) { m_transform = transform; }
    SceneVector3 position() const { return m_transform.column(3); }
    void setPosition(SceneVector3 position) { m_transform.setColumn(3, position); }
    SceneVector3 scale() const;
    // Keeps position and orientation; a column that was zero gets its direction back from
    // the other two (or from the axis when they cannot give it).
    void setScale(SceneVector3 scale);
    SceneQuaternion orientation() const;
    // Keeps position and scale.
    void setOrientation(SceneQuaternion orientation);

    // The transform from this node's coordinates to the root's (the product of the local
    // transforms from the topmost ancestor down to this node, in single precision).
    SceneMatrix worldTransform() const;
    // Sets the local transform so that the world transform becomes the given one.
    void setWorldTransform(const SceneMatrix& world);
    SceneVector3 worldPosition() const;
    void setWorldPosition(SceneVector3 position);
    SceneQuaternion worldOrientation() const;
    void setWorldOrientation(SceneQuaternion orientation);
    // Unit directions of the node's negative z, positive y and positive x axes in world space.
    SceneVector3 worldFront() const;
    SceneVector3 worldUp() const;
    SceneVector3 worldRight() const;
    // Turns the node so that its negative z axis points at the world point, its y axis as
    // close to worldUp as possible; the position and scale stay.
    void lookAt(SceneVector3 worldTarget, SceneVector3 worldUp = {0, 1, 0});
    // A position given in this node's coordinates, expressed in other's (nullptr: world).
    SceneVector3 convertPosition(SceneVector3 position, const SceneNode* other) const;

    const std::shared_ptr<SceneGeometry>& geometry() const { return m_geometry; }
    void setGeometry(std::shared_ptr<SceneGeometry> geometry) { m_geometry = std::move(geometry); }
    const std::shared_ptr<SceneCamera>& camera() const { return m_camera; }
    void setCamera(std::shared_ptr<SceneCamera> camera) { m_camera = std::move(camera); }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity) { m_opacity = opacity; }
    // Which hit tests see the node: the model is 1 (the default), the preview's overlays 2.
    std::uint32_t categoryBitMask() const { return m_categoryBitMask; }
    void setCategoryBitMask(std::uint32_t mask) { m_categoryBitMask = mask; }

    const std::vector<std::shared_ptr<SceneNode>>& children() const { return m_children; }
    std::shared_ptr<SceneNode> parent() const { return m_parent.lock(); }
    // Appends child, taking it from its former parent. Refused (false) when child is null,
    // this node itself or one of its ancestors, which would make a cycle.
    bool addChild(const std::shared_ptr<SceneNode>& child);
    void removeFromParent();
    // The first node of that name in this node's subtree (this node excluded), depth first.
    std::shared_ptr<SceneNode> childNode(const QString& name, bool recursively = true) const;

    // Calls visit(node, depth) for every descendant, depth first in child order, depth 1 for
    // the children. This node itself is not visited. When visit returns false the walk stops.
    // Nodes deeper than maximumDepth are neither visited nor descended into.
    template <class Visit>
    void forEachDescendant(Visit&& visit, int maximumDepth = std::numeric_limits<int>::max()) const;

    // A new tree of the same structure, names, transforms, flags, cameras and geometries
    // (shared, not copied). The copy has no parent.
    std::shared_ptr<SceneNode> clone() const;

    // The box of every geometry of the subtree, in this node's coordinates (its own transform
    // not applied); the zero box when the subtree has no geometry with finite positions.
    SceneBox boundingBox() const;

private:
    std::optional<QString> m_name;
    SceneMatrix m_transform;
    std::shared_ptr<SceneGeometry> m_geometry;
    std::shared_ptr<SceneCamera> m_camera;
    std::vector<std::shared_ptr<SceneNode>> m_children;
    std::weak_ptr<SceneNode> m_parent;
    bool m_hidden = false;
    double m_opacity = 1;
    std::uint32_t m_categoryBitMask = 1;
};

template <class Visit>
void SceneNode::forEachDescendant(Visit&& visit, int maximumDepth) const
{
    if (maximumDepth < 1)
        return;
    struct Entry {
        const SceneNode* node;
        int depth;
    };
    std::vector<Entry> stack;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        stack.push_back({it->get(), 1});
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (!visit(*entry.node, entry.depth))
            return;
        if (entry.depth >= maximumDepth)
            continue;
        const auto& children = entry.node->m_children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), entry.depth + 1});
    }
}

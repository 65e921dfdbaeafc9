/*
 * Maintains a tree in which nodes own their children and refer weakly to their parent, and derives
 * transforms and boxes from it. Only the local matrix is stored: world values are recomputed by
 * climbing to the root, and world setters go back to a local matrix through the parent's inverse.
 * Scale and orientation are also read out of the matrix, so setting either rebuilds it from its
 * parts and drops any shear. Linking a child means updating both its parent pointer and the
 * parent's child list.
 */
#include "SceneGraph/SceneNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Rotation {
    SceneVector3 x, y, z; // unit columns
};

// The rotation and signed scale held in the first three columns of a transform.
void decompose(const SceneMatrix& m, SceneVector3& scale, Rotation& rotation)
{
    SceneVector3 c[3] = {m.column(0), m.column(1), m.column(2)};
    double s[3] = {c[0].length(), c[1].length(), c[2].length()};
    // A mirrored frame is not a rotation, so the mirror is moved into the x scale; dividing by the
    // negative s[0] below then flips c[0] and makes the frame right-handed. The mirrored axis
    // itself is not remembered: a scale of (1, 1, -2) reads back as (-1, 1, 2) with a half turn
    // about y.
    if (SceneVector3::dot(SceneVector3::cross(c[0], c[1]), c[2]) < 0)
        s[0] = -s[0];
    bool valid[3];
    int validCount = 0;
    for (int i = 0; i < 3; ++i) {
        // A column of zero or non-finite length has no direction to divide out. Its length still
        // goes into the scale unchanged; only its direction is replaced below.
        valid[i] = s[i] != 0 && std::isfinite(s[i]);
        if (valid[i]) {
            c[i] = c[i] * (1.0 / s[i]);
            ++validCount;
        }
    }
    if (validCount == 2) {
        // One column collapsed: its direction is the one completing a right-handed frame.
        if (!valid[0]) c[0] = SceneVector3::cross(c[1], c[2]).normalized();
        if (!valid[1]) c[1] = SceneVector3::cross(c[2], c[0]).normalized();
        if (!valid[2]) c[2] = SceneVector3::cross(c[0], c[1]).normalized();
    } else if (validCount < 2) {
        // One direction cannot fix a frame, so even a remaining valid column gives way to the
        // plain axes.
        c[0] = {1, 0, 0};
        c[1] = {0, 1, 0};
        c[2] = {0, 0, 1};
    }
    scale = {s[0], s[1], s[2]};
    rotation = {c[0], c[1], c[2]};
}

// Each branch computes one component from a square root, with s four times that component, and
// divides by s for the others. Choosing by trace and largest diagonal entry keeps s well away from
// zero. A half turn about z has diagonal (-1, -1, 1) and trace -1, so the last branch runs: s = 4,
// z = 1 and the rest 0.
SceneQuaternion quaternionOf(const Rotation& r)
{
    const double m00 = r.x.x, m10 = r.x.y, m20 = r.x.z;
    const double m01 = r.y.x, m11 = r.y.y, m21 = r.y.z;
    const double m02 = r.z.x, m12 = r.z.y, m22 = r.z.z;
    const double trace = m00 + m11 + m22;
    double x, y, z, w;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        w = 0.25 * s; x = (m21 - m12) / s; y = (m02 - m20) / s; z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1 + m00 - m11 - m22) * 2;
        w = (m21 - m12) / s; x = 0.25 * s; y = (m01 + m10) / s; z = (m02 + m20) / s;
    } else if (m11 > m22) {
        const double s = std::sqrt(1 + m11 - m00 - m22) * 2;
        w = (m02 - m20) / s; x = (m01 + m10) / s; y = 0.25 * s; z = (m12 + m21) / s;
    } else {
        const double s = std::sqrt(1 + m22 - m00 - m11) * 2;
        w = (m10 - m01) / s; x = (m02 + m20) / s; y = (m12 + m21) / s; z = 0.25 * s;
    }
    return SceneQuaternion{float(x), float(y), float(z), float(w)}.normalized();
}

SceneQuaternion orientationOf(const SceneMatrix& m)
{
    SceneVector3 scale;
    Rotation rotation;
    decompose(m, scale, rotation);
    return quaternionOf(rotation);
}

SceneVector3 scaleOf(const SceneMatrix& m)
{
    SceneVector3 scale;
    Rotation rotation;
    decompose(m, scale, rotation);
    return scale;
}

} // namespace

SceneNode::~SceneNode()
{
    // Tear deep trees down iteratively: letting each node destroy its children in turn would
    // recurse once per level of nesting.
    std::vector<std::shared_ptr<SceneNode>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::shared_ptr<SceneNode> node = std::move(pending.back());
        pending.pop_back();
        // When this is the last reference, the children move to pending and the node dies
        // childless at the end of the pass, so its own destructor has nothing to descend into. A
        // node held elsewhere keeps its subtree and merely loses its parent.
        if (node.use_count() == 1) {
            for (auto& child : node->m_children)
                pending.push_back(std::move(child));
            node->m_children.clear();
        }
    }
}

// The Private tag steers construction here, so that a node is owned by a shared_ptr;
// weak_from_this() and shared_from_this() depend on that.
std::shared_ptr<SceneNode> SceneNode::make(std::shared_ptr<SceneGeometry> geometry)
{
    auto node = std::make_shared<SceneNode>(Private{});
    node->m_geometry = std::move(geometry);
    return node;
}

SceneVector3 SceneNode::scale() const { return scaleOf(m_transform); }

// Setting (1, 1, 0) and then (1, 1, 1) restores the z direction from x and y. After (1, 0, 0) too
// little is left, and the next call starts from an unrotated frame.
void SceneNode::setScale(SceneVector3 scale)
{
    m_transform = SceneMatrix::fromTranslationRotationScale(position(), orientation(), scale);
}

SceneQuaternion SceneNode::orientation() const { return orientationOf(m_transform); }

void SceneNode::setOrientation(SceneQuaternion orientation)
{
    m_transform = SceneMatrix::fromTranslationRotationScale(position(), orientation.normalized(), scale());
}

SceneMatrix SceneNode::worldTransform() const
{
    SceneMatrix world = m_transform;
    // Ancestors multiply on the left because they act after the node's own transform. The cost
    // grows with depth, so walks down a tree carry the product along instead of calling this at
    // each node.
    for (auto p = parent(); p; p = p->parent())
        world = p->m_transform * world;
    return world;
}

void SceneNode::setWorldTransform(const SceneMatrix& world)
{
    const auto p = parent();
    if (!p) {
        m_transform = world;
        return;
    }
    const auto inverse = p->worldTransform().inverted();
    // From world = parent * local follows local = inverse(parent) * world. A flattened parent has
    // no inverse, and the given matrix is then stored as the local one.
    m_transform = inverse ? *inverse * world : world;
}

SceneVector3 SceneNode::worldPosition() const { return worldTransform().column(3); }

void SceneNode::setWorldPosition(SceneVector3 position)
{
    SceneMatrix world = worldTransform();
    world.setColumn(3, position);
    setWorldTransform(world);
}

SceneQuaternion SceneNode::worldOrientation() const { return orientationOf(worldTransform()); }

void SceneNode::setWorldOrientation(SceneQuaternion orientation)
{
    const SceneMatrix world = worldTransform();
    // Position and scale are taken from the old world matrix, so a mirrored node stays mirrored
    // through its negative x scale.
    setWorldTransform(SceneMatrix::fromTranslationRotationScale(world.column(3), orientation.normalized(), scaleOf(world)));
}

SceneVector3 SceneNode::worldFront() const { return (worldTransform().column(2) * -1.0).normalized(); }
SceneVector3 SceneNode::worldUp() const { return worldTransform().column(1).normalized(); }
SceneVector3 SceneNode::worldRight() const { return worldTransform().column(0).normalized(); }

void SceneNode::lookAt(SceneVector3 worldTarget, SceneVector3 worldUp)
{
    const SceneVector3 front = (worldTarget - worldPosition()).normalized();
    // The target coincides with the node, so there is no direction to face and the node stays as
    // it is.
    if (front.length() == 0)
        return;
    SceneVector3 right = SceneVector3::cross(front, worldUp).normalized();
    // A usable right vector has length 1, and the negated test also catches NaN. Looking along (0,
    // -1, 0) with up (0, 1, 0) falls back to z, giving right (-1, 0, 0) and up (0, 0, 1). The x
    // axis takes over when the view is itself close to z.
    if (!(right.length() > 0.5)) // up parallel to the view direction: any perpendicular will do
        right = SceneVector3::cross(front, std::abs(front.z) < 0.9 ? SceneVector3{0, 0, 1} : SceneVector3{1, 0, 0}).normalized();
    const SceneVector3 up = SceneVector3::cross(right, front);
    setWorldOrientation(quaternionOf(Rotation{right, up, front * -1.0}));
}

SceneVector3 SceneNode::convertPosition(SceneVector3 position, const SceneNode* other) const
{
    const SceneVector3 world = worldTransform().transformPoint(position);
    if (!other)
        return world;
    const auto inverse = other->worldTransform().inverted();
    // If other is flattened there is no way back into its coordinates, and the world position is
    // returned.
    return inverse ? inverse->transformPoint(world) : world;
}

bool SceneNode::addChild(const std::shared_ptr<SceneNode>& child)
{
    if (!child || child.get() == this)
        return false;
    // Only a node with children can be one of our ancestors; leaves skip the climb, so
    // building a tree from the top down stays linear however deep it is.
    if (!child->m_children.empty()) {
        for (auto n = m_parent.lock(); n; n = n->m_parent.lock())
            if (n == child)
                return false;
    }
    const std::shared_ptr<SceneNode> keep = child; // the former parent may hold the last reference
    // The child may be a reference into the former parent's m_children, which this call erases
    // from, so only keep is used from here on. Re-adding an existing child moves it to the end:
    // [a, b, c] becomes [b, c, a]. The local transform is untouched, so the world position can
    // change.
    keep->removeFromParent();
    keep->m_parent = weak_from_this();
    m_children.push_back(keep);
    return true;
}

void SceneNode::removeFromParent()
{
    const auto p = m_parent.lock();
    m_parent.reset();
    if (!p)
        return;
    auto& siblings = p->m_children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    // This may release the last reference and destroy this node, so no member may be used
    // afterwards.
    if (it != siblings.end())
        siblings.erase(it);
}

std::shared_ptr<SceneNode> SceneNode::childNode(const QString& name, bool recursively) const
{
    if (!recursively) {
        for (const auto& c : m_children)
            if (c->m_name == name)
                return c;
        return nullptr;
    }
    const SceneNode* found = nullptr;
    forEachDescendant([&](const SceneNode& node, int) {
        // A node without a name matches nothing, as an empty optional differs from every QString.
        if (node.m_name == name)
            found = &node;
        return found == nullptr;
    });
    return found ? std::const_pointer_cast<SceneNode>(found->shared_from_this()) : nullptr;
}

std::shared_ptr<SceneNode> SceneNode::clone() const
{
    // A field added to SceneNode has to be copied here too, or clones will silently get its
    // default.
    auto copyOf = [](const SceneNode& source) {
        auto copy = make(source.m_geometry);
        copy->m_name = source.m_name;
        copy->m_transform = source.m_transform;
        copy->m_camera = source.m_camera;
        copy->m_hidden = source.m_hidden;
        copy->m_opacity = source.m_opacity;
        copy->m_categoryBitMask = source.m_categoryBitMask;
        return copy;
    };
    auto top = copyOf(*this);
    std::vector<std::pair<const SceneNode*, SceneNode*>> stack{{this, top.get()}};
    while (!stack.empty()) {
        const auto [source, copy] = stack.back();
        stack.pop_back();
        copy->m_children.reserve(source->m_children.size());
        for (const auto& child : source->m_children) {
            auto childCopy = copyOf(*child);
            // Linked directly rather than through addChild(): a fresh copy has no former parent
            // and cannot form a cycle. Siblings are appended in source order, so the order in
            // which the stack is popped does not matter.
            childCopy->m_parent = copy->weak_from_this();
            copy->m_children.push_back(childCopy);
            stack.push_back({child.get(), childCopy.get()});
        }
    }
    return top;
}

SceneBox SceneNode::boundingBox() const
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    SceneVector3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    std::vector<std::pair<const SceneNode*, SceneMatrix>> stack{{this, SceneMatrix::identity()}};
    while (!stack.empty()) {
        const auto [node, relative] = stack.back();
        stack.pop_back();
        // Hidden nodes count as well; neither the hidden flag nor the category is looked at.
        if (node->m_geometry) {
            if (const auto& box = node->m_geometry->boundingBox()) {
                // A rotation can make any corner the extreme one, so all eight are transformed.
                // The bits of corner pick the sides: 5, binary 101, takes max x, min y and max z.
                // The result encloses the turned boxes and can be larger than the geometry itself.
                for (int corner = 0; corner < 8; ++corner) {
                    const SceneVector3 p = relative.transformPoint({corner & 1 ? box->max.x : box->min.x,
                                                                    corner & 2 ? box->max.y : box->min.y,
                                                                    corner & 4 ? box->max.z : box->min.z});
                    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                        continue;
                    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                }
            }
        }
        for (const auto& child : node->m_children)
            stack.push_back({child.get(), relative * child->m_transform});
    }
    // With no finite corner, lo is still +infinity and hi -infinity, so the comparison fails.
    if (!(lo.x <= hi.x))
        return {};
    return {lo, hi};
}

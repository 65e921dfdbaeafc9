/*
 * Places a camera so that a box, or a whole scene, fits in view, by framing the sphere around the
 * box. The scene overloads pass the root's bounding box to the box overloads; visibleBounds gives
 * a box of the drawn nodes alone, which those overloads accept as well. Nothing is kept between
 * calls.
 */
#include "Preview/CameraFraming.h"

#include "SceneGraph/SceneVisibleNodes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace CameraFraming {

namespace {

bool isFinite(SceneVector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

double radius(const SceneBox& box)
{
    // Half the diagonal reaches every corner: a 2 × 3 × 6 box has diagonal 7 and half of it 3.5.
    // NaN fails the comparison and infinity the finite test, so both fall back to minimumRadius.
    const double r = (box.max - box.min).length() / 2;
    return (r >= minimumRadius && std::isfinite(r)) ? r : minimumRadius;
}

double radius(const Scene& scene)
{
    return radius(scene.rootNode()->boundingBox());
}

std::shared_ptr<SceneNode> cameraNode(const SceneBox& box, std::optional<QSizeF> viewportSize, double fieldOfView)
{
    SceneVector3 centre = (box.min + box.max) * 0.5;
    if (!isFinite(centre))
        centre = {}; // a box of no numbers frames the origin rather than nothing at all
    const double r = radius(box);

    auto camera = std::make_shared<SceneCamera>();
    camera->fieldOfView = fieldOfView;
    // Both planes scale with the radius, so their ratio is the same for tiny and huge models.
    camera->zFar = farDistanceFactor * r;
    camera->zNear = nearDistanceFactor * r;
    if (viewportSize)
        updateProjectionDirection(camera.get(), *viewportSize);

    auto node = SceneNode::make();
    node->setCamera(std::move(camera));
    // The sine gives the distance at which the view cone just touches the sphere; a tangent would
    // cut its sides off. At 60 degrees the sine is 0.5, so the distance is 2r before
    // distanceFactor. The angle must lie strictly between 0 and 180 degrees.
    const double distance = r / std::sin(fieldOfView * std::numbers::pi / 180 * 0.5) * distanceFactor;
    node->setPosition({centre.x, centre.y, centre.z + distance});
    // Must follow setPosition, since the direction depends on where the node stands.
    node->lookAt(centre);
    return node;
}

std::shared_ptr<SceneNode> cameraNode(const Scene& scene, std::optional<QSizeF> viewportSize, double fieldOfView)
{
    return cameraNode(scene.rootNode()->boundingBox(), viewportSize, fieldOfView);
}

void updateProjectionDirection(SceneCamera* camera, QSizeF viewportSize)
{
    // Written as negated comparisons so that NaN sizes are turned away too; the camera then keeps
    // its direction.
    if (!camera || !(viewportSize.width() > 0) || !(viewportSize.height() > 0))
        return;
    // The field of view spans the shorter side, so the sphere fits both ways: 400 × 800 gives
    // horizontal, a square gives vertical.
    camera->projectionDirection = viewportSize.width() < viewportSize.height()
        ? SceneCamera::ProjectionDirection::horizontal
        : SceneCamera::ProjectionDirection::vertical;
}

std::optional<SceneBox> visibleBounds(const Scene& scene)
{
    constexpr double largest = std::numeric_limits<double>::max();
    // The bounds start inside out, so the first finite point sets both. Without found, a scene
    // with nothing to frame would return this inverted box.
    SceneVector3 lower{largest, largest, largest};
    SceneVector3 upper{-largest, -largest, -largest};
    bool found = false;

    // Only what is drawn is framed.
    SceneVisibleNodes::forEach(scene.rootNode()->children(), [&](const SceneNode& node, const SceneMatrix& toRoot, double) {
        const auto& geometry = node.geometry();
        if (!geometry)
            return;
        const auto& box = geometry->boundingBox();
        if (!box)
            return;
        // Each bit of corner picks max or min on one axis: 5 is max x, min y, max z. All eight are
        // needed, as a rotation can make any of them the outermost.
        for (int corner = 0; corner < 8; ++corner) {
            const SceneVector3 p = toRoot.transformPoint({corner & 1 ? box->max.x : box->min.x,
                                                          corner & 2 ? box->max.y : box->min.y,
                                                          corner & 4 ? box->max.z : box->min.z});
            if (!isFinite(p))
                continue;
            lower = {std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z)};
            upper = {std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z)};
            found = true;
        }
    });
    if (!found)
        return std::nullopt;
    return SceneBox{lower, upper};
}

Scene repairedZeroScales(const Scene& scene)
{
    Scene copy = scene.clone();
    // The explicit stack keeps deep trees off the call stack. The raw pointers stay valid because
    // the copy owns the nodes and only scales change.
    std::vector<SceneNode*> stack{copy.rootNode().get()};
    while (!stack.empty()) {
        SceneNode* node = stack.back();
        stack.pop_back();
        const SceneVector3 s = node->scale();
        // One zero axis resets all three: (2, 0, 3) becomes (1, 1, 1).
        if (s.x == 0 || s.y == 0 || s.z == 0)
            node->setScale({1, 1, 1});
        for (const auto& child : node->children())
            stack.push_back(child.get());
    }
    return copy;
}

} // namespace CameraFraming

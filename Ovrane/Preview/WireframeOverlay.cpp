#include "Preview/WireframeOverlay.h"

#include "Render/RenderModifier.h"

#include <algorithm>

namespace WireframeOverlay {

const std::string& geometryModifier()
{
    static const std::string text = [] {
        std::string t = "#pragma body\n"
                        "float4 ovraneViewPosition = scn_node.modelViewTransform * _geometry.position;\n"
                        "ovraneViewPosition.xyz *= 0.998;\n"
                        "_geometry.position = scn_node.inverseModelViewTransform * ovraneViewPosition;";
        RenderModifier meaning;
        meaning.kind = RenderModifier::Kind::pullTowardCamera;
        meaning.viewScale = 0.998f;
        RenderModifier::recognise(SceneMaterial::ShaderEntryPoint::geometry, t, meaning);
        return t;
    }();
    return text;
}

Collected collectMeshes(const Scene& scene)
{
    Collected collected;
    scene.rootNode()->forEachDescendant([&](const SceneNode& node, int) {
        const auto& geometry = node.geometry();
        if (node.categoryBitMask() != 1 || node.name() == overlayName || !geometry || !geometry->vertexSource())
            return true;
        MeshIndices mesh;
        mesh.vertexCount = geometry->vertexSource()->readablePositionCount().value_or(0);
        for (const auto& element : geometry->elements())
            if (element.primitiveType == GeometryElement::PrimitiveType::triangles)
                mesh.elements.push_back(element);
        if (mesh.elements.empty())
            return true;
        collected.nodes.push_back(std::const_pointer_cast<SceneNode>(node.shared_from_this()));
        collected.indices.push_back(std::move(mesh));
        return true;
    });
    return collected;
}

std::optional<std::vector<std::uint32_t>> edgeData(const MeshIndices& mesh)
{
    const std::int64_t n = mesh.vertexCount;
    if (n <= 0)
        return std::nullopt;
    // Pass 1: how many edges start at each vertex (as their smaller end).
    std::vector<std::uint32_t> start(std::size_t(n) + 1, 0);
    auto forEachEdge = [&](auto&& body) {
        for (const auto& element : mesh.elements)
            element.forEachTriangle([&](std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
                if (i0 >= n || i1 >= n || i2 >= n)
                    return;
                body(std::min(i0, i1), std::max(i0, i1));
                body(std::min(i1, i2), std::max(i1, i2));
                body(std::min(i2, i0), std::max(i2, i0));
            });
    };
    std::uint64_t total = 0;
    forEachEdge([&](std::uint32_t a, std::uint32_t) {
        ++start[a + 1];
        ++total;
    });
    if (total == 0)
        return std::nullopt;
    for (std::int64_t v = 0; v < n; ++v)
        start[std::size_t(v) + 1] += start[std::size_t(v)];
    // Pass 2: the larger ends, grouped by the smaller one.
    std::vector<std::uint32_t> other(total);
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        forEachEdge([&](std::uint32_t a, std::uint32_t b) { other[fill[a]++] = b; });
    }
    // Each group sorted and made unique, written out as (a, b) pairs.
    std::vector<std::uint32_t> result;
    result.reserve(std::size_t(total)); // about half the named edges are unique on a closed mesh
    for (std::int64_t a = 0; a < n; ++a) {
        auto first = other.begin() + start[std::size_t(a)];
        auto last = other.begin() + start[std::size_t(a) + 1];
        if (first == last)
            continue;
        std::sort(first, last);
        last = std::unique(first, last);
        for (auto it = first; it != last; ++it) {
            result.push_back(std::uint32_t(a));
            result.push_back(*it);
        }
    }
    return result;
}

void attachOverlays(std::vector<std::optional<std::vector<std::uint32_t>>> edges,
                    const std::vector<std::shared_ptr<SceneNode>>& nodes, bool hidden)
{
    const std::size_t count = std::min(edges.size(), nodes.size());
    for (std::size_t k = 0; k < count; ++k) {
        auto& data = edges[k];
        const auto& node = nodes[k];
        if (!data || !node->geometry() || !node->geometry()->vertexSource())
            continue;
        const auto lines = std::int64_t(data->size() / 2);
        std::vector<GeometrySource> sources{*node->geometry()->vertexSource()};
        std::vector<GeometryElement> elements;
        elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::line, GeometryBuffer::adopt(std::move(*data)),
                                                 lines, 4));
        auto material = std::make_shared<SceneMaterial>();
        material->diffuse = {0, 0, 0, 1};
        material->lightingModel = SceneMaterial::LightingModel::constant;
        material->isDoubleSided = true;
        material->shaderModifiers[SceneMaterial::ShaderEntryPoint::geometry] = geometryModifier();
        auto overlay = SceneNode::make(
            std::make_shared<SceneGeometry>(std::move(sources), std::move(elements), std::vector{material}));
        overlay->setName(overlayName);
        overlay->setHidden(hidden);
        overlay->setCategoryBitMask(2);
        node->addChild(overlay);
    }
}

namespace {

template <class Body>
void forEachOverlay(const Scene& scene, Body&& body)
{
    std::vector<SceneNode*> found;
    scene.rootNode()->forEachDescendant([&](const SceneNode& node, int) {
        if (node.name() == overlayName)
            found.push_back(const_cast<SceneNode*>(&node));
        return true;
    });
    for (SceneNode* node : found)
        body(*node);
}

} // namespace

void setOverlaysHidden(const Scene& scene, bool hidden)
{
    forEachOverlay(scene, [&](SceneNode& node) { node.setHidden(hidden); });
}

int overlayCount(const Scene& scene)
{
    int n = 0;
    forEachOverlay(scene, [&](SceneNode&) { ++n; });
    return n;
}

} // namespace WireframeOverlay

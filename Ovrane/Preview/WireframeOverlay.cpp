/*
 * Turns the triangles of each collected mesh into a list of unique edges and hangs them under the
 * mesh's node as a child that draws lines. Data passes from collectMeshes through edgeData, one
 * call per mesh, to attachOverlays, which pairs edges and nodes by position, so the lists must
 * keep their order on the way. Overlays are found again by name alone, so hiding and counting them
 * needs no stored list of nodes.
 */
#include "Preview/WireframeOverlay.h"

#include "Memory/LargeArray.h"
#include "Memory/LargeBuffer.h"

#include <algorithm>

namespace WireframeOverlay {

Collected collectMeshes(const Scene& scene)
{
    Collected collected;
    scene.rootNode()->forEachDescendant([&](const SceneNode& node, int) {
        const auto& geometry = node.geometry();
        // The mask is compared whole, so a node with bit 1 and another bit set is passed over too.
        if (node.categoryBitMask() != 1 || node.name() == overlayName || !geometry || !geometry->vertexSource())
            return true;
        MeshIndices mesh;
        // An unreadable count becomes 0, for which edgeData gives no edges; the mesh still takes
        // its slot in both lists.
        mesh.vertexCount = geometry->vertexSource()->readablePositionCount().value_or(0);
        for (const auto& element : geometry->elements())
            if (element.primitiveType == GeometryElement::PrimitiveType::triangles)
                mesh.elements.push_back(element);
        if (mesh.elements.empty())
            return true;
        // Both lists grow together, after the last early return, which keeps them aligned. The
        // cast is needed because the walk hands out const nodes while attachOverlays adds children
        // to them.
        collected.nodes.push_back(std::const_pointer_cast<SceneNode>(node.shared_from_this()));
        collected.indices.push_back(std::move(mesh));
        return true;
    });
    return collected;
}

std::optional<GeometryBuffer> edgeData(const MeshIndices& mesh)
{
    const std::int64_t n = mesh.vertexCount;
    if (n <= 0)
        return std::nullopt;
    // Both passes must visit the same edges, as the second fills exactly the slots the first
    // counted. The index test also keeps the writes to the arrays below within bounds.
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
    // Pass 1: how many edges have each vertex as their smaller end (zeroed fresh pages).
    LargeArray<std::uint32_t> end{std::size_t(n) + 1};
    std::uint32_t* const ends = end.data();
    std::uint64_t total = 0;
    forEachEdge([&](std::uint32_t a, std::uint32_t) {
        // Counting one place higher makes the running sum leave each group's start in ends[a].
        // Triangles (0,1,2) and (2,1,3) with n = 4 count to {0,2,3,1,0} and sum to {0,2,5,6,6}:
        // group 1 starts at 2.
        ++ends[a + 1];
        ++total;
    });
    if (total == 0)
        return std::nullopt;
    for (std::int64_t v = 0; v < n; ++v)
        ends[v + 1] += ends[v];
    // Pass 2: the larger ends, grouped by the smaller one. Filling moves each group's start to
    // its end, so afterwards group a spans [ends[a - 1], ends[a]) (from 0 for a = 0).
    LargeArray<std::uint32_t> other{std::size_t(total)};
    std::uint32_t* const others = other.data();
    forEachEdge([&](std::uint32_t a, std::uint32_t b) { others[ends[a]++] = b; });
    // Each group sorted and made unique, written out as (a, b) pairs.
    std::vector<std::uint32_t> result;
    // Two indices per edge before duplicates go, so an upper bound: the example above holds 6
    // edges here and writes 5, as (1,2) occurs twice.
    LargeBuffer::reserve(result, std::size_t(total) * 2);
    std::uint32_t first = 0;
    for (std::int64_t a = 0; a < n; ++a) {
        const std::uint32_t last = ends[a];
        if (last - first > 1)
            std::sort(others + first, others + last);
        std::uint32_t previous = 0;
        for (std::uint32_t k = first; k < last; ++k) {
            // The test on k matters because 0 is a real vertex: without it a degenerate edge (0,0)
            // would be taken for a repeat of the initial value.
            if (k > first && others[k] == previous)
                continue;
            previous = others[k];
            result.push_back(std::uint32_t(a));
            result.push_back(previous);
        }
        first = last;
    }
    return GeometryBuffer::adopt(std::move(result));
}

void attachOverlays(const std::vector<std::optional<GeometryBuffer>>& edges,
                    const std::vector<std::shared_ptr<SceneNode>>& nodes, bool hidden)
{
    const std::size_t count = std::min(edges.size(), nodes.size());
    for (std::size_t k = 0; k < count; ++k) {
        const auto& data = edges[k];
        const auto& node = nodes[k];
        if (!data || !node->geometry() || !node->geometry()->vertexSource())
            continue;
        const auto lines = std::int64_t(data->size() / 8);
        // The edge indices name vertices of this very source, so the lines follow the surface
        // without a copy of its positions.
        std::vector<GeometrySource> sources{*node->geometry()->vertexSource()};
        std::vector<GeometryElement> elements;
        elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType::line, *data,
                                                 lines, 4));
        auto material = std::make_shared<SceneMaterial>();
        material->diffuse = {0, 0, 0, 1};
        material->lightingModel = SceneMaterial::LightingModel::constant;
        material->isDoubleSided = true;
        material->viewScale = viewScale;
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
    // The nodes are gathered first and handed to the body after the walk, so a body that changes
    // them cannot disturb the traversal.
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

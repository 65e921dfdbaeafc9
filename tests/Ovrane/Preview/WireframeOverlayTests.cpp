/*
 * Checks that triangle meshes are reduced to sets of unique edges, and that those edges end up in
 * a scene as hidden overlay nodes. The helpers build index buffers of a chosen width and decode
 * the returned bytes into vertex pairs, so the tests compare sets, not byte layouts or edge order.
 * The last test follows the whole path: collect the meshes of a scene, compute edge data in the
 * order collected, then attach the results to the collected nodes.
 */
#include "Preview/PreviewCamera.h"
#include "Preview/WireframeOverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

using EdgeSet = std::set<std::pair<std::uint32_t, std::uint32_t>>;

// Reads the edge data as pairs of 32-bit indices, 8 bytes an edge, and checks on the way that a
// pair runs from low to high and comes once. Missing data gives an empty set, so a test that must
// see the absence itself calls edgeData directly.
EdgeSet edgesOf(const WireframeOverlay::MeshIndices& mesh)
{
    EdgeSet set;
    const auto data = WireframeOverlay::edgeData(mesh);
    if (!data)
        return set;
    EXPECT_EQ(data->size() % 8, 0u);
    std::vector<std::uint32_t> v(data->size() / 4);
    // Copied rather than cast, because a byte buffer promises no alignment for 32-bit reads.
    std::memcpy(v.data(), data->data(), data->size());
    for (std::size_t k = 0; k < v.size(); k += 2) {
        EXPECT_LE(v[k], v[k + 1]);
        EXPECT_TRUE(set.insert({v[k], v[k + 1]}).second) << "edge given twice";
    }
    return set;
}

// The index width comes from the vector's type. The triangle count is passed on unchecked, which
// lets a test announce more triangles than the buffer holds.
template <class Index>
GeometryElement trianglesOf(const std::vector<Index>& indices, std::int64_t count)
{
    // adopt takes the vector over by move, and the caller's one is const.
    std::vector<Index> copy = indices;
    return GeometryElement::make(GeometryElement::PrimitiveType::triangles, GeometryBuffer::adopt(std::move(copy)), count,
                                 int(sizeof(Index)));
}

// With the default of 8 vertices, indices 0 to 7 are valid.
WireframeOverlay::MeshIndices mesh(std::vector<GeometryElement> elements, std::int64_t vertices = 8)
{
    return {std::move(elements), vertices};
}

std::shared_ptr<SceneNode> meshNode(GeometryElement element)
{
    std::vector<GeometrySource> sources{GeometrySource::makeVectors(
        GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})};
    std::vector<GeometryElement> elements{std::move(element)};
    return SceneNode::make(std::make_shared<SceneGeometry>(std::move(sources), std::move(elements)));
}

} // namespace

TEST(WireframeOverlay, UniqueEdgesWhateverTheIndexWidth)
{
    const std::vector<std::uint32_t> two{0, 1, 2, 0, 2, 3};
    // Two triangles have six sides; they share the diagonal 0-2, which leaves five edges. The
    // closing side 2-0 is expected as {0, 2}, low index first.
    const EdgeSet expected{{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}};
    EXPECT_EQ(edgesOf(mesh({trianglesOf(std::vector<std::uint32_t>{0, 1, 2}, 1)})), (EdgeSet{{0, 1}, {1, 2}, {0, 2}}));
    EXPECT_EQ(edgesOf(mesh({trianglesOf(two, 2)})), expected);
    EXPECT_EQ(edgesOf(mesh({trianglesOf(std::vector<std::uint16_t>(two.begin(), two.end()), 2)})), expected);
    EXPECT_EQ(edgesOf(mesh({trianglesOf(std::vector<std::uint8_t>(two.begin(), two.end()), 2)})), expected);
    // An edge shared by two elements counts once; reversed windings name the same edges.
    EXPECT_EQ(edgesOf(mesh({trianglesOf(std::vector<std::uint32_t>{0, 1, 2}, 1),
                            trianglesOf(std::vector<std::uint32_t>{2, 0, 3}, 1)})),
              expected);
    // Degenerate edges are kept like any other.
    EXPECT_EQ(edgesOf(mesh({trianglesOf(std::vector<std::uint32_t>{4, 4, 5}, 1)})), (EdgeSet{{4, 4}, {4, 5}}));
}

TEST(WireframeOverlay, ReadsNoFurtherThanTheDataAndDropsIndicesPastTheVertices)
{
    // Two triangles announced, one present: only the one is read.
    EXPECT_EQ(edgesOf(mesh({trianglesOf(std::vector<std::uint32_t>{0, 1, 2}, 2)})).size(), 3u);
    // A triangle naming vertex 9 of 8 is never drawn, so it is not outlined either.
    EXPECT_EQ(edgesOf(mesh({trianglesOf(std::vector<std::uint32_t>{0, 1, 9, 0, 1, 2}, 2)})).size(), 3u);
    // When no triangle survives, the result is no data at all, not an empty buffer; a mesh without
    // elements gives the same.
    EXPECT_FALSE(WireframeOverlay::edgeData(mesh({trianglesOf(std::vector<std::uint32_t>{0, 1, 9}, 1)})));
    EXPECT_FALSE(WireframeOverlay::edgeData(mesh({})));
}

TEST(WireframeOverlay, OutlinesOnlyTheModelsTriangleMeshes)
{
    Scene scene;
    auto model = meshNode(trianglesOf(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}, 2));
    scene.rootNode()->addChild(model);
    // A strip needs two indices more than it has triangles: 4 indices for 2 triangles, at 2 bytes
    // an index.
    std::vector<std::uint16_t> strip{0, 1, 2, 3};
    scene.rootNode()->addChild(meshNode(GeometryElement::make(GeometryElement::PrimitiveType::triangleStrip,
                                                              GeometryBuffer::adopt(std::move(strip)), 2, 2)));
    scene.rootNode()->addChild(PreviewCamera::makeSelectionBoundingBox(0, 0, 0, 1, 1, 1));
    auto marker = meshNode(trianglesOf(std::vector<std::uint32_t>{0, 1, 2}, 1));
    // This is a plain triangle list like the model, so the category mask is what keeps it out of
    // the collection. Overlays carry the same mask, as checked below.
    marker->setCategoryBitMask(2);
    scene.rootNode()->addChild(marker);

    auto collected = WireframeOverlay::collectMeshes(scene);
    ASSERT_EQ(collected.nodes.size(), 1u);
    EXPECT_EQ(collected.nodes[0], model);
    std::vector<std::optional<GeometryBuffer>> edges;
    for (const auto& m : collected.indices)
        edges.push_back(WireframeOverlay::edgeData(m));
    WireframeOverlay::attachOverlays(edges, collected.nodes, true);
    ASSERT_EQ(model->children().size(), 1u);
    const auto& overlay = *model->children()[0];
    EXPECT_TRUE(overlay.isHidden());
    EXPECT_EQ(overlay.categoryBitMask(), 2u);
    // Five lines for two triangles, the shared diagonal being drawn once.
    EXPECT_EQ(overlay.geometry()->elements()[0].primitiveCount, 5);
    // The line geometry draws from the mesh's own vertex bytes.
    EXPECT_EQ(overlay.geometry()->vertexSource()->data.data(), model->geometry()->vertexSource()->data.data());
    EXPECT_FLOAT_EQ(overlay.geometry()->materials()[0]->viewScale, WireframeOverlay::viewScale);
    // Collecting again never outlines an overlay.
    EXPECT_EQ(WireframeOverlay::collectMeshes(scene).nodes.size(), 1u);
}

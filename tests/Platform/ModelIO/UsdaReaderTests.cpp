/*
 * Feeds small USD text layers to the reader from memory and checks the nodes, transforms and
 * triangles it makes, or the kind of error it gives. The layers are written in the tests, so each
 * shows the syntax it needs. The refusals cover damaged text, inconsistent meshes, nesting that
 * goes too deep, the triangle limit and a cancelled import.
 */
#include "ModelIO/UsdaReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

Result<ModelAsset, ModelIOError> read(const std::string& text, const ModelImporter::Options& options = {})
{
    return UsdaReader::readLayer(std::as_bytes(std::span(text.data(), text.size())), {}, options);
}

// Body of a mesh with one triangle, to be pasted between the braces of a prim.
const std::string triangle = R"(
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
)";

// The rotations go through sines and cosines, so the results are close to whole numbers but need
// not equal them.
void expectNear(SceneVector3 a, SceneVector3 b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

} // namespace

TEST(UsdaReader, TransformsComposeInOpOrder)
{
    // A point goes through the listed operations from last to first. Taken the other way, (1, 0,
    // 0) under A would end at (0, 22, 0).
    const auto asset = read(R"(#usda 1.0
def Xform "A" {
    double3 xformOp:translate = (10, 0, 0)
    float xformOp:rotateZ = 90
    float3 xformOp:scale = (2, 2, 2)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateZ", "xformOp:scale"]
}
def Xform "B" {
    matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (1, 2, 3, 1) )
    float3 xformOp:rotateXYZ = (90, 0, 90)
    uniform token[] xformOpOrder = ["xformOp:transform", "!invert!xformOp:rotateXYZ"]
}
over "Ignored" { def Mesh "M" {)" + triangle + R"(} }
)");
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->root->children().size(), 2u);
    const SceneMatrix a = asset->root->children()[0]->transform();
    // The point (1, 0, 0): scaled to 2, turned onto y, moved 10 along x.
    expectNear(a.transformPoint({1, 0, 0}), {10, 2, 0});
    // The inverse undoes the turn about z first, which leaves (0, 0, 1) in place, then the one
    // about x, which takes it to (0, 1, 0). The last row of the matrix adds (1, 2, 3), giving (1,
    // 3, 3).
    const SceneMatrix b = asset->root->children()[1]->transform();
    // rotateXYZ (90, 0, 90) takes x to z... its inverse takes z back to x; then the move.
    expectNear(b.transformPoint({0, 0, 1}), {1 + 0, 2 + 1, 3 + 0});
    EXPECT_EQ(asset->triangleCount, 0); // the over defines nothing
}

TEST(UsdaReader, MeshesPolygonsWindingAndLimits)
{
    // Besides the mesh, the layer tries the parser with a comma after the last point and a
    // triple-quoted text that contains quotes and a line break.
    const auto asset = read("#usda 1.0\ndef Mesh \"Q\" {\n  int[] faceVertexCounts = [4, 2]\n"
                            "  int[] faceVertexIndices = [0, 1, 2, 3, 0, 1]\n"
                            "  point3f[] points = [(0,0,0), (1,0,0), (1,1,0), (0,1,0),]\n"
                            "  uniform token orientation = \"leftHanded\"\n"
                            "  float3[] extent = [(0, 0, 0), (1, 1, 0)] ( doc = \"\"\"a\n\"b\" \"\"\" )\n}\n");
    ASSERT_TRUE(asset);
    const auto& geometry = asset->root->children().front()->geometry();
    ASSERT_TRUE(geometry);
    // The fan of 0 1 2 3 is 0 1 2 and 0 2 3; wound the other way, the first becomes 0 2 1, hence
    // the 2 at position 1.
    ASSERT_EQ(geometry->elements().front().primitiveCount, 2); // the quad as a fan; the 2-gon skipped
    EXPECT_EQ(geometry->elements().front().index(1), 2u);     // left-handed: wound the other way
    ModelImporter::Options one;
    one.maximumTriangleCount = 1;
    EXPECT_EQ(read("#usda 1.0\ndef Mesh \"Q\" {\n  int[] faceVertexCounts = [4]\n  int[] faceVertexIndices = [0, 1, 2, 3]\n"
                   "  point3f[] points = [(0,0,0), (1,0,0), (1,1,0), (0,1,0)]\n}\n",
                   one)
                  .error()
                  .kind,
              ModelIOError::Kind::tooLarge);
}

TEST(UsdaReader, RefusesWhatItCannotReadWhole)
{
    const std::string mesh = "#usda 1.0\ndef Mesh \"M\" {\n";
    std::string deep = "#usda 1.0\n";
    // 300 nested prims, all closed properly, so it is the depth alone that gets the layer refused.
    for (int i = 0; i < 300; ++i)
        deep += "def \"n\" {";
    deep += std::string(300, '}');
    const struct {
        std::string text;
        ModelIOError::Kind kind;
    } cases[] = {
        {"PXR-USDC\x01\x02", ModelIOError::Kind::binaryLayer},
        {"solid x", ModelIOError::Kind::unreadable},
        {mesh + "int[] faceVertexCounts = [3]\nint[] faceVertexIndices = [0, 1, 5]\npoint3f[] points = [(0,0,0),(1,0,0),(0,1,0)]\n}",
         ModelIOError::Kind::unreadable},
        {mesh + "int[] faceVertexCounts = [3, 3]\nint[] faceVertexIndices = [0, 1, 2]\npoint3f[] points = [(0,0,0),(1,0,0),(0,1,0)]\n}",
         ModelIOError::Kind::unreadable},
        {mesh + "point3f[] points = [(0,0,0), (1,0)]\n}", ModelIOError::Kind::unreadable},
        {mesh + "int[] faceVertexCounts = [3\n", ModelIOError::Kind::unreadable},
        {"#usda 1.0\ndef \"x\" { string s = \"open }", ModelIOError::Kind::unreadable},
        {deep, ModelIOError::Kind::unreadable},
    };
    for (const auto& c : cases) {
        const auto result = read(c.text);
        ASSERT_FALSE(result) << c.text.substr(0, 60);
        EXPECT_EQ(result.error().kind, c.kind) << c.text.substr(0, 60);
    }
    CancellationSource token;
    token.cancel();
    ModelImporter::Options cancelled;
    cancelled.cancellation = token;
    // This layer would otherwise be read, so the error can only come from the token cancelled
    // beforehand.
    EXPECT_EQ(read("#usda 1.0\n", cancelled).error().kind, ModelIOError::Kind::cancelled);
}

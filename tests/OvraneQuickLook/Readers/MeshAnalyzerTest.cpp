/*
 * Measures hand-built meshes and imports model files written to temporary folders, checking the
 * figures, the drawn geometry, the JSON and the errors. The hand-built meshes go straight to
 * MeshAnalyzer, so their figures can be worked out on paper, while the files go through
 * ModelImporter::importModel, which picks the reader. The large binary STL joins the two roads:
 * its import must match the same bytes read, analysed and drawn in separate steps.
 */
#include "Analysis/AnalysisJson.h"
#include "Analysis/ImportedModel.h"
#include "Analysis/MeshAnalyzer.h"
#include "Import/ModelImportError.h"
#include "Preview/ModelImporter.h"
#include "ReaderTestSupport.h"
#include "STL/STLReader.h"
#include "ZipWriter.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>


#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace OvraneQuickLook;
using ReaderTestSupport::bytes;
using ReaderTestSupport::failure;

namespace {

// The corners drawn, three per triangle, read through the indices.
std::vector<float> drawnCorners(const ModelGeometry& geometry)
{
    // Positions are a flat run of x, y, z, so index 2 takes floats 6 to 8. The result does not
    // depend on how vertices are shared, so geometries that number them differently still compare
    // equal.
    std::vector<float> corners;
    for (const uint32_t index : geometry.indices)
        corners.insert(corners.end(), geometry.positions.begin() + index * 3, geometry.positions.begin() + index * 3 + 3);
    return corners;
}

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<MeshData::Triangle> triangles;
};

Mesh cube(float size, bool inward = false)
{
    Mesh mesh;
    // The bits of i choose the corner: bit 0 gives x, bit 1 y and bit 2 z, so corner 5 is (size,
    // 0, size). The faces below and the test that spoils corner 7 rely on this numbering.
    for (int i = 0; i < 8; ++i)
        mesh.vertices.push_back({(i & 1) ? size : 0, (i & 2) ? size : 0, (i & 4) ? size : 0});
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    // Swapping the last two indices reverses the winding, which turns the sign of a volume summed
    // over the triangles.
    for (const auto& f : faces)
        mesh.triangles.push_back(inward ? MeshData::Triangle{f[0], f[2], f[1]} : MeshData::Triangle{f[0], f[1], f[2]});
    return mesh;
}

MeshAnalysis analyse(const Mesh& mesh)
{
    return MeshAnalyzer::analyze(mesh.vertices, mesh.triangles, "STL", {{"k", "v"}}, {"c"});
}


} // namespace

TEST(MeshAnalyzer, CubeOfTenMillimetres)
{
    for (const bool inward : {false, true}) {
        const MeshAnalysis analysis = analyse(cube(10, inward));
        EXPECT_EQ(analysis.triangleCount, 12);
        EXPECT_EQ(analysis.dimensionsMm, (std::array<float, 3>{10, 10, 10}));
        // 10 × 10 × 10 mm is 1000 mm³, or 1 cm³, so each weight below equals the material's
        // density in g/cm³.
        EXPECT_NEAR(analysis.volumeCm3, 1.0, 1e-9);
        ASSERT_EQ(analysis.estimatedWeights.size(), 4u);
        const double grams[] = {1.24, 1.27, 1.04, 2.7};
        const char* names[] = {"PLA", "PETG", "ABS", "Aluminium"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(analysis.estimatedWeights[size_t(i)].material, names[i]);
            EXPECT_NEAR(analysis.estimatedWeights[size_t(i)].grams, grams[i], 1e-9);
        }
        EXPECT_EQ(analysis.metadata.value("k"), "v");
        EXPECT_EQ(analysis.configurationFiles, QStringList{"c"});
    }
}

TEST(MeshAnalyzer, InvalidTrianglesCountForNothing)
{
    Mesh mesh = cube(10);
    mesh.vertices.push_back({500, 500, 500}); // used by no valid triangle
    mesh.triangles.push_back({0, 1, 8 + 1});   // index equal to the count
    mesh.triangles.push_back({-1, 1, 2});
    // The extra corner makes nine, so index 9 is the first out of range. Measuring that unused
    // corner too would stretch the dimensions from 10 to 500.
    const MeshAnalysis analysis = analyse(mesh);
    EXPECT_EQ(analysis.triangleCount, 12);
    EXPECT_EQ(analysis.dimensionsMm[0], 10);

    // A corner that is not a finite number invalidates the triangles that use it: the figures
    // never become NaN or infinite.
    Mesh nonFinite = cube(10);
    nonFinite.vertices[7] = {std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::infinity()};
    const MeshAnalysis partial = analyse(nonFinite);
    // Corner 7 belongs to three faces, {5, 7, 6}, {3, 6, 7} and {3, 7, 5}, which leaves nine.
    // Corners 4, 5 and 6 still reach z = 10.
    EXPECT_EQ(partial.triangleCount, 9);
    EXPECT_TRUE(std::isfinite(partial.volumeCm3));
    EXPECT_EQ(partial.dimensionsMm[2], 10);

    Mesh allNaN;
    allNaN.vertices.assign(3, {std::numeric_limits<float>::quiet_NaN(), 0, 0});
    allNaN.triangles.push_back({0, 1, 2});
    // With no valid triangle the figures are zero and the list of weights is empty, but the
    // metadata still comes through.
    const MeshAnalysis none = analyse(allNaN);
    EXPECT_EQ(none.triangleCount, 0);
    EXPECT_EQ(none.dimensionsMm, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(none.volumeCm3, 0);
    EXPECT_TRUE(none.estimatedWeights.empty());
    EXPECT_EQ(none.metadata.value("k"), "v");
}

TEST(MeshAnalyzer, SingleTriangleHasAreaButNoVolume)
{
    Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}};
    mesh.triangles = {{0, 1, 2}};
    // A flat mesh is still a valid one: its zero volume gives four weights of 0 g, where a mesh
    // without valid triangles gives no weights.
    const MeshAnalysis analysis = analyse(mesh);
    EXPECT_EQ(analysis.triangleCount, 1);
    EXPECT_EQ(analysis.dimensionsMm, (std::array<float, 3>{4, 3, 0}));
    EXPECT_EQ(analysis.volumeCm3, 0);
    ASSERT_EQ(analysis.estimatedWeights.size(), 4u);
    EXPECT_EQ(analysis.estimatedWeights[0].grams, 0);
}

TEST(ModelImporter, DispatchesOnTheExtensionInAnyCase)
{
    QTemporaryDir folder;
    const QByteArray text = "solid t\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid\n";
    TestSupport::writeFile(folder.filePath("A.STL"), text);
    TestSupport::writeFile(folder.filePath("model.obj"), text);
    TestSupport::writeFile(folder.filePath("noextension"), text);

    const ImportedModel model = ModelImporter::importModel(folder.filePath("A.STL"));
    EXPECT_FALSE(model.usesEmbeddedMaterials);
    // The first three corners all lie at the origin: a triangle without area is still counted and
    // drawn. The six corners stand at three distinct places.
    EXPECT_EQ(model.analysis.triangleCount, 2);
    // Both triangles are drawn; the corners at the same place share one vertex.
    EXPECT_EQ(drawnCorners(model.geometry), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(model.geometry.vertexCount(), 3u);

    EXPECT_EQ(failure([&] { ModelImporter::importModel(folder.filePath("model.obj")); }), "Format non pris en charge : obj");
    EXPECT_EQ(failure([&] { ModelImporter::importModel(folder.filePath("noextension")); }), "Format non pris en charge : ");
    // The helper catches ModelImportError alone, so a missing file must end in that type; the
    // wording is left open.
    EXPECT_FALSE(failure([&] { ModelImporter::importModel(folder.filePath("missing.stl")); }).isEmpty());
    // A folder named like a model is not read as a file.
    QDir(folder.path()).mkdir("folder.3mf");
    EXPECT_FALSE(failure([&] { ModelImporter::importModel(folder.filePath("folder.3mf")); }).isEmpty());
}

TEST(ModelImporter, GeometrySkipsTrianglesOutOfRange)
{
    Mesh mesh = cube(2);
    mesh.triangles.push_back({0, 1, 8});
    const ModelGeometry geometry = ModelImporter::makeGeometry(mesh.vertices, mesh.triangles);
    EXPECT_EQ(geometry.triangleCount(), 12u);
    EXPECT_EQ(geometry.boundsMax, (std::array<float, 3>{2, 2, 2}));
}

// A large binary STL is read in one pass split across threads; the result is the reader's
// mesh analysed and drawn in order, whatever chunk the non-finite triangles fall in.
TEST(ModelImporter, BinarySTLInChunksMatchesTheMeshRoad)
{
    constexpr uint32_t count = 200003;
    QByteArray data(80, ' ');
    data.append(reinterpret_cast<const char*>(&count), 4);
    data.resize(84 + qsizetype(count) * 50);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t i = 0; i < count; ++i) {
        // The triangles lie on a grid 997 wide: triangle 1000 starts at x = 3, y = 1. Height
        // depends on x and y alone, so neighbours get identical common corners, which vertex
        // sharing needs.
        const uint32_t x = i % 997, y = i / 997;
        const auto height = [](uint32_t x, uint32_t y) { return float((x * y) % 7); };
        float corners[9] = {float(x), float(y), height(x, y), float(x + 1), float(y), height(x + 1, y),
                            float(x), float(y + 1), height(x, y + 1)};
        // Skipped triangles at the start, inside and at the end of the range, and a run of them.
        if (i == 0 || i % 50021 == 0 || i == count - 1 || (i > 150000 && i < 150100))
            corners[3 * (i % 3) + 1] = i % 2 ? nan : std::numeric_limits<float>::infinity();
        // The 84 bytes of header and count come first, then 50 per triangle, starting with 12 for
        // the normal. Triangle 50021 is skipped because its third corner's y, corners[7], is NaN.
        std::memcpy(data.data() + 84 + qsizetype(i) * 50 + 12, corners, sizeof corners);
    }
    QTemporaryDir folder;
    TestSupport::writeFile(folder.filePath("grid.stl"), data);

    const ImportedModel model = ModelImporter::importModel(folder.filePath("grid.stl"));
    const MeshData mesh = *STLReader::readBinarySTL(bytes(data), 5000000);
    const MeshAnalysis expected = MeshAnalyzer::analyze(mesh.vertices, mesh.triangles, "STL", {}, {});
    const ModelGeometry geometry = ModelImporter::makeGeometry(mesh.vertices, mesh.triangles);
    EXPECT_EQ(model.analysis.triangleCount, expected.triangleCount);
    // Skipped are 0, 50021, 100042, the last one (200002) and the 99 from 150001 to 150099, which
    // include the multiple 150063: 103 in all.
    EXPECT_EQ(model.analysis.triangleCount, count - 103);
    EXPECT_EQ(model.analysis.dimensionsMm, expected.dimensionsMm);
    // Summing in chunks can round differently from one long sum, so the volume gets a relative
    // margin while the other figures must match exactly.
    EXPECT_NEAR(model.analysis.volumeCm3, expected.volumeCm3, expected.volumeCm3 * 1e-12);
    EXPECT_TRUE(drawnCorners(model.geometry) == drawnCorners(geometry));
    // Neighbouring triangles share the corners they have in common: two new ones per triangle.
    EXPECT_LT(double(model.geometry.vertexCount()), 2.1 * double(model.geometry.triangleCount()));
    EXPECT_EQ(model.geometry.boundsMin, geometry.boundsMin);
    EXPECT_EQ(model.geometry.boundsMax, geometry.boundsMax);

    // Without geometry, the same figures.
    const ImportedModel analysed = ModelImporter::importModel(folder.filePath("grid.stl"), {}, false);
    EXPECT_EQ(analysed.analysis.triangleCount, expected.triangleCount);
    EXPECT_TRUE(analysed.geometry.positions.empty() && analysed.geometry.indices.empty());
}

TEST(AnalysisJson, WritesEveryFigure)
{
    const QJsonObject json = QJsonDocument::fromJson(AnalysisJson::toJson(analyse(cube(10)))).object();
    EXPECT_EQ(json.value("triangleCount").toInt(), 12);
    EXPECT_EQ(json.value("format").toString(), "STL");
    EXPECT_DOUBLE_EQ(json.value("volumeCm3").toDouble(), 1.0);
    EXPECT_EQ(json.value("estimatedWeights").toArray().size(), 4);
    EXPECT_EQ(json.value("metadata").toObject().value("k").toString(), "v");
}

TEST(ModelImporter, ACancelledReadEndsAsCancelled)
{
    QTemporaryDir folder;
    // The inputs are long, 90,000 vertex lines here and 70,000 elements below, so a reader that
    // looks at the flag only now and then still meets it. The flag is set before the import
    // starts, so timing plays no part.
    TestSupport::writeFile(folder.filePath("big.stl"), QByteArray("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n").repeated(30000));
    QByteArray model = "<model><resources><object id=\"1\"><mesh><vertices>";
    model += QByteArray("<vertex x=\"0\" y=\"0\" z=\"0\"/>").repeated(70000);
    model += "</vertices></mesh></object></resources></model>";
    const QByteArray package = ZipWriter::write({{"3D/3dmodel.model", model, 0}});
    TestSupport::writeFile(folder.filePath("big.3mf"), package);

    const CancellationFlag cancelled = std::make_shared<std::atomic<bool>>(true);
    for (const char* name : {"big.stl", "big.3mf"})
        EXPECT_EQ(failure([&] { ModelImporter::importModel(folder.filePath(name), cancelled); }), "La lecture a été annulée.")
            << name;
}

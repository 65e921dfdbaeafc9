// Export of a 4,000,000-triangle scene to binary STL and OBJ: our mesh exporter against
// Assimp's exporters (stlb, obj) given the same scene already converted to Assimp's form.
#include "Geometry/MeshPart.h"
#include "ModelFiles/MeshExporter.h"
#include "ModelIO/AssimpSceneConversion.h"

#include <assimp/Exporter.hpp>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// Times writing one 4,000,000-triangle grid through MeshExporter and through Assimp::Exporter,
// each as STL and as OBJ. gridParts builds the mesh once and both sides draw on it, so making the
// geometry stays outside the timed loops. The Assimp side also converts the scene before its loop,
// which leaves the Export call as its timed work. Each benchmark overwrites its own file in a
// shared temporary folder and reports the final size as a counter.
constexpr int triangleCount = 4'000'000;

// A grid of 1000 × 2000 cells (two triangles each) over shared, indexed corners, with a small
// height so the numbers have digits to write.
const std::vector<MeshPart>& gridParts()
{
    static const std::vector<MeshPart> parts = [] {
        const int columns = 1000, rows = triangleCount / 2 / columns;
        std::vector<float> xyz;
        xyz.reserve(std::size_t(columns + 1) * (rows + 1) * 3);
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x)
                xyz.insert(xyz.end(), {float(x) * 0.1f, float(y) * 0.1f, float((x * 7 + y * 13) % 100) * 0.013f});
        std::vector<std::uint32_t> indices;
        indices.reserve(std::size_t(triangleCount) * 3);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                // With 1001 corners per row, cell (0, 0) gets a = 0, b = 1, c = 1001 and d = 1002.
                // Both triangles turn the same way and share the edge b–c, so their normals face
                // the same side of the sheet.
                const auto a = std::uint32_t(y * (columns + 1) + x), b = a + 1, c = a + std::uint32_t(columns + 1), d = c + 1;
                indices.insert(indices.end(), {a, b, c, b, d, c});
            }
        auto geometry = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(xyz)),
                                            GeometryElement::makeTriangles(std::move(indices)));
        return std::vector<MeshPart>{{QStringLiteral("grille"), SceneNode::make(geometry)}};
    }();
    return parts;
}

QString destination(const char* name)
{
    // Static, so the folder outlives every iteration and goes, with its files, when the process
    // ends.
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

void BM_OvraneExport(benchmark::State& state, ModelFileFormat format, const char* name)
{
    const auto& parts = gridParts();
    for (auto _ : state) {
        const auto written = MeshExporter::exportParts(parts, destination(name), format);
        if (!written)
            state.SkipWithError("export failed");
    }
    // Measured after the loop, on the last file written: a binary STL comes to 84 + 50 × 4,000,000
    // = 200,000,084 bytes.
    state.counters["bytes"] = double(QFile(destination(name)).size());
}

void BM_AssimpExport(benchmark::State& state, const char* identifier, const char* name)
{
    auto root = SceneNode::make();
    // A clone goes under this root, so the node that gridParts shares with the other benchmarks is
    // not itself attached to it.
    root->addChild(gridParts().front().node->clone());
    const auto scene = AssimpSceneConversion::makeScene(*root);
    Assimp::Exporter exporter;
    for (auto _ : state) {
        if (exporter.Export(scene.get(), identifier, QFile::encodeName(destination(name)).toStdString()) != aiReturn_SUCCESS)
            state.SkipWithError("export failed");
    }
    state.counters["bytes"] = double(QFile(destination(name)).size());
}

} // namespace

BENCHMARK_CAPTURE(BM_OvraneExport, stl, ModelFileFormat::stl, "ovrane.stl")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_AssimpExport, stlb, "stlb", "assimp.stl")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_OvraneExport, obj, ModelFileFormat::obj, "ovrane.obj")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_AssimpExport, obj, "obj", "assimp.obj")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();

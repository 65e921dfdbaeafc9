// GLB reading against Assimp's glTF 2 import (no post-processing) of the same generated file:
// an indexed grid of 1,000,000 triangles (32-bit indices, shared vertices), under each memory
// condition (MemoryCondition.h: fresh, warm, huge; each its own process). Run with --benchmark_enable_random_interleaving=true and
// some repetitions so that ours and the peer share the machine's load.
#include "MemoryCondition.h"
#include "ModelFiles/GLTFMeshReader.h"
#include "ModelFiles/SceneLoader.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a binary glTF grid to a temporary file and times two importers reading it back. glbFile
// assembles the container with append, which copies a value's bytes in host order; GLB is
// little-endian, so the host must be too. Both benchmarks take the triangle count from
// state.range(0), obtain the same path before timing, and hand one read lambda first to
// MemoryCondition::prepare and then to the timed loop. That lambda also checks the triangle count,
// so a failed or partial read is reported as an error instead of a fast result.
template <class T>
void append(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Returns the path of a grid with the given number of triangles, writing it on the first request.
// The static directory lives until the process exits, and the count is part of the file name, so
// later calls find the file and skip the generation.
QString glbFile(int triangles)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid-%1.glb").arg(triangles));
    if (QFile::exists(path))
        return path;
    // Two triangles fill one cell, and rows are rounded up so a partly used last row still has its
    // vertices. For 1,000,000 triangles: 500,000 cells, 500 rows and 1001 × 501 = 501,501
    // vertices.
    const int columns = 1000, rows = (triangles / 2 + columns - 1) / columns;
    std::vector<float> positions;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            positions.insert(positions.end(), {float(x) * 0.37f, float(y) * 0.37f, float((x * 7 + y * 3) % 11) * 0.01f});
    std::vector<std::uint32_t> indices;
    for (int t = 0; t < triangles; ++t) {
        const int cell = t / 2, x = cell % columns, y = cell / columns;
        // Each row holds columns + 1 vertices, hence the stride. Cell 0 has a=0, b=1, c=1001,
        // d=1002, giving triangles (0, 1, 1001) and (1, 1002, 1001). They run along the shared
        // edge b–c in opposite directions, so both face the same way.
        const std::uint32_t a = std::uint32_t(y * (columns + 1) + x), b = a + 1, c = a + std::uint32_t(columns + 1), d = c + 1;
        if (t % 2)
            indices.insert(indices.end(), {b, d, c});
        else
            indices.insert(indices.end(), {a, b, c});
    }
    const std::size_t positionBytes = positions.size() * 4, indexBytes = indices.size() * 4;
    const std::size_t vertexCount = positions.size() / 3;
    // The single buffer has no uri and thus refers to the BIN chunk. The views describe positions
    // first and indices from positionBytes on, so they must agree with the order of the two final
    // appends. Component types 5126 and 5125 match the float and 32-bit unsigned vectors.
    const std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
        "\"nodes\":[{\"mesh\":0,\"name\":\"grid\"}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"mode\":4}]}],"
        "\"buffers\":[{\"byteLength\":" + std::to_string(positionBytes + indexBytes) + "}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(positionBytes)
        + ",\"target\":34962},{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes)
        + ",\"byteLength\":" + std::to_string(indexBytes) + ",\"target\":34963}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(vertexCount)
        + ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[" + std::to_string(float(columns) * 0.37f) + ","
        + std::to_string(float(rows) * 0.37f) + ",0.1]},{\"bufferView\":1,\"componentType\":5125,\"count\":"
        + std::to_string(indices.size()) + ",\"type\":\"SCALAR\"}]}";
    QByteArray jsonChunk = QByteArray::fromStdString(json);
    // GLB chunks must be multiples of four bytes long, and JSON is padded with spaces. This has to
    // precede the length fields, which include the padding. The binary chunk needs none, being
    // made of 4-byte values.
    while (jsonChunk.size() % 4)
        jsonChunk.append(' ');
    const auto binSize = std::uint32_t(positionBytes + indexBytes);
    QByteArray out;
    append(out, std::uint32_t(0x46546C67)); // "glTF"
    append(out, std::uint32_t(2));
    // The total counts the 12-byte file header, two 8-byte chunk headers and both chunk bodies.
    append(out, std::uint32_t(12 + 8 + jsonChunk.size() + 8 + binSize));
    append(out, std::uint32_t(jsonChunk.size()));
    append(out, std::uint32_t(0x4E4F534A)); // "JSON"
    out.append(jsonChunk);
    append(out, binSize);
    append(out, std::uint32_t(0x004E4942)); // "BIN"
    out.append(reinterpret_cast<const char*>(positions.data()), qsizetype(positionBytes));
    out.append(reinterpret_cast<const char*>(indices.data()), qsizetype(indexBytes));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(out);
    return path;
}

void BM_OvraneGLB(benchmark::State& state)
{
    const QString path = glbFile(int(state.range(0)));
    auto read = [&] {
        auto parts = GLTFMeshReader::loadParts(path);
        // Only the first part is counted, so the grid must arrive as a single part to pass.
        if (!parts || SceneLoader::triangleCount(*parts->front().node, 0) != state.range(0))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(parts);
    };
    MemoryCondition::prepare(state, read);
    for (auto _ : state)
        read();
}

void BM_AssimpGLB(benchmark::State& state)
{
    const std::string name = QFile::encodeName(glbFile(int(state.range(0)))).toStdString();
    auto read = [&] {
        // The importer owns the scene, so a new one per call forces a full read, and freeing the
        // scene falls within the measured time.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(name, 0);
        if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != state.range(0))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(scene);
    };
    MemoryCondition::prepare(state, read);
    for (auto _ : state)
        read();
}

} // namespace

// The number given here reaches the benchmarks as state.range(0), where it selects the file and
// serves as the expected triangle count.
void sizes(benchmark::internal::Benchmark* b) { MemoryCondition::bothConditions(b, {1'000'000}); }

BENCHMARK(BM_OvraneGLB)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpGLB)->Apply(sizes)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return MemoryCondition::main(argc, argv); }
